#include "platform/dataset/whole_file_writer.h"

#include "platform/system/replacing_rename.h"
#include "platform/ui/platform_error.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString reason(int error)
{
    // strerror follows the process's locale (set from the environment at start): the user reads
    // the system's reason in the language of the rest of the system's messages.
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void cannotCreate(const QString& path, int error)
{
    throw PlatformError(QStringLiteral("Datei \"%1\" kann nicht erstellt werden: %2").arg(path, reason(error)));
}

[[noreturn]] void cannotWrite(const QString& path, int error)
{
    throw PlatformError(QStringLiteral("Datei \"%1\" kann nicht geschrieben werden: %2").arg(path, reason(error)));
}

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // 0, or errno of the close that failed (written data may be lost then).
    int close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd = -1;
};

// The bytes go straight to the descriptor; the datapacket writers gather their own blocks. The
// first failing write is kept with its errno, and every later write fails too.
class DescriptorDevice : public QIODevice {
public:
    explicit DescriptorDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    int failure() const { return m_failure; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (m_failure != 0)
            return -1;
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, std::size_t(std::min<qint64>(size - done, qint64(1) << 30)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A short write is followed by the one that says why; a write of nothing at all
                // has no reason of its own.
                m_failure = n < 0 ? errno : ENOSPC;
                setErrorString(reason(m_failure));
                return -1;
            }
            done += n;
        }
        return done;
    }

private:
    int m_fd;
    int m_failure = 0;
};

// Errors of creating a file that mean the folder takes no new files.
bool refusesNewFiles(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The file a chain of links ends at (the path itself when it is no link), as opening the path
// would find it; a dangling link gives the path the new file gets.
QByteArray followLinks(const QString& path)
{
    QByteArray current = QFile::encodeName(path);
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (hops == 40)
            cannotCreate(path, ELOOP);
        QByteArray next(qsizetype(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
        const ssize_t n = ::readlink(current.constData(), next.data(), std::size_t(next.size()));
        if (n < 0)
            cannotCreate(path, errno);
        next.truncate(qsizetype(n));
        if (!next.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            next.prepend(slash >= 0 ? current.left(slash + 1) : QByteArray());
        }
        current = next;
    }
}

void produceInto(int fd, const QString& path, const WholeFileWriter::Producer& produce)
{
    DescriptorDevice device(fd);
    try {
        produce(device);
    } catch (...) {
        if (device.failure() != 0)
            cannotWrite(path, device.failure());
        throw;
    }
}

// The direct write, on the one road that has no other: truncated and written where it stands.
void writeInPlace(Descriptor& file, bool regular, const QString& path, const WholeFileWriter::Producer& produce)
{
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (regular && ::ftruncate(file.get(), 0) != 0)
        cannotWrite(path, errno);
    produceInto(file.get(), path, produce);
    if (const int error = file.close())
        cannotWrite(path, error);
}

} // namespace

QString WholeFileWriter::temporaryName(const QString& fileName)
{
    // FNV-1a of the name: the same name gives the same temporary in every process.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : fileName.toUtf8()) {
        hash ^= quint8(c);
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral(".~pultimp-%1.tmp").arg(hash, 16, 16, QLatin1Char('0'));
}

void WholeFileWriter::write(const QString& path, const Producer& produce, const Roads& roads)
{
    const RenameCall rename = roads.rename ? roads.rename : &std::rename;
    const QByteArray target = followLinks(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray temporary = (slash < 0 ? QByteArray() : target.left(slash + 1))
        + QFile::encodeName(temporaryName(QFile::decodeName(target.mid(slash + 1))));
    QByteArray aside = temporary;
    aside.chop(4);
    aside += ".alt";

    // The check a direct write makes: an existing file must open for writing. Not blocking, in
    // case it is a pipe without a reader.
    Descriptor existing(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat existingStat {};
    if (existing.valid()) {
        if (::fstat(existing.get(), &existingStat) != 0)
            cannotCreate(path, errno);
        // A device or a pipe is written as it is: there is nothing to replace.
        if (!S_ISREG(existingStat.st_mode)) {
            writeInPlace(existing, false, path, produce);
            return;
        }
    } else if (errno != ENOENT) {
        cannotCreate(path, errno);
    }

    // What an earlier save on the named road left when it did not end.
    ::unlink(temporary.constData());

    Descriptor file;
    bool unnamed = false;
    int refused = 0;
#ifdef O_TMPFILE
    if (roads.unnamedTemporary) {
        file.reset(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (file.valid())
            unnamed = true;
        else if (refusesNewFiles(errno))
            refused = errno;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            cannotCreate(path, errno);
        // else: this file system has no unnamed files; the named road follows.
    }
#endif
    if (!file.valid() && refused == 0) {
        file.reset(::open(temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
        if (!file.valid()) {
            if (!refusesNewFiles(errno))
                cannotCreate(path, errno);
            refused = errno;
        }
    }
    if (refused != 0) {
        // A folder that takes no new files may still hold a file that may be written.
        if (!existing.valid())
            cannotCreate(path, refused);
        writeInPlace(existing, true, path, produce);
        return;
    }
    const bool replacing = existing.valid();
    existing.reset(-1);

    if (replacing) {
        // The file keeps what a direct write would not change: its owner where the system lets
        // us give it back (always to root), its permissions always. Set-id bits are not carried
        // over: a write by anyone but root clears them on the file itself too.
        if (existingStat.st_uid != ::geteuid() || existingStat.st_gid != ::getegid()) {
            if (::fchown(file.get(), existingStat.st_uid, existingStat.st_gid) != 0)
                (void)!::fchown(file.get(), uid_t(-1), existingStat.st_gid);
        }
        ::fchmod(file.get(), existingStat.st_mode & 01777);
    }

    try {
        produceInto(file.get(), path, produce);
    } catch (...) {
        if (!unnamed)
            ::unlink(temporary.constData());
        throw;
    }

    if (unnamed) {
        // Named only now that it is complete: until the rename below, under our name.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0) {
            const int error = errno;
            if (::linkat(file.get(), "", AT_FDCWD, temporary.constData(), AT_EMPTY_PATH) != 0)
                cannotWrite(path, error);
        }
    }
    if (const int error = file.close()) {
        ::unlink(temporary.constData());
        cannotWrite(path, error);
    }
    if (const int error = replacingRename(temporary, target, aside, rename)) {
        ::unlink(temporary.constData());
        cannotWrite(path, error);
    }
    ::unlink(aside.constData());
}
