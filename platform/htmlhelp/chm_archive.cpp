/*
 * Opens a help file through chmlib and reads its objects by path. open() returns an archive only
 * once chmlib has accepted the file; from then on the archive owns the handle and its destructor
 * closes it. The constructor already calls read() and files() to learn the title, contents and
 * index, so library and handle must be set before its body runs.
 */
#include "platform/htmlhelp/chm_archive.h"

#include <QFile>

namespace {

// Paths inside the archive are stored as UTF-8 and begin with a slash.
QByteArray archivePath(const QString& path)
{
    QByteArray bytes = path.toUtf8();
    if (!bytes.startsWith('/'))
        bytes.prepend('/');
    return bytes;
}

// Called by chmlib for each object found; context is the QStringList that files() passes in.
int collectFile(chmFile*, chmUnitInfo* unit, void* context)
{
    static_cast<QStringList*>(context)->append(QString::fromUtf8(unit->path));
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

std::unique_ptr<ChmArchive> ChmArchive::open(std::shared_ptr<ChmLibrary> library, const QString& fileName)
{
    if (!library || fileName.isEmpty())
        return nullptr;
    chmFile* file = library->open(QFile::encodeName(fileName).constData());
    if (!file)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ChmArchive>(new ChmArchive(std::move(library), file, fileName));
}

ChmArchive::ChmArchive(std::shared_ptr<ChmLibrary> library, chmFile* file, QString fileName)
    : m_library(std::move(library)), m_file(file), m_fileName(std::move(fileName))
{
    if (const std::optional<QByteArray> system = read(QStringLiteral("/#SYSTEM")))
        m_systemInfo = ChmSystemInfo::parse(*system);
    // Some compilers leave out the names of the contents and index files; take them from the
    // archive's file list then.
    if (m_systemInfo.contentsFile.isEmpty() || m_systemInfo.indexFile.isEmpty()) {
        for (const QString& path : files()) {
            // The first match wins, because the name is no longer empty afterwards; a name given
            // by the system information is kept.
            if (m_systemInfo.contentsFile.isEmpty() && path.endsWith(QStringLiteral(".hhc"), Qt::CaseInsensitive))
                m_systemInfo.contentsFile = path;
            else if (m_systemInfo.indexFile.isEmpty() && path.endsWith(QStringLiteral(".hhk"), Qt::CaseInsensitive))
                m_systemInfo.indexFile = path;
        }
    }
}

// Runs before the members are destroyed, so m_library still holds the library for this call.
ChmArchive::~ChmArchive() { m_library->close(m_file); }

bool ChmArchive::contains(const QString& path) const
{
    chmUnitInfo unit{};
    // The temporary from archivePath() lives until the end of the full expression, which keeps the
    // pointer valid during the call.
    return m_library->resolveObject(m_file, archivePath(path).constData(), &unit) == CHM_RESOLVE_SUCCESS;
}

std::optional<QByteArray> ChmArchive::read(const QString& path) const
{
    chmUnitInfo unit{};
    if (m_library->resolveObject(m_file, archivePath(path).constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // Also keeps the signed casts below from overflowing.
    if (unit.length > static_cast<LONGUINT64>(kMaxObjectSize))
        return std::nullopt;
    // Read in chunks so that memory grows with the bytes that really come, not with the length
    // the directory claims.
    constexpr LONGINT64 kChunk = 64 * 1024;
    QByteArray bytes;
    LONGUINT64 offset = 0;
    while (offset < unit.length) {
        // An object of 150000 bytes is asked for as 65536, 65536 and 18928 bytes.
        const LONGINT64 wanted = std::min<LONGINT64>(kChunk, static_cast<LONGINT64>(unit.length - offset));
        const qsizetype oldSize = bytes.size();
        bytes.resize(oldSize + wanted);
        const LONGINT64 got = m_library->retrieveObject(
            m_file, &unit, reinterpret_cast<unsigned char*>(bytes.data() + oldSize), offset, wanted);
        // Without this exit a failing read would loop forever, as offset would stop growing.
        if (got <= 0) {
            bytes.resize(oldSize);
            break;
        }
        bytes.resize(oldSize + got);
        offset += static_cast<LONGUINT64>(got);
    }
    // A partly read object counts as unreadable. One of length 0 skips the loop and comes back as
    // an empty array, not nullopt.
    if (offset != unit.length)
        return std::nullopt;
    return bytes;
}

QStringList ChmArchive::files() const
{
    QStringList paths;
    m_library->enumerate(m_file, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectFile, &paths);
    return paths;
}
