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
// Enough for every object of a long document and its copies; the oldest half goes when full.
constexpr qsizetype kMaxCachedObjects = 4096;
// Storages with a presentation made lately, for objects that come again.
constexpr std::size_t kMaxMadePresentations = 16;

struct CachedPresentation {
    QString className;
    OlePicture content;
    OlePicture icon;
    std::optional<QSize> contentExtent;
    quint64 age = 0;
};

class PresentationCache {
public:
    static PresentationCache& instance()
    {
        static PresentationCache cache;
        return cache;
    }

    void put(const QByteArray& storage, CachedPresentation entry)
    {
        if (m_entries.size() >= kMaxCachedObjects)
            dropOldest();
        entry.age = ++m_clock;
        m_entries.insert(storage, entry);
    }

    const CachedPresentation* find(const QByteArray& storage) const
    {
        auto it = m_entries.constFind(storage);
        return it == m_entries.constEnd() ? nullptr : &it.value();
    }

private:
    void dropOldest()
    {
        const quint64 limit = m_clock - quint64(m_entries.size() / 2);
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it.value().age <= limit ? m_entries.erase(it) : std::next(it);
    }

    QHash<QByteArray, CachedPresentation> m_entries;
    quint64 m_clock = 0;
};

// Storages found valid, with the class their "\1CompObj" stream names. Opening a compound file
// costs far more than hashing and comparing its bytes, and a copy of an object (the clipboard,
// a lesson body) brings the same bytes again. The key is kept as the block the copies share.
constexpr qsizetype kMaxKnownStorages = 4096;
constexpr qsizetype kMaxKnownBytes = qsizetype(256) << 20;

class KnownStorages {
public:
    static KnownStorages& instance()
    {
        static KnownStorages known;
        return known;
    }

    struct Entry {
        QString className;
        std::optional<QByteArray> rootClassId;
        quint64 age = 0;
    };

    // The shared bytes and what is known of a valid storage; throws the OLE error for an invalid
    // one.
    std::pair<QByteArray, const Entry&> check(const QByteArray& storage)
    {
        auto it = m_entries.find(storage);
        if (it == m_entries.end()) {
            auto summary = CompoundFile::summary(storage);
            if (!summary)
                OleError::raise(OleFailure::InvalidStorage);
            if (m_entries.size() >= kMaxKnownStorages || m_bytes + storage.size() > kMaxKnownBytes)
                dropOldest();
            it = m_entries.insert(
                storage, Entry { std::move(summary->progId), std::move(summary->rootClassId), 0 });
            m_bytes += storage.size();
        }
        it->age = ++m_clock;
        return { it.key(), *it };
    }

private:
    void dropOldest()
    {
        const quint64 limit = m_clock - quint64(m_entries.size() / 2);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->age <= limit) {
                m_bytes -= it.key().size();
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    QHash<QByteArray, Entry> m_entries;
    qsizetype m_bytes = 0;
    quint64 m_clock = 0;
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
    std::unique_ptr<OleObject> object = load(OleClipboard::embeddedObject(data));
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
    auto [shared, known] = KnownStorages::instance().check(storage);
    std::unique_ptr<OleObject> object(new OleObject);
    object->m_storage = std::move(shared);
    object->m_className = known.className;
    if (const CachedPresentation* cached = PresentationCache::instance().find(storage)) {
        if (object->m_className.isEmpty())
            object->m_className = cached->className;
        object->m_content = cached->content;
        object->m_icon = cached->icon;
        object->m_contentExtent = cached->contentExtent;
    } else if (auto presentation = OlePresentationStream::fromStorage(object->m_storage)) {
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

QByteArray OleObject::checkedStorage(const QByteArray& storage)
{
    return KnownStorages::instance().check(storage).first;
}

std::optional<QByteArray> OleObject::rootClassId(const QByteArray& storage)
{
    try {
        return KnownStorages::instance().check(storage).second.rootClassId;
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
    // same storage and picture lately is taken, and its bytes shared.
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
    for (const Made& m : made) {
        if (m.aspect == madeAspect && m.extent == *extent && m.picture.data == picture.data
            && m.picture.format == picture.format && m.picture.sizePixels == picture.sizePixels && m.storage == m_storage) {
            if (!m.result.isEmpty())
                m_storage = checkedStorage(m.result);
            return;
        }
    }
    QByteArray result;
    const QByteArray stream = OlePresentationStream::encode(picture, madeAspect, *extent);
    if (!stream.isEmpty()) {
        if (const auto image = CompoundFile::withRootStream(m_storage, OlePresentationStream::firstName(), stream,
                OlePresentationStream::namePrefix()))
            result = checkedStorage(*image);
    }
    made[next] = Made{m_storage, picture, madeAspect, *extent, result};
    next = (next + 1) % made.size();
    if (!result.isEmpty())
        m_storage = result;
}

void OleObject::rememberPictures() const
{
    PresentationCache::instance().put(m_storage, {m_className, m_content, m_icon, m_contentExtent, 0});
}
