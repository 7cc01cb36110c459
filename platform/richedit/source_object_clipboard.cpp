#include "platform/richedit/source_object_clipboard.h"

#include "platform/rtf/embedded_object.h"

#include <QMimeData>

namespace SourceObjectClipboard {

void setRtf(QMimeData& data, const QByteArray& rtf)
{
    data.setData(QStringLiteral("text/rtf"), rtf);
    data.setData(QStringLiteral("application/rtf"), rtf);
    data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"Rich Text Format\""), rtf);
}

void setObject(QMimeData& data, const EmbeddedObject& object)
{
    // Until platform/ole lands: the storage and a descriptor of 52 bytes with the aspect at 20.
    QByteArray descriptor(52, '\0');
    descriptor[0] = 52;
    descriptor[20] = char(object.drawAspect);
    data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"Embedded Object\""), object.nativeData);
    data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"Object Descriptor\""), descriptor);
}

} // namespace SourceObjectClipboard
