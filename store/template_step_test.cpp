/*
 * Runs the template step in a temporary data folder and checks what it leaves behind. A test
 * prepares the files it needs, calls run() and then looks at the messages, the folder and the
 * state of the table. The scripted Ui records messages and cursor changes in one log, so an empty
 * log shows that the step neither reported anything nor began to save. Table, log and flag outlive
 * a run, and some tests start the step more than once.
 */
#include "store/template_step.h"

#include "platform/dataset/binary_datapacket.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "store/lesson_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kNoTemplate = QStringLiteral("Datei qdx.xml wird im Ordner data\\system benötigt.");
const QString kNoWorkFile = QStringLiteral("File work.qdx is needed");
const QString kCannotLoad = QStringLiteral("Can not load File work.qdx");

class TemplateStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Ends in a slash because the step joins folder and file name as they are.
        dataFolder = dir.path() + QStringLiteral("/data/");
        ASSERT_TRUE(QDir().mkpath(dataFolder + QStringLiteral("system")));
    }

    QString templatePath() const { return dataFolder + QStringLiteral("system/qdx.xml"); }
    QString workPath() const { return dataFolder + QStringLiteral("work.qdx"); }

    // Must return void, as ASSERT_TRUE leaves the function with a plain return. The destructor
    // closes the file, so the bytes are written out before the step runs.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void shipTemplate() { writeFile(templatePath(), shippedTemplate()); }
    static QByteArray shippedTemplate()
    {
        return testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"));
    }
    // The shipped template with two lessons in it.
    static QByteArray templateWithRecords()
    {
        LessonTable source;
        source.QDX.setLogChanges(false);
        for (const double lesson : { 45356.5, 45356.25 }) {
            source.QDX.insert();
            source.QDXLesson.setAsDateTime(lesson);
            source.QDXIndent.setAsString(QStringLiteral("L"));
            source.QDX.post();
        }
        return source.QDX.saveToBytes(ClientDataSet::Format::Xml);
    }

    bool run()
    {
        // Each call makes a new step on the same table, which stands for another start of the
        // program without a fresh table.
        step = std::make_unique<TemplateStep>(
            ui, table.QDX, dataFolder, QStringLiteral("work.qdx"), storeChanged);
        return step->run();
    }

    QTemporaryDir dir;
    QString dataFolder;
    ScriptedUi ui;
    LessonTable table;
    bool storeChanged = false;
    // Declared last, so it is destroyed before the objects it refers to.
    std::unique_ptr<TemplateStep> step;
};

TEST_F(TemplateStepTest, MissingWorkFileIsMadeFromTheTemplate)
{
    shipTemplate();
    EXPECT_TRUE(run());
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(ui.log, QStringList({ "busy", "default" }));
    EXPECT_FALSE(storeChanged);
    const QByteArray work = testpaths::readAll(workPath());
    ASSERT_EQ(work.size(), 731);
    EXPECT_EQ(work.left(4), QByteArray("\x96\x19\xE0\xBD"));
    EXPECT_EQ(work, LessonTable().QDX.saveToBytes(ClientDataSet::Format::Binary));
    EXPECT_TRUE(table.QDX.active());
    EXPECT_EQ(table.QDX.recordCount(), 0);
    EXPECT_FALSE(table.QDX.logChanges());
    EXPECT_EQ(table.QDX.fieldCount(), 25);
}

TEST_F(TemplateStepTest, TemplateRecordsReachTheWorkFileButNotTheTable)
{
    writeFile(templatePath(), templateWithRecords());
    EXPECT_TRUE(run());
    const Datapacket work = BinaryDatapacket::read(testpaths::readAll(workPath()));
    EXPECT_EQ(work.records.size(), 2u);
    EXPECT_EQ(table.QDX.recordCount(), 0);
    // Equality with the template also shows that the log is off, since an active log would add
    // CHANGE_LOG.
    EXPECT_EQ(table.QDX.saveToBytes(ClientDataSet::Format::Xml), shippedTemplate());
}

TEST_F(TemplateStepTest, PresentWorkFileIsUsedAndTheTemplateNotRead)
{
    writeFile(workPath(), LessonTable().QDX.saveToBytes(ClientDataSet::Format::Binary));
    // Not a datapacket: loading it would throw, so a normal return shows that it was not read.
    writeFile(templatePath(), "damaged");
    EXPECT_TRUE(run());
    EXPECT_TRUE(ui.log.isEmpty());
    EXPECT_EQ(table.QDX.recordCount(), 0);
    EXPECT_FALSE(table.QDX.logChanges());
}

TEST_F(TemplateStepTest, BothMissingEndsTheStartWithTheBuiltInTable)
{
    // One record is needed to tell an untouched table from an emptied one.
    table.QDX.insert();
    table.QDX.post();
    EXPECT_FALSE(run());
    EXPECT_EQ(ui.messages(), QStringList({ kNoTemplate }));
    EXPECT_FALSE(QFileInfo::exists(workPath()));
    EXPECT_TRUE(table.QDX.active());
    EXPECT_TRUE(table.QDX.logChanges());
    EXPECT_EQ(table.QDX.recordCount(), 1) << "nothing is emptied when the sequence ends";
    EXPECT_EQ(table.QDX.fieldCount(), 25);
}

TEST_F(TemplateStepTest, BadTemplateRaisesTheLoadErrorAndLeavesTheTableClosed)
{
    QByteArray lacking = shippedTemplate();
    lacking.replace("<FIELD attrname=\"Body2\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>", "");
    // Not XML, cut short, and short of one field. No working file results, so each pass takes the
    // template path again.
    for (const QByteArray& bad : { QByteArray("not a datapacket"), QByteArray("<DATAPACKET"), lacking }) {
        writeFile(templatePath(), bad);
        ui.log.clear();
        EXPECT_THROW(run(), PlatformError);
        EXPECT_TRUE(ui.log.isEmpty());
        EXPECT_FALSE(table.QDX.active());
        EXPECT_FALSE(QFileInfo::exists(workPath()));
    }
}

TEST_F(TemplateStepTest, UnwritableWorkFileKeepsTheTemplateInTheTable)
{
    shipTemplate();
    ASSERT_TRUE(QDir().mkpath(workPath())); // a folder where the file should go
    EXPECT_TRUE(run());
    EXPECT_EQ(ui.messages(), QStringList({ kNoWorkFile }));
    EXPECT_EQ(ui.log.first(), QStringLiteral("busy"));
    EXPECT_FALSE(ui.busy());
    // The write failed, so the flag stays set for a later save.
    EXPECT_TRUE(storeChanged);
    EXPECT_TRUE(table.QDX.active());
    // LoadWorkFile returned before its setLogChanges(false), so the log is still on.
    EXPECT_TRUE(table.QDX.logChanges());
    EXPECT_EQ(table.QDX.recordCount(), 0);
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files), QStringList()) << "no half-written file left";
}

TEST_F(TemplateStepTest, DamagedWorkFileFailsEveryStartAndIsNotReplaced)
{
    shipTemplate();
    QByteArray damaged = LessonTable().QDX.saveToBytes(ClientDataSet::Format::Binary);
    damaged.chop(10);
    // Cut from 731 to 721 bytes, only the first four bytes, and empty. All three exist as files,
    // so the template is not used in their place.
    for (const QByteArray& bad : { damaged, QByteArray("\x96\x19\xE0\xBD"), QByteArray() }) {
        writeFile(workPath(), bad);
        for (int start = 0; start < 2; ++start) {
            ui.log.clear();
            // The message is checked too, which EXPECT_THROW cannot do; it comes from emptying the
            // closed table.
            try {
                run();
                ADD_FAILURE() << "the emptying must fail";
            } catch (const PlatformError& error) {
                EXPECT_EQ(error.message(),
                    QStringLiteral("Operation bei geschlossener Datenmenge nicht ausführbar"));
            }
            EXPECT_EQ(ui.messages(), QStringList({ kCannotLoad }));
            EXPECT_FALSE(table.QDX.active());
            EXPECT_EQ(testpaths::readAll(workPath()), bad);
        }
    }
}

TEST_F(TemplateStepTest, WorkFileLackingAFieldCannotBeLoaded)
{
    QByteArray lacking = shippedTemplate();
    lacking.replace("<FIELD attrname=\"Lesson\" fieldtype=\"dateTime\"><PARAM Name=\"PROVFLAGS\" Value=\"7\" "
                    "Type=\"i4\" Roundtrip=\"True\"/></FIELD>",
        "");
    // A plain ClientDataSet has no components that demand their fields, so it accepts the 24; a
    // LessonTable would refuse to load them.
    ClientDataSet source;
    source.loadFromBytes(lacking);
    writeFile(workPath(), source.saveToBytes(ClientDataSet::Format::Binary));
    EXPECT_THROW(run(), PlatformError);
    EXPECT_EQ(ui.messages(), QStringList({ kCannotLoad }));
}

TEST_F(TemplateStepTest, TwentySixthFieldIsCarriedIntoTheExport)
{
    QByteArray more = shippedTemplate();
    more.replace("</FIELDS>", "<FIELD attrname=\"Chapter\" fieldtype=\"i4\"/></FIELDS>");
    writeFile(templatePath(), more);
    EXPECT_TRUE(run());
    // Byte 12 is the low byte of the field count, after 4 + 2 + 2 + 4 bytes of header.
    EXPECT_EQ(quint8(testpaths::readAll(workPath())[12]), 26);
    EXPECT_EQ(table.QDX.fieldCount(), 26);
    EXPECT_EQ(table.QDX.saveToBytes(ClientDataSet::Format::Xml), more);
}

} // namespace
