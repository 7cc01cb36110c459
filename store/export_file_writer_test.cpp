/*
 * Runs ExportFileWriter against real files in a temporary directory, with a scripted dialog in
 * place of the user. The fixture wires a lesson table, the scripted answers and the writer
 * together; each test queues its answers in ui.saveAnswers, calls WriteExportFile and then looks
 * at the folder, the file and the order of events in ui.log. A full disk is imitated by a limit on
 * the file size of the process.
 */
#include "store/export_file_writer.h"

#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "store/lesson_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

class ExportFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        table.QDX.setLogChanges(false);
    }

    // Spelled out instead of taken from exportFolder, so a changed folder name makes the tests
    // fail.
    QString folder() const { return BaseFolder + QStringLiteral("export_import"); }
    QString target() const { return folder() + QDir::separator() + QStringLiteral("lehrpult.xml"); }

    void addLesson(const QByteArray& body)
    {
        table.QDX.insert();
        table.QDXClausur.setAsDateTime(0.0);
        table.QDXLesson.setAsDateTime(45356.5);
        table.QDXIndent.setAsString(QStringLiteral("L"));
        table.QDXBody1.setAsBytes(body);
        table.QDX.post();
    }

    static QByteArray readFile(const QString& path)
    {
        // The marker keeps a file that cannot be opened apart from an empty one.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir base;
    const QString BaseFolder = base.path() + QDir::separator();
    LessonTable table;
    ScriptedUi ui;
    FileDialog SaveDialog1;
    // Stands last because it borrows the members above, which must be constructed before it and
    // destroyed after it.
    ExportFileWriter writer { table.QDX, ui, SaveDialog1, BaseFolder };
};

TEST_F(ExportFileWriterTest, MissingFolderIsCreatedAndTheDialogOpensInIt)
{
    // Leftovers of an earlier dialog, which the writer has to overwrite before it shows its own.
    SaveDialog1.fileName = QStringLiteral("von vorher.xml");
    SaveDialog1.filterIndex = 2;
    ui.saveAnswers = { std::nullopt };
    writer.WriteExportFile();
    EXPECT_TRUE(QDir(folder()).exists());
    const FileDialog& shown = ui.lastSaveDialog;
    EXPECT_EQ(shown.defaultExt, QStringLiteral("xml"));
    EXPECT_EQ(shown.fileName, QString());
    EXPECT_EQ(shown.filter, QStringLiteral("Lehrpult Import *.xml|*.xml"));
    EXPECT_EQ(shown.filterIndex, 1);
    EXPECT_EQ(shown.initialDir, folder() + QDir::separator());
    EXPECT_EQ(shown.title, QStringLiteral("Exportdatei f\u00fcr Lehrpult erstellen"));
    // Cancelled: nothing written, nothing said.
    EXPECT_EQ(ui.log, QStringList { QStringLiteral("save: Lehrpult Import *.xml|*.xml") });
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

TEST_F(ExportFileWriterTest, FolderThatCannotBeCreatedStopsBeforeTheDialog)
{
    // QDir::exists is false for a plain file, and mkdir then fails because the name is taken.
    QFile blocker(folder()); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        writer.WriteExportFile();
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("ErorDirCreate ") + folder());
    }
    EXPECT_TRUE(ui.log.isEmpty());
}

TEST_F(ExportFileWriterTest, WritesTheTableAndKeepsIt)
{
    addLesson("Aufgabe");
    // One answer for each of the two calls below.
    ui.saveAnswers = { target(), target() };
    writer.WriteExportFile();
    // The busy cursor comes after the dialog has been answered and goes when WriteExportFile
    // returns.
    const QStringList expected = { "save: Lehrpult Import *.xml|*.xml", "busy", "default" };
    EXPECT_EQ(ui.log, expected);
    const QByteArray written = readFile(target());
    EXPECT_EQ(written, table.QDX.saveToBytes(ClientDataSet::Format::Xml));
    EXPECT_TRUE(
        written.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET)"));
    EXPECT_TRUE(written.endsWith("</DATAPACKET>"));
    EXPECT_EQ(table.QDX.recordCount(), 1);

    // The same records can be written again; the earlier file is overwritten without a question.
    writer.WriteExportFile();
    EXPECT_EQ(readFile(target()), written);
}

// Writes beyond a size limit fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process; ignored, it lets the write return an error that the
        // code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. An unprivileged process could not raise the hard limit
        // again, and the destructor has to.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the handler, so the signal is never deadly while the small
        // limit still holds.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
};

TEST_F(ExportFileWriterTest, FailedWriteLeavesTheEarlierFileIntact)
{
    ASSERT_TRUE(QDir().mkdir(folder()));
    QFile earlier(target());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier export");
    earlier.close();

    addLesson(QByteArray(300 * 1024, 'x'));
    ui.saveAnswers = { target() };
    {
        // The body alone has 307,200 bytes against a limit of 65,536. The inner scope lifts the
        // limit before the results are read and reported.
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(writer.WriteExportFile(), PlatformError);
    }
    EXPECT_EQ(readFile(target()), QByteArray("earlier export"));
    // A temporary file left behind by the failed write would show up as a second entry.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList { QStringLiteral("lehrpult.xml") });
    EXPECT_FALSE(ui.busy());
}

} // namespace
