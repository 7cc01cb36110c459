/*
 * Saves tables through the whole-file writer and checks what is left on disk: content, mode,
 * owner, links and the other entries of the folder. The main test walks a table of situations for
 * both file formats and four ways of putting the new file in place. There the parent prepares a
 * folder, a forked child saves under a lesser user or a file size limit and answers over a pipe,
 * and the parent inspects the result. Lesson counts tell the files apart: one in the earlier
 * table, twenty in the newer. The other tests save in the test process itself.
 */
#include "platform/dataset/whole_file_writer.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_field.h"
#include "platform/dataset/datapacket_format.h"
#include "platform/ui/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DatapacketFormat;

namespace {

// Root may write where users may not, so the permission cases run as this user when the tests
// run as root (as they do in CI).
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
// Bytes a limited child may write to one file. It has to stay well below the size of a
// twenty-lesson file, so that the limit strikes in the middle of the save.
constexpr rlim_t kFileSizeLimit = 3000;

bool runningAsRoot() { return ::geteuid() == 0; }

// The user the save runs as owns what it is given.
void giveToSaver(const QString& path)
{
    // lchown changes a link itself instead of following it, so this also works for a link whose
    // target does not exist yet. Without root the test user already owns what it made.
    if (runningAsRoot()) {
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherGroup), 0) << path.toStdString();
    }
}

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

mode_t modeOf(const QString& path)
{
    // Zeroed first, so a path that cannot be examined gives mode 0. The mask below keeps the
    // set-id and sticky bits along with the permissions and drops the file type.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

mode_t newFileMode()
{
    // The umask can be read only by setting another, so it is put back at once. With a umask of
    // 022 the result is 0666 & ~0022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Reported ignores SIGXFSZ, so the write itself fails with EFBIG and the writer can clean up;
// Kills leaves the signal its default action, so no code of the writer runs after it.
enum class Limit { None, Reported, Kills };

// What the parent learns of the child. After a kill no answer was sent: saved is false, message is
// empty and signal alone is set.
struct ChildResult {
    bool saved = false;
    QString message; // of the error the save threw
    int signal = 0; // that ended the child
};

// Runs the save in a child process: as the other user when this one is root, under the file
// size limit the case gives (which either fails the write with EFBIG or, as SIGXFSZ does by
// default, kills the process in the middle of the save).
ChildResult inChild(const std::function<void()>& save, Limit limit)
{
    // The child works on a copy of the memory, so its outcome has to travel back through this
    // pipe.
    int channel[2];
    if (::pipe(channel) != 0)
        return { false, QStringLiteral("pipe failed"), 0 };
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // The order matters: groups first, then the group id, the user id last, because after
        // setuid the process no longer has the right to change its groups. A child that cannot
        // step down exits without an answer, which the parent reads as not saved.
        if (runningAsRoot()) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(3);
        }
        // The default action of SIGXFSZ dumps core; a limit of zero keeps core files from being
        // written.
        const rlimit noCore { 0, 0 };
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (limit != Limit::None) {
            // The limit counts for regular files, so the answer through the pipe is not touched by
            // it. It is set after the user change and just before the save, and it ends with the
            // child.
            const rlimit fileSize { kFileSizeLimit, kFileSizeLimit };
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            ::signal(SIGXFSZ, limit == Limit::Kills ? SIG_DFL : SIG_IGN);
        }
        // The answer is either the bare word or "error:" with the message in UTF-8; the parent
        // tells them apart by that prefix.
        QByteArray answer = "saved";
        try {
            save();
        } catch (const PlatformError& error) {
            answer = "error:" + error.message().toUtf8();
        }
        (void)!::write(channel[1], answer.constData(), std::size_t(answer.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    // Reading ends at end of file, which needs both writing ends closed: the parent's just above
    // and the child's when it exits or is killed. Reading before waitpid also keeps a child with a
    // long answer from blocking on a full pipe.
    QByteArray answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, qsizetype(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildResult result;
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.saved = answer == "saved";
    // The prefix has six characters; what follows is the message as the child's exception carried
    // it.
    if (answer.startsWith("error:"))
        result.message = QString::fromUtf8(answer.mid(6));
    return result;
}

TableDefinition definition()
{
    // One field each of date, wide text and blob, with a width and an ordering property, so that a
    // saved file carries field and table properties as well as rows.
    TableDefinition d;
    d.fields = {
        { QStringLiteral("Lesson"), kTypeDateTime, kAttrUnNamed, {} },
        { QStringLiteral("Name"), kTypeWideText, kAttrUnNamed, { DataProperty::unsigned16(QStringLiteral("WIDTH"), 20) } },
        { QStringLiteral("Body"), kTypeBlob, kAttrUnNamed, {} },
    };
    d.properties = { DataProperty::fieldList(QStringLiteral("DEFAULT_ORDER"), { 1 }) };
    return d;
}

// A table of `records` lessons; many of them make a file well beyond the size limit.
void fill(ClientDataSet& table, int records)
{
    table.createDataSet(definition());
    table.setLogChanges(false);
    for (int i = 0; i < records; ++i) {
        table.insert();
        table.fieldByName(QStringLiteral("Lesson")).setAsDateTime(45000.0 + i);
        table.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("Lektion %1").arg(i));
        // In the XML file a body of 1000 bytes becomes 1336 Base64 characters, so twenty lessons
        // take more than 26,000 bytes against the limit of 3000. The letter changes with the
        // record and starts again after 26.
        table.fieldByName(QStringLiteral("Body")).setAsBytes(QByteArray(1000, char('a' + i % 26)));
        table.post();
    }
}

// The number of lessons in a file, -1 when it is no complete datapacket, -2 when it is missing.
int lessonsIn(const QString& path)
{
    // exists follows links, so a link whose target was not made also counts as missing.
    if (!QFileInfo::exists(path))
        return -2;
    ClientDataSet table;
    try {
        // Reading the file back is the test for completeness: a file cut short fails in the reader
        // and gives -1.
        table.loadFromFile(path);
    } catch (const PlatformError&) {
        return -1;
    }
    return table.recordCount();
}

// Stands in for rename on the roads that must cope with such a system. It returns 0 or -1 and
// leaves the reason in errno, as rename does.
int renameWithoutReplacing(const char* from, const char* to)
{
    // As rename does where it does not replace: refused with EEXIST when the target exists.
    if (::link(from, to) != 0)
        return -1;
    return ::unlink(from);
}

QStringList entriesOf(const QString& folder)
{
    // Hidden shows temporaries whose name begins with a dot, and System shows links that lead
    // nowhere. The order by name makes lists comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What lies at the path before the save. Link and DanglingLink point into a second folder; Folder
// puts a directory where the file should go.
enum class Existing { Nothing, File, Link, DanglingLink, Folder };
enum class Outcome { Saved, CannotCreate, CannotWrite, Killed };
// What the target must hold afterwards, checked by lesson count: New is 20, Old is 1, None is -2
// and Damaged is -1.
enum class After { New, Old, None, Damaged };

struct SaveCase {
    const char* name;
    Existing existing;
    // 0 where no earlier file is made; a successful save must then give the mode of a new file.
    mode_t fileMode;
    // Mode of the folder that holds the path, during the save alone; 0555 lets nobody but root
    // make or rename files in it.
    mode_t folderMode;
    Limit limit;
    Outcome outcome;
    int error; // whose reason the message gives
    After after;
};

// The combinations of file and folder mode decide the road: 0444 is refused although the folder
// would allow a rename, while 0644 in a 0555 folder is written in place.
const SaveCase kCases[] = {
    { "new file", Existing::Nothing, 0, 0755, Limit::None, Outcome::Saved, 0, After::New },
    { "replaced file keeps its mode", Existing::File, 0640, 0755, Limit::None, Outcome::Saved, 0, After::New },
    { "read-only file is refused", Existing::File, 0444, 0755, Limit::None, Outcome::CannotCreate, EACCES, After::Old },
    { "writable file in a read-only folder is written in place", Existing::File, 0644, 0555, Limit::None, Outcome::Saved,
        0, After::New },
    { "new file in a read-only folder is refused", Existing::Nothing, 0, 0555, Limit::None, Outcome::CannotCreate, EACCES,
        After::None },
    { "full disk leaves the earlier file", Existing::File, 0644, 0755, Limit::Reported, Outcome::CannotWrite, EFBIG,
        After::Old },
    { "full disk leaves no new file", Existing::Nothing, 0, 0755, Limit::Reported, Outcome::CannotWrite, EFBIG,
        After::None },
    // The one road that can leave a damaged file: no new file may be made beside it.
    { "full disk in a read-only folder damages the file written in place", Existing::File, 0644, 0555, Limit::Reported,
        Outcome::CannotWrite, EFBIG, After::Damaged },
    { "killed save leaves the earlier file", Existing::File, 0644, 0755, Limit::Kills, Outcome::Killed, 0, After::Old },
    { "killed save of a new file leaves nothing", Existing::Nothing, 0, 0755, Limit::Kills, Outcome::Killed, 0,
        After::None },
    { "link: the file it names is replaced", Existing::Link, 0600, 0755, Limit::None, Outcome::Saved, 0, After::New },
    { "dangling link: the file it names is made", Existing::DanglingLink, 0, 0755, Limit::None, Outcome::Saved, 0,
        After::New },
    { "folder in the way", Existing::Folder, 0, 0755, Limit::None, Outcome::CannotCreate, EISDIR, After::Old },
};

struct RoadCase {
    const char* name;
    WholeFileWriter::Roads roads;
};

// The first value switches unnamed temporaries on, the second replaces rename; nullptr takes the
// system's own. Both choices are crossed, since either can change how the finished file gets its
// name.
const RoadCase kRoads[] = {
    { "unnamed temporary", { true, nullptr } },
    { "named temporary", { false, nullptr } },
    { "rename that does not replace", { true, &renameWithoutReplacing } },
    { "named temporary, rename that does not replace", { false, &renameWithoutReplacing } },
};

struct FileCase {
    const char* name;
    ClientDataSet::Format format;
};

// The working file and the export file.
const FileCase kFiles[] = {
    { "work.qdx", ClientDataSet::Format::Binary },
    { "export.xml", ClientDataSet::Format::Xml },
};

bool hasUnnamedFiles(const QString& folder)
{
#ifdef O_TMPFILE
    // The constant alone proves little, because the file system of the folder may refuse it, so
    // one is opened for trial. It has no name and vanishes on close.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#else
    (void)folder;
    return false;
#endif
}

TEST(WholeFileWriter, EverySaveCaseThroughBothFilesOnEveryRoad)
{
    // Two files, four roads and thirteen cases give 104 saves, each in a folder of its own. Every
    // expectation has to hold on every road; the road shows only in what a killed save leaves
    // behind.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    setMode(root.path(), 0755); // the other user finds its way in
    ClientDataSet older;
    fill(older, 1);
    ClientDataSet newer;
    fill(newer, 20);
    // Probed once, as the case folders are made below this one. It decides whether a killed save
    // may leave a named temporary.
    const bool unnamedHere = hasUnnamedFiles(root.path());

    int number = 0;
    for (const FileCase& file : kFiles) {
        for (const RoadCase& road : kRoads) {
            for (const SaveCase& c : kCases) {
                SCOPED_TRACE(std::string(file.name) + ", " + road.name + ": " + c.name);
                const QString folder = root.filePath(QStringLiteral("f%1").arg(++number));
                // A link's target lies in another folder, so a temporary made beside the link
                // instead of beside the target would be noticed.
                const QString elsewhere = folder + QStringLiteral("-elsewhere");
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_TRUE(QDir().mkpath(elsewhere));
                const QString path = folder + QLatin1Char('/') + QLatin1String(file.name);
                // Where the bytes end up: the file itself, or the one the link names.
                QString target = path;
                if (c.existing == Existing::Link || c.existing == Existing::DanglingLink) {
                    target = elsewhere + QLatin1Char('/') + QLatin1String(file.name);
                    // The link is made before its target; in the dangling case the target is left
                    // for the save to create.
                    ASSERT_TRUE(QFile::link(target, path));
                    giveToSaver(path);
                }
                if (c.existing == Existing::File || c.existing == Existing::Link) {
                    older.saveToFile(target, file.format);
                    giveToSaver(target);
                    setMode(target, c.fileMode);
                }
                if (c.existing == Existing::Folder) {
                    ASSERT_TRUE(QDir().mkdir(path));
                    giveToSaver(path);
                }
                // The folder's mode comes last: with 0555 set earlier, an ordinary user could not
                // have placed the file or link in it.
                giveToSaver(folder);
                giveToSaver(elsewhere);
                setMode(folder, c.folderMode);
                // Taken just before the save, so that whatever the save adds or removes shows up
                // as a difference.
                const QStringList before = entriesOf(folder);

                const ChildResult result
                    = inChild([&] { newer.saveToFile(path, file.format, road.roads); }, c.limit);
                // Writable again, so that the second save further down can make its files and the
                // temporary directory can be removed.
                setMode(folder, 0755);

                switch (c.outcome) {
                case Outcome::Saved:
                    EXPECT_TRUE(result.saved) << result.message.toStdString();
                    break;
                case Outcome::CannotCreate:
                case Outcome::CannotWrite:
                    // The whole text is compared, with the path as the caller gave it and not the
                    // target of a link.
                    EXPECT_EQ(result.message,
                        QStringLiteral("Datei \"%1\" kann nicht %2 werden: %3")
                            .arg(path,
                                c.outcome == Outcome::CannotCreate ? QStringLiteral("erstellt") : QStringLiteral("geschrieben"),
                                QString::fromLocal8Bit(std::strerror(c.error))));
                    break;
                case Outcome::Killed:
                    EXPECT_EQ(result.signal, SIGXFSZ);
                    break;
                }
                switch (c.after) {
                case After::New:
                    EXPECT_EQ(lessonsIn(target), 20);
                    break;
                case After::Old:
                    if (c.existing == Existing::Folder) {
                        EXPECT_TRUE(QFileInfo(path).isDir());
                    } else {
                        EXPECT_EQ(lessonsIn(target), 1);
                    }
                    break;
                case After::None:
                    EXPECT_EQ(lessonsIn(target), -2);
                    break;
                case After::Damaged:
                    EXPECT_EQ(lessonsIn(target), -1);
                    // The bytes up to the limit were accepted before the write failed, so the cut
                    // file is exactly 3000 bytes long.
                    EXPECT_EQ(QFileInfo(target).size(), qint64(kFileSizeLimit));
                    break;
                }
                if (c.existing == Existing::Link || c.existing == Existing::DanglingLink) {
                    EXPECT_TRUE(QFileInfo(path).isSymLink());
                }
                if (c.outcome == Outcome::Saved) {
                    // What a direct write gives a new file, and what it leaves of a replaced one.
                    EXPECT_EQ(modeOf(target), c.fileMode != 0 ? c.fileMode : newFileMode());
                    if (runningAsRoot()) {
                        EXPECT_EQ(QFileInfo(target).ownerId(), kOtherUser);
                    }
                }

                // Nothing beside the file, but where a killed save on the named road left its
                // temporary: the next save removes it.
                QStringList expected = before;
                // Just here does a new name appear in this folder. A dangling link was already
                // listed, and its new target goes to the other folder.
                if (c.existing == Existing::Nothing && c.after == After::New)
                    expected.append(QLatin1String(file.name));
                // A named temporary can outlive a kill; an unnamed one disappears with the
                // process. The system must offer the unnamed kind as well, or the first road falls
                // back to the named one.
                const bool leftover = c.outcome == Outcome::Killed && !(road.roads.unnamedTemporary && unnamedHere);
                const QString ours = WholeFileWriter::temporaryName(QLatin1String(file.name));
                if (leftover)
                    expected.append(ours);
                // Sorted as entriesOf sorts, since the lists are compared element by element.
                expected.sort();
                EXPECT_EQ(entriesOf(folder), expected);
                EXPECT_FALSE(entriesOf(elsewhere).contains(ours));
                if (leftover) {
                    // The same save without a limit has to succeed although the old temporary is
                    // still there, and has to clear it away.
                    EXPECT_TRUE(inChild([&] { newer.saveToFile(path, file.format, road.roads); }, Limit::None).saved);
                    EXPECT_FALSE(entriesOf(folder).contains(ours));
                    EXPECT_EQ(lessonsIn(target), 20);
                }
            }
        }
    }
}

TEST(WholeFileWriter, ANameAtTheFileSystemsLimitGetsNoCharactersAdded)
{
    QTemporaryDir root;
    ClientDataSet table;
    fill(table, 2);
    // 251 letters and ".xml" make 255 characters, the longest name common file systems take. One
    // character more, as a temporary suffix would add, could not be opened.
    const QString longest = root.filePath(QString(251, QLatin1Char('n')) + QStringLiteral(".xml"));
    for (const RoadCase& road : kRoads) {
        SCOPED_TRACE(road.name);
        table.saveToFile(longest, ClientDataSet::Format::Xml, road.roads);
        // The first save makes the file, the second replaces it; both have to manage with the long
        // name.
        table.saveToFile(longest, ClientDataSet::Format::Xml, road.roads);
        EXPECT_EQ(lessonsIn(longest), 2);
        EXPECT_EQ(entriesOf(root.path()), QStringList { QFileInfo(longest).fileName() });
    }
}

TEST(WholeFileWriter, TheReasonIsTheSystemsInTheUsersLanguage)
{
    locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    if (german == locale_t(0))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/setup.sh makes it)";
    // The locale is switched for this thread alone and put back before the expectation, so a
    // failure does not leak it into other tests. It may be freed once it is no longer in use,
    // hence the order below.
    const locale_t previous = ::uselocale(german);
    QTemporaryDir root;
    ClientDataSet table;
    fill(table, 1);
    const QString folder = root.filePath(QStringLiteral("Ordner"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QString message;
    try {
        // A directory in the file's place fails with EISDIR even for root, so no child process is
        // needed.
        table.saveToFile(folder, ClientDataSet::Format::Xml);
    } catch (const PlatformError& error) {
        message = error.message();
    }
    ::uselocale(previous);
    ::freelocale(german);
    EXPECT_EQ(message, QStringLiteral("Datei \"%1\" kann nicht erstellt werden: Ist ein Verzeichnis").arg(folder));
}

TEST(WholeFileWriter, AnErrorOfTheProducerReplacesNothing)
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("work.qdx"));
    ClientDataSet table;
    fill(table, 1);
    table.saveToFile(path, ClientDataSet::Format::Binary);
    for (const RoadCase& road : kRoads) {
        SCOPED_TRACE(road.name);
        EXPECT_THROW(WholeFileWriter::write(
                         path,
                         [](QIODevice& out) {
                             // Some bytes have already gone to the device when the exception
                             // comes, so the roads must discard a begun file. The earlier one has
                             // to stay with its single lesson and nothing beside it.
                             out.write("half");
                             throw PlatformError(QStringLiteral("kaputt"));
                         },
                         road.roads),
            PlatformError);
        EXPECT_EQ(lessonsIn(path), 1);
        EXPECT_EQ(entriesOf(root.path()), QStringList { QStringLiteral("work.qdx") });
    }
}

} // namespace
