/*
 * Checks how LehrpultLauncher finds, remembers, sets up or refuses a Lehrpult folder. A call of
 * start opens the settings file anew and builds a new launcher, so a later call in the same test
 * learns of an earlier one through that file and the folders on disk. The dialogs answer from
 * folderAnswers and confirmAnswer and log their texts in asked, which lets the tests check the
 * questions and their order as well as the result.
 */
#include "launcher/lehrpult_launcher.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A scratch home with a Lehrpult installation and a settings file of its own; the dialogs
// answer from queues and note what they were asked.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Cleaned paths are needed because the tests compare folders as plain strings.
        lehrpult = QDir::cleanPath(m_root.filePath(QStringLiteral("Lehrpult")));
        wordImport = lehrpult + QStringLiteral("/word_import");
        ASSERT_TRUE(QDir().mkpath(wordImport + QStringLiteral("/texte")));
        templateFile = m_root.filePath(QStringLiteral("qdx.xml"));
        QFile file(templateFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<DATAPACKET/>");
    }

    // Runs one launcher start and copies its error text into the fixture before the launcher goes
    // out of scope. The log in asked is not cleared here, so it grows over several starts in a
    // test.
    std::optional<QString> start(const QStringList& arguments)
    {
        QSettings settings(m_root.filePath(QStringLiteral("pultimp.ini")), QSettings::IniFormat);
        LehrpultLauncher::Dialogs dialogs;
        dialogs.chooseFolder = [this](const QString& from) {
            asked.append(QStringLiteral("folder from ") + from);
            // An empty queue gives an empty path, which is also what QFileDialog returns when the
            // user cancels.
            if (folderAnswers.empty())
                return QString();
            const QString answer = folderAnswers.front();
            folderAnswers.pop_front();
            return answer;
        };
        dialogs.confirm = [this](const QString& text) {
            asked.append(QStringLiteral("confirm: ") + text);
            return confirmAnswer;
        };
        dialogs.tell = [this](const QString& text) { asked.append(QStringLiteral("message: ") + text); };
        LehrpultLauncher launcher(settings, std::move(dialogs), templateFile);
        std::optional<QString> folder = launcher.startFolder(arguments);
        error = launcher.error();
        return folder;
    }

    // Reads the setting through a QSettings object of its own, after the one in start has been
    // destroyed and has written its changes.
    QString remembered() const
    {
        return QSettings(m_root.filePath(QStringLiteral("pultimp.ini")), QSettings::IniFormat)
            .value(LehrpultLauncher::settingKey())
            .toString();
    }

    QString path(const QString& relative) const { return QDir::cleanPath(m_root.filePath(relative)); }

    QTemporaryDir m_root;
    QString lehrpult, wordImport, templateFile, error;
    std::deque<QString> folderAnswers;
    bool confirmAnswer = false;
    QStringList asked;
};

TEST_F(Launcher, TheWordImportFolderIsFoundFromTheLehrpultFolderOrInsideIt)
{
    const struct {
        const char* dir;
        std::optional<QString> expected;
    } cases[] = {
        {"Lehrpult", wordImport},
        {"Lehrpult/word_import", wordImport},
        {"Lehrpult/word_import/texte", wordImport + QStringLiteral("/texte")},
        {"Lehrpult/word_import/", wordImport},
        {"", std::nullopt},
        {"Lehrpult/fehlt", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        // The empty entry is passed as a null string, the case of no folder; the scratch root has
        // its own check below.
        const QString dir = *c.dir ? m_root.filePath(QLatin1String(c.dir)) : QString();
        EXPECT_EQ(LehrpultLauncher::wordImportFolderOf(dir), c.expected);
    }
    // The root holds Lehrpult, but no word_import directly, so the search must not go down two
    // levels. A file is no folder either.
    EXPECT_EQ(LehrpultLauncher::wordImportFolderOf(m_root.path()), std::nullopt);
    EXPECT_EQ(LehrpultLauncher::wordImportFolderOf(templateFile), std::nullopt);
}

TEST_F(Launcher, TheGivenFolderIsUsedAndRememberedThenTheRememberedOneWithoutAsking)
{
    EXPECT_EQ(start({QStringLiteral("--lehrpult"), lehrpult}), wordImport);
    EXPECT_EQ(remembered(), wordImport);
    EXPECT_EQ(start({}), wordImport);
    // The form with an equals sign must work like the two separate arguments, and a folder below
    // word_import is kept as given rather than cut back to word_import.
    EXPECT_EQ(start({QStringLiteral("--lehrpult=") + wordImport + QStringLiteral("/texte")}),
              wordImport + QStringLiteral("/texte"));
    EXPECT_EQ(start({}), wordImport + QStringLiteral("/texte"));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Launcher, WithoutAFolderTheUserIsAskedUntilAFolderFitsOrTheDialogIsCancelled)
{
    // A folder without word_import that the user does not want set up, then the right one.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Dokumente"))));
    // confirmAnswer is still false, so the offer to set up Dokumente is declined and the second
    // answer is used.
    folderAnswers = {path(QStringLiteral("Dokumente")), lehrpult};
    EXPECT_EQ(start({}), wordImport);
    // Three entries: the first folder dialog, the offer to set up Dokumente, and the second folder
    // dialog, which opens at the folder just declined.
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("folder from ")));
    EXPECT_TRUE(asked[1].contains(QStringLiteral("enthält keinen Ordner word_import")));
    EXPECT_EQ(asked[2], QStringLiteral("folder from ") + path(QStringLiteral("Dokumente")));
    EXPECT_EQ(remembered(), wordImport);

    // The remembered folder went away: the user is asked again, and may cancel.
    ASSERT_TRUE(QDir(lehrpult).removeRecursively());
    asked.clear();
    // Both answers were used up by the first start, so this dialog counts as cancelled. The empty
    // error is what tells a cancel from a failure.
    EXPECT_EQ(start({}), std::nullopt);
    EXPECT_TRUE(error.isEmpty());
    // The dialog opens at the Lehrpult folder, the parent of the remembered word_import, although
    // it no longer exists.
    EXPECT_EQ(asked, QStringList({QStringLiteral("folder from ") + lehrpult}));
}

TEST_F(Launcher, AFolderWithoutWordImportIsSetUpAsANewLehrpultFolderWhenTheUserAgrees)
{
    const QString fresh = path(QStringLiteral("Neu"));
    ASSERT_TRUE(QDir().mkpath(fresh));
    confirmAnswer = true;
    EXPECT_EQ(start({QStringLiteral("--lehrpult"), fresh}), fresh + QStringLiteral("/word_import"));
    EXPECT_TRUE(QFileInfo(fresh + QStringLiteral("/export_import")).isDir());
    // The setup must put a copy of the template file below data/system, with its content
    // unchanged.
    QFile copied(fresh + QStringLiteral("/data/system/qdx.xml"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("<DATAPACKET/>"));
    EXPECT_EQ(remembered(), fresh + QStringLiteral("/word_import"));
}

TEST_F(Launcher, ABadCallSaysWhy)
{
    EXPECT_EQ(start({QStringLiteral("--lehrpult"), path(QStringLiteral("fehlt"))}), std::nullopt);
    EXPECT_TRUE(error.contains(QStringLiteral("gibt es nicht"))) << error.toStdString();
    EXPECT_EQ(start({QStringLiteral("--farbe")}), std::nullopt);
    EXPECT_TRUE(error.contains(QStringLiteral("--farbe"))) << error.toStdString();
    // Neither failed call may leave a folder in the settings or open a dialog.
    EXPECT_TRUE(remembered().isEmpty());
    EXPECT_TRUE(asked.isEmpty());
}

} // namespace
