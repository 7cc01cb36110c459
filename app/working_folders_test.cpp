/*
 * Checks how the working folders are derived from the current folder, first as pure string work
 * and then against real directories and a link. The string tests run a table of paths through
 * fromCurrentFolder, for both kinds of separator on any platform. The last test builds a temporary
 * tree, checks which of two names for a folder currentFolderAsStarted picks, and feeds the result
 * into fromCurrentFolder, as the two are meant to be chained.
 */
#include "app/working_folders.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each row gives a path and the base folder expected from it. For
// "C:\a\word_import\b\word_import\" the first match starts at index 4, so the first 5 characters
// remain, "C:\a\". In "/word_import/" the match is at index 0, which still counts as found and
// leaves "/".
TEST(WorkingFolders, BaseFolderEndsInFrontOfTheFirstWordImport)
{
    const struct {
        const char* p; // current folder with one separator appended
        char separator;
        const char* baseFolder; // nullptr: refused
    } cases[] = {
        {"C:\\Lehrpult\\word_import\\", '\\', "C:\\Lehrpult\\"},
        // Only A to Z compare without case; the result keeps the case of the folder.
        {"C:\\LEHRPULT\\WORD_IMPORT\\", '\\', "C:\\LEHRPULT\\"},
        {"C:\\Lehrpult\\Word_Import\\texte\\neu\\", '\\', "C:\\Lehrpult\\"},
        {"C:\\a\\word_import\\b\\word_import\\", '\\', "C:\\a\\"},
        {"C:\\Lehrpult\\word_import2\\", '\\', "C:\\Lehrpult\\"},
        {"C:\\Lehrpult\\word_imports\\", '\\', "C:\\Lehrpult\\"},
        {"C:\\word_import\\", '\\', "C:\\"},
        {"C:\\Lehrpult\\word-import\\", '\\', nullptr},
        {"C:\\Lehrpult\\", '\\', nullptr},
        {"C:\\\\", '\\', nullptr},
        // A name ending in word_import is not the folder itself.
        {"C:\\Lehrpult\\myword_import\\", '\\', nullptr},
        // Umlauts stay as they are and keep every position in place.
        {"C:\\Übungen\\Lehrpult\\WORD_IMPORT\\Ä\\", '\\', "C:\\Übungen\\Lehrpult\\"},
        {"C:\\Lehrpült\\wörd_import\\", '\\', nullptr},
        // The platform's own separator.
        {"/home/lehrer/Lehrpult/word_import/", '/', "/home/lehrer/Lehrpult/"},
        {"/word_import/", '/', "/"},
        {"//", '/', nullptr},
        {"/home/lehrer/Lehrpult\\word_import/", '/', nullptr},
    };
    for (const auto& c : cases) {
        const QString p = QString::fromUtf8(c.p);
        SCOPED_TRACE(c.p);
        const std::optional<WorkingFolders> folders = WorkingFolders::fromCurrentFolder(p, QLatin1Char(c.separator));
        if (!c.baseFolder) {
            EXPECT_FALSE(folders.has_value());
            // A refused row has no folders to look into, so the checks below must not run for it.
            continue;
        }
        // A failure here ends the whole test, since the lines below dereference the optional; the
        // EXPECT checks let the remaining rows run.
        ASSERT_TRUE(folders.has_value());
        const QString base = QString::fromUtf8(c.baseFolder);
        EXPECT_EQ(folders->baseFolder, base);
        EXPECT_EQ(folders->dataFolder, base + QStringLiteral("data") + QLatin1Char(c.separator));
        EXPECT_EQ(folders->workFileName, QStringLiteral("work.qdx"));
    }
}

TEST(WorkingFolders, RefusalMessageHasFourLinesJoinedByCarriageReturns)
{
    const QString message = invalidFolderMessage();
    EXPECT_EQ(message.split(QLatin1Char('\r')),
              QStringList({QStringLiteral("Dieser Ordner ist ungültig."), QStringLiteral("Das Programm muss im Unterordner"),
                           QStringLiteral("\"\\word_import\" ausgeführt werden."),
                           QStringLiteral("Das Programm wird jetzt beendet.")}));
    EXPECT_FALSE(message.contains(QLatin1Char('\n')));
}

TEST(WorkingFolders, TheFolderRuleSeesTheFolderTheUserStartedIn)
{
    // Lehrpult/word_import is a link to a folder of another name elsewhere: the shell's PWD
    // names the link, the resolved folder does not.
    QTemporaryDir root;
    const QString real = root.filePath(QStringLiteral("texte/import"));
    const QString other = root.filePath(QStringLiteral("anderswo"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(other));
    // The link's parent folder has to exist before the link can be created in it.
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("Lehrpult"))));
    const QString link = root.filePath(QStringLiteral("Lehrpult/word_import"));
    ASSERT_TRUE(QFile::link(real, link));
    // The canonical path also resolves links in the temporary directory's own path, as the system
    // does for a current folder.
    const QString resolved = QDir(real).canonicalPath();

    // The first two rows keep the link's name because stat follows it to the same device and inode
    // as the resolved folder; cleaning the path removes the "/./". The others fall back to the
    // resolved folder: a different inode, a failing stat, and two values that do not start with a
    // slash.
    const struct {
        const char* name;
        QByteArray pwd;
        QString expected;
    } cases[] = {
        { "PWD names the same folder through a link", QFile::encodeName(link), link },
        { "PWD with a trailing separator and a dot", QFile::encodeName(link + QStringLiteral("/./")), link },
        { "PWD names another folder (stale)", QFile::encodeName(other), resolved },
        { "PWD names nothing", QFile::encodeName(root.filePath(QStringLiteral("fehlt"))), resolved },
        { "PWD is relative", QByteArray("Lehrpult/word_import"), resolved },
        { "no PWD", QByteArray(), resolved },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(currentFolderAsStarted(c.pwd, resolved), QDir::toNativeSeparators(c.expected));
    }
    // And so the rule passes where the user started inside "word_import".
    const QChar separator = QDir::separator();
    const auto folders
        = WorkingFolders::fromCurrentFolder(currentFolderAsStarted(QFile::encodeName(link), resolved) + separator, separator);
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->baseFolder, QDir::toNativeSeparators(root.filePath(QStringLiteral("Lehrpult"))) + separator);
    // The counterpart: without PWD the path ends in "texte/import", which holds no marker, so the
    // same folder is refused.
    EXPECT_FALSE(WorkingFolders::fromCurrentFolder(currentFolderAsStarted(QByteArray(), resolved) + separator, separator));
}

} // namespace
