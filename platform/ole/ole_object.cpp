#include "platform/ole/ole_object.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/himetric.h"
#include "platform/ole/ole_clipboard.h"
#include "platform/ole/ole_error.h"
#include "platform/ole/ole_presentation_stream.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QPainter>

#include <array>

namespace {

// Picture sizes of documents are pixels at 96 per inch.
constexpr int kPicturePixelsPerInch = 96;
// Storages with a presentation made lately, for objects that come again.
constexpr std::size_t kMaxMadePresentations = 16;
struct Presentation {
    QString className;
    OlePicture content;
    OlePicture icon;
    std::optional<QSize> contentExtent;
};

// The storages that live objects hold, each with what its check found (the class its
// "\1CompObj" stream names) and the pictures its objects show: the stand-in's counterpart of
// OLE's presentation cache. Opening a compound file costs far more than hashing and comparing its
// bytes, and a copy of a live object (the clipboard, a lesson body) brings the same bytes again;
// the key is kept as the block the copies share. An entry goes with the last object that holds
// its storage, so a window open all day keeps nothing of the documents it has closed.
class LiveStorages {
public:
    static LiveStorages& instance()
    {
        // Never destroyed: an object still on the clipboard when the process ends is released
        // by the platform's own exit handlers, after the statics that were made later are gone.
        static LiveStorages* const live = new LiveStorages;
        return *live;
    }

    struct Entry {
        QString className;
        std::optional<QByteArray> rootClassId;
        std::optional<Presentation> presentation;
        qsizetype users = 0;
    };

    struct Checked {
        QByteArray shared;
        QString className;
        std::optional<QByteArray> rootClassId;
    };

    // What is known of a valid storage, with the bytes a live copy shares; a storage that no
    // live object holds is checked and not remembered. Throws the OLE error for an invalid one.
    Checked check(const QByteArray& storage) const
    {
        if (auto it = m_entries.constFind(storage); it != m_entries.constEnd())
            return { it.key(), it->className, it->rootClassId };
        auto summary = CompoundFile::summary(storage);
        if (!summary)
            OleError::raise(OleFailure::InvalidStorage);
        return { storage, std::move(summary->progId), std::move(summary->rootClassId) };
    }

    // One more object holds the storage; returns its entry and the shared bytes. Throws the OLE
    // error for an invalid storage (and remembers nothing then).
    std::pair<QByteArray, Entry&> acquire(const QByteArray& storage)
    {
        auto it = m_entries.find(storage);
        if (it == m_entries.end()) {
            auto summary = CompoundFile::summary(storage);
            if (!summary)
                OleError::raise(OleFailure::InvalidStorage);
            it = m_entries.insert(storage, Entry { std::move(summary->progId), std::move(summary->rootClassId), {}, 0 });
        }
        ++it->users;
        return { it.key(), *it };
    }

    void release(const QByteArray& storage)
    {
        auto it = m_entries.find(storage);
        if (it != m_entries.end() && --it->users <= 0)
            m_entries.erase(it);
    }

    Entry* find(const QByteArray& storage)
    {
        auto it = m_entries.find(storage);
        return it == m_entries.end() ? nullptr : &*it;
    }

    qsizetype size() const { return m_entries.size(); }

private:
    QHash<QByteArray, Entry> m_entries;
};

std::optional<QSize> extentOfPicture(const OlePicture& picture)
{
    if (picture.sizePixels.width() <= 0 || picture.sizePixels.height() <= 0)
        return std::nullopt;
    return QSize(Himetric::fromPixels(picture.sizePixels.width(), kPicturePixelsPerInch),
        Himetric::fromPixels(picture.sizePixels.height(), kPicturePixelsPerInch));
}

} // namespace

std::unique_ptr<OleObject> OleObject::createFromData(const QMimeData& data)
{
    if (!OleClipboard::canCreateFromData(&data))
        OleError::raise(OleFailure::InvalidFormat);
    // The data object's pictures are taken below; the storage's presentation is not looked for.
    std::unique_ptr<OleObject> object = loadStorage(OleClipboard::embeddedObject(data), false);
    const auto descriptor = OleClipboard::descriptor(data);
    if (descriptor && !descriptor->fullUserTypeName.isEmpty() && object->m_className.isEmpty())
        object->m_className = descriptor->fullUserTypeName;
    // The data object's pictures replace what the cache knew of an equal storage.
    object->m_content = OleClipboard::presentation(data, 1).value_or(OlePicture());
    object->m_icon = OleClipboard::presentation(data, 4).value_or(OlePicture());
    if (descriptor && descriptor->extentHimetric.width() > 0 && descriptor->extentHimetric.height() > 0)
        object->m_contentExtent = descriptor->extentHimetric;
    else
        object->m_contentExtent = extentOfPicture(object->m_content);
    object->addPresentationStream(descriptor && descriptor->drawAspect == 4 ? 4 : 1);
    object->rememberPictures();
    return object;
}

std::unique_ptr<OleObject> OleObject::createFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        OleError::raise(OleFailure::FileNotFound);
    const QByteArray bytes = file.readAll();
    if (!CompoundFile::isValid(bytes))
        OleError::raise(OleFailure::ClassNotRegistered);
    return load(bytes);
}

std::unique_ptr<OleObject> OleObject::load(const QByteArray& storage)
{
    return loadStorage(storage, true);
}

std::unique_ptr<OleObject> OleObject::loadStorage(const QByteArray& storage, bool presentationFromStorage)
{
    std::unique_ptr<OleObject> object(new OleObject);
    auto [shared, entry] = LiveStorages::instance().acquire(storage);
    object->m_storage = std::move(shared);
    object->m_holdsEntry = true;
    object->m_className = entry.className;
    if (const std::optional<Presentation>& cached = entry.presentation) {
        if (object->m_className.isEmpty())
            object->m_className = cached->className;
        object->m_content = cached->content;
        object->m_icon = cached->icon;
        object->m_contentExtent = cached->contentExtent;
    } else if (auto presentation = presentationFromStorage ? OlePresentationStream::fromStorage(object->m_storage)
                                                            : std::nullopt) {
        // A storage from elsewhere (another process wrote it) shows its presentation stream.
        if (presentation->aspect == 4) {
            object->m_icon = std::move(presentation->picture);
        } else {
            object->m_content = std::move(presentation->picture);
            object->m_contentExtent = presentation->extentHimetric;
        }
        object->rememberPictures();
    }
    return object;
}

OleObject::~OleObject()
{
    if (m_holdsEntry)
        LiveStorages::instance().release(m_storage);
    if (m_holdsSource)
        LiveStorages::instance().release(m_source);
}

qsizetype OleObject::liveStorageCount()
{
    return LiveStorages::instance().size();
}

QByteArray OleObject::checkedStorage(const QByteArray& storage)
{
    return LiveStorages::instance().check(storage).shared;
}

std::optional<QByteArray> OleObject::rootClassId(const QByteArray& storage)
{
    try {
        return LiveStorages::instance().check(storage).rootClassId;
    } catch (const PlatformError&) {
        // An invalid storage may still name its class.
        return CompoundFile::rootClassId(storage);
    }
}

std::optional<QSize> OleObject::extent(int aspect) const
{
    if (aspect == 4)
        return extentOfPicture(m_icon);
    return m_contentExtent;
}

void OleObject::setExtent(int aspect, const QSize& himetric)
{
    if (aspect != 1 || !m_content.isEmpty() || himetric.width() <= 0 || himetric.height() <= 0)
        return;
    m_contentExtent = himetric;
}

void OleObject::setIconPicture(const OlePicture& picture)
{
    m_icon = picture;
    if (m_icon.isEmpty()) {
        // The class's default icon: a plain 32 x 32 symbol, drawn by the caller's placeholder.
        m_icon.sizePixels = QSize(32, 32);
    }
    rememberPictures();
}

const OlePicture& OleObject::picture(int aspect) const
{
    return aspect == 4 ? m_icon : m_content;
}

bool OleObject::draw(QPainter& painter, const QRect& target, int aspect) const
{
    return picture(aspect).draw(painter, target);
}

void OleObject::doVerb(int verb) const
{
    (void)verb;
    OleError::raise(OleFailure::ClassNotRegistered);
}

void OleObject::addPresentationStream(int aspect)
{
    const bool icon = aspect == 4 && !m_icon.isEmpty();
    const OlePicture& picture = icon ? m_icon : m_content;
    const std::optional<QSize> extent = icon ? extentOfPicture(m_icon) : m_contentExtent;
    if (picture.isEmpty() || !extent)
        return;
    // Objects come again (a formula used twice, the same object copied): what was made for the
    // same storage and picture lately is taken, and its bytes shared. A few storages, so what is
    // kept beside the live objects stays small.
    struct Made {
        QByteArray storage;
        OlePicture picture;
        int aspect = 1;
        QSize extent;
        QByteArray result; // empty: the storage had a presentation of its own
    };
    static std::array<Made, kMaxMadePresentations> made;
    static std::size_t next = 0;
    const int madeAspect = icon ? 4 : 1;
    QByteArray result;
    bool found = false;
    for (const Made& m : made) {
        if (m.aspect == madeAspect && m.extent == *extent && m.picture.data == picture.data
            && m.picture.format == picture.format && m.picture.sizePixels == picture.sizePixels && m.storage == m_storage) {
            result = m.result;
            found = true;
            break;
        }
    }
    if (!found) {
        const QByteArray stream = OlePresentationStream::encode(picture, madeAspect, *extent);
        if (!stream.isEmpty()) {
            if (auto image = CompoundFile::withRootStream(m_storage, OlePresentationStream::firstName(), stream,
                    OlePresentationStream::namePrefix()))
                result = std::move(*image);
        }
        made[next] = Made{m_storage, picture, madeAspect, *extent, result};
        next = (next + 1) % made.size();
    }
    if (result.isEmpty())
        return;
    // The object holds the new storage from here on, and keeps the one it came with known.
    auto [shared, entry] = LiveStorages::instance().acquire(result);
    (void)entry;
    m_source = std::move(m_storage);
    m_holdsSource = m_holdsEntry;
    m_storage = std::move(shared);
    m_holdsEntry = true;
}

void OleObject::rememberPictures() const
{
    if (LiveStorages::Entry* entry = LiveStorages::instance().find(m_storage))
        entry->presentation = Presentation { m_className, m_content, m_icon, m_contentExtent };
}
