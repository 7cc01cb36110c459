/*
 * Carries an embedded object onto the clipboard and reads it back. An RTF object is first gathered
 * into an OleClipboardObject, whose parts setObject then spreads over separate MIME formats:
 * storage, descriptor and up to two pictures. The readers each take one format, so the descriptor
 * can be examined without touching the storage.
 */
#include "platform/ole/ole_clipboard.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/ole1_conversion.h"
#include "platform/ole/ole_object.h"
#include "platform/rtf/embedded_object.h"

#include <QMimeData>

#include <cmath>

OleClipboardObject OleClipboard::fromEmbeddedObject(const EmbeddedObject& object)
{
    OleClipboardObject result;
    // Current objects bring their storage as native data; an OLE1 object whose native data is
    // none gets one in the standard form, which keeps the native data byte for byte.
    if (object.linked || object.nativeData.isEmpty() || Ole1Conversion::isCompoundFile(object.nativeData))
        result.storage = object.nativeData;
    else
        result.storage = Ole1Conversion::storage(object.className, object.nativeData);
    result.className = object.className;
    // Any aspect other than icon, an unset 0 included, is treated as content.
    result.drawAspect = object.drawAspect == 4 ? 4 : 1;
    // Both sides must be positive; otherwise the extent stays an empty QSize, which stands for
    // "taken from the picture".
    if (object.sizeTwips.width() > 0 && object.sizeTwips.height() > 0) {
        // 1 inch = 1440 twips = 2540 HIMETRIC
        const auto toHimetric = [](int twips) { return int(std::lround(double(twips) * 2540.0 / 1440.0)); };
        // 1440 by 720 twips become 2540 by 1270. Other values are rounded to the nearest unit: 300
        // twips are 529.17 and give 529.
        result.extentHimetric = QSize(toHimetric(object.sizeTwips.width()), toHimetric(object.sizeTwips.height()));
    }
    result.presentation.format = object.pictureFormat;
    result.presentation.data = object.pictureData;
    result.presentation.sizePixels = object.pictureSize;
    return result;
}

void OleClipboard::setObject(QMimeData& data, const OleClipboardObject& object)
{
    ObjectDescriptor descriptor;
    // Without a root class id the descriptor keeps its default of 16 zero bytes, so the block
    // still has its full layout.
    if (auto id = OleObject::rootClassId(object.storage))
        descriptor.clsid = *id;
    descriptor.drawAspect = std::uint32_t(object.drawAspect);
    descriptor.extentHimetric = object.extentHimetric;
    descriptor.fullUserTypeName = object.className;
    descriptor.sourceOfCopy = object.sourceOfCopy;

    data.setData(QString::fromLatin1(kEmbeddedObjectMime), object.storage);
    data.setData(QString::fromLatin1(kObjectDescriptorMime), descriptor.encode());
    // An empty picture adds no format at all, so a reader can tell by the missing format that
    // there is none.
    if (!object.presentation.isEmpty())
        data.setData(QString::fromLatin1(kObjectPresentationMime), object.presentation.encode());
    if (!object.icon.isEmpty())
        data.setData(QString::fromLatin1(kObjectIconMime), object.icon.encode());
}

bool OleClipboard::canCreateFromData(const QMimeData* data)
{
    // Both formats are required, and a null pointer gives false before anything is asked of it.
    return data && data->hasFormat(QString::fromLatin1(kEmbeddedObjectMime))
        && data->hasFormat(QString::fromLatin1(kObjectDescriptorMime));
}

bool OleClipboard::canCreateLinkFromData(const QMimeData* data)
{
    return data && data->hasFormat(QString::fromLatin1(kLinkSourceMime));
}

std::optional<ObjectDescriptor> OleClipboard::descriptor(const QMimeData& data)
{
    const QString mime = QString::fromLatin1(kObjectDescriptorMime);
    if (!data.hasFormat(mime))
        return std::nullopt;
    return ObjectDescriptor::decode(data.data(mime));
}

QByteArray OleClipboard::embeddedObject(const QMimeData& data)
{
    return data.data(QString::fromLatin1(kEmbeddedObjectMime));
}

std::optional<OlePicture> OleClipboard::presentation(const QMimeData& data, int aspect)
{
    // Only 4 selects the icon; every other aspect reads the content picture.
    const QString mime = QString::fromLatin1(aspect == 4 ? kObjectIconMime : kObjectPresentationMime);
    if (!data.hasFormat(mime))
        return std::nullopt;
    return OlePicture::decode(data.data(mime));
}
