#include "store/lesson_record_writer.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_field.h"
#include "platform/dataset/datapacket_format.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "store/lesson_table.h"
#include "store/test_document.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

class FixedClock : public Clock {
public:
    QDateTime now() const override { return time; }
    QDateTime time;
};

const QDateTime kStart(QDate(2024, 3, 5), QTime(10, 15, 30));

// The editor's document as it comes back from a body.
QString decodedBody(const QByteArray& body)
{
    RVStyle style;
    RichViewEditor editor(style);
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    editor.loadRVF(buffer);
    return testdoc::dump(editor);
}

class LessonRecordWriterTest : public ::testing::Test {
protected:
    void SetUp() override { clock.time = QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2, 700)); }

    // Fills the editors as the splitter would: an empty list leaves the editor empty and unmodified.
    void pair(const QStringList& task, const QStringList& solution)
    {
        REL.clear();
        RER.clear();
        if (!task.isEmpty()) {
            testdoc::load(REL, task);
            REL.setModified(true);
        }
        if (!solution.isEmpty()) {
            testdoc::load(RER, solution);
            RER.setModified(true);
        }
    }

    void store(ClientDataSet& dataSet, int taskNumber, const QString& user = QStringLiteral("Anna"),
        const QString& subject = QStringLiteral("Mathe"))
    {
        LessonRecordWriter writer(dataSet, ui, formats, clock);
        writer.StoreLesson(toTDateTime(kStart), taskNumber, user, subject, REL, RER);
        lessonTime = writer.LessonTime;
    }

    LessonTable table;
    ScriptedUi ui;
    DateTimeFormats formats { QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss") };
    FixedClock clock;
    RVStyle RSL, RSR;
    RichViewEditor REL { RSL }, RER { RSR };
    TDateTime lessonTime = 0.0;
};

TEST_F(LessonRecordWriterTest, TimeStampAddsTaskNumberTenThousandthsOfADayInWholeSeconds)
{
    struct Case {
        int task;
        qint64 seconds;
    };
    // 8.64, 17.28, 25.92 and exactly 216 seconds before the cut; 10000 is one day.
    const Case cases[] = { { 0, 0 }, { 1, 8 }, { 2, 17 }, { 3, 25 }, { 25, 216 }, { 10000, 86400 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.task);
        pair({ "A" }, { "a" });
        store(table.QDX, c.task);
        EXPECT_EQ(fromTDateTime(lessonTime), kStart.addSecs(c.seconds));
        ASSERT_TRUE(table.QDX.locate(QStringLiteral("Lesson"), { QVariant(lessonTime) }));
        EXPECT_EQ(table.QDXLesson.asDateTime(), lessonTime);
    }
    EXPECT_EQ(table.QDX.recordCount(), 6);
    EXPECT_TRUE(ui.log.isEmpty());
}

TEST_F(LessonRecordWriterTest, NewRecordHoldsEveryFieldInItsForm)
{
    pair({ "Aufgabe", "[pic]" }, {});
    store(table.QDX, 3);
    ASSERT_EQ(table.QDX.recordCount(), 1);
    table.QDX.first();
    const TDateTime now = toTDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2)));
    EXPECT_EQ(table.QDXClausur.asDateTime(), 0.0);
    EXPECT_FALSE(table.QDXClausur.isNull());
    EXPECT_EQ(fromTDateTime(table.QDXLesson.asDateTime()), QDateTime(QDate(2024, 3, 5), QTime(10, 15, 55)));
    EXPECT_EQ(table.QDXIndent.asString(), QStringLiteral("L"));
    EXPECT_EQ(table.QDXPosition.asInteger(), 0);
    EXPECT_EQ(table.QDXAutornew.asString(), QStringLiteral("Anna"));
    EXPECT_EQ(table.QDXAutorupd.asString(), QStringLiteral("Anna"));
    EXPECT_EQ(table.QDXDatetimenew.asDateTime(), now);
    EXPECT_EQ(table.QDXDatetimeupd.asDateTime(), now);
    for (DataField* zero :
        { &table.QDXDatefirstused, &table.QDXDatelastused, &table.QDXClausurfirst, &table.QDXClausurlast }) {
        EXPECT_FALSE(zero->isNull()) << zero->fieldName().toStdString();
        EXPECT_EQ(zero->asDateTime(), 0.0);
    }
    EXPECT_EQ(table.QDXSubject.asString(), QString());
    EXPECT_EQ(table.QDXDesc1.asString(), QStringLiteral("Mathe"));
    EXPECT_EQ(table.QDXDesc2.asString(), QString());
    EXPECT_EQ(table.QDXDesc3.asString(), QString());
    EXPECT_TRUE(table.QDXDesc4.isNull());
    EXPECT_TRUE(table.QDXDesc5.isNull());
    for (DataField* zero :
        { &table.QDXInt1, &table.QDXInt2, &table.QDXInt3, &table.QDXInt4, &table.QDXInt5 }) {
        EXPECT_FALSE(zero->isNull()) << zero->fieldName().toStdString();
        EXPECT_EQ(zero->asInteger(), 0);
    }
    EXPECT_EQ(decodedBody(table.QDXBody1.asBytes()), QStringLiteral("Aufgabe|[pic]"));
    // The solution editor was not changed: no body.
    EXPECT_TRUE(table.QDXBody2.isNull());
    // The writer leaves the flags to the export run.
    EXPECT_TRUE(REL.modified());
}

TEST_F(LessonRecordWriterTest, RepeatedTaskNumberUpdatesTheOneRecord)
{
    pair({ "erste Aufgabe" }, { "erste L\u00f6sung" });
    store(table.QDX, 7, QStringLiteral("Anna"), QStringLiteral("Mathe"));
    table.QDX.first();
    const QByteArray firstSolution = table.QDXBody2.asBytes();
    const TDateTime created = table.QDXDatetimenew.asDateTime();

    clock.time = clock.time.addSecs(65);
    pair({ "zweite Aufgabe" }, {});
    store(table.QDX, 7, QStringLiteral("Bert"), QStringLiteral("Physik"));

    ASSERT_EQ(table.QDX.recordCount(), 1);
    EXPECT_TRUE(ui.log.isEmpty());
    table.QDX.first();
    EXPECT_EQ(table.QDXAutornew.asString(), QStringLiteral("Anna"));
    EXPECT_EQ(table.QDXDatetimenew.asDateTime(), created);
    EXPECT_EQ(table.QDXAutorupd.asString(), QStringLiteral("Bert"));
    EXPECT_EQ(
        fromTDateTime(table.QDXDatetimeupd.asDateTime()), QDateTime(QDate(2024, 3, 5), QTime(10, 18, 7)));
    EXPECT_EQ(table.QDXDesc1.asString(), QStringLiteral("Physik"));
    EXPECT_EQ(decodedBody(table.QDXBody1.asBytes()), QStringLiteral("zweite Aufgabe"));
    EXPECT_EQ(table.QDXBody2.asBytes(), firstSolution);
}

TEST_F(LessonRecordWriterTest, NowFollowsTheClockAndTheFormatsOfEachStore)
{
    struct Case {
        QTime clock;
        QString timeFormat;
        QTime stored;
    };
    // The same second twice, then a format without seconds, then a later time again.
    const Case cases[] = { { QTime(10, 17, 2, 100), QStringLiteral("HH:mm:ss"), QTime(10, 17, 2) },
        { QTime(10, 17, 2, 900), QStringLiteral("HH:mm:ss"), QTime(10, 17, 2) },
        { QTime(10, 17, 2, 900), QStringLiteral("HH:mm"), QTime(10, 17) },
        { QTime(10, 17, 3), QStringLiteral("HH:mm:ss"), QTime(10, 17, 3) } };
    int task = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeFormat.toStdString() + " " + c.clock.toString().toStdString());
        clock.time = QDateTime(QDate(2024, 3, 5), c.clock);
        formats.longTime = c.timeFormat;
        pair({ "A" }, {});
        store(table.QDX, task++);
        EXPECT_EQ(fromTDateTime(table.QDXDatetimenew.asDateTime()), QDateTime(QDate(2024, 3, 5), c.stored));
    }
}

TEST_F(LessonRecordWriterTest, TextsAreCutAtTheirFieldSize)
{
    pair({ "A" }, {});
    store(table.QDX, 1, QString(30, QLatin1Char('u')), QString(40, QLatin1Char('s')));
    table.QDX.first();
    EXPECT_EQ(table.QDXAutornew.asString(), QString(25, QLatin1Char('u')));
    EXPECT_EQ(table.QDXAutorupd.asString(), QString(25, QLatin1Char('u')));
    EXPECT_EQ(table.QDXDesc1.asString(), QString(30, QLatin1Char('s')));
}

TEST_F(LessonRecordWriterTest, BodyDropsStylesNoItemUses)
{
    TextStyle unused;
    unused.fontName = QStringLiteral("Courier New");
    RSL.textStyles.append(unused);
    TextStyle used;
    used.fontName = QStringLiteral("Symbol");
    RSL.textStyles.append(used);
    REL.clear();
    testdoc::load(REL, testdoc::paragraphs({ "x" }, 2));
    REL.setModified(true);
    store(table.QDX, 1);
    // Style 0 always stays, for typing.
    ASSERT_EQ(RSL.textStyles.size(), 2);
    EXPECT_EQ(RSL.textStyles.at(1).fontName, QStringLiteral("Symbol"));
    EXPECT_EQ(REL.itemStyle(0), 1);
}

// A table whose Desc1 holds numbers: a subject that is no number makes the assignment fail in
// the middle of the record.
class FailingLessonRecordWriterTest : public LessonRecordWriterTest {
protected:
    void SetUp() override
    {
        LessonRecordWriterTest::SetUp();
        TableDefinition definition = LessonTable::builtInDefinition();
        FieldDef& desc1 = definition.fields[definition.indexOf(QStringLiteral("Desc1"))];
        desc1.type = DatapacketFormat::kTypeInteger;
        desc1.properties.clear();
        numbers.createDataSet(definition);
        numbers.setLogChanges(false);
    }

    ClientDataSet numbers;
};

TEST_F(FailingLessonRecordWriterTest, FailedInsertIsCancelled)
{
    pair({ "A" }, { "a" });
    store(numbers, 1, QStringLiteral("Anna"), QStringLiteral("Mathe"));
    EXPECT_EQ(ui.messages(), QStringList { QStringLiteral("Can not Insert Lesson") });
    EXPECT_EQ(numbers.state(), ClientDataSet::State::Browse);
    EXPECT_EQ(numbers.recordCount(), 0);

    store(numbers, 2, QStringLiteral("Anna"), QStringLiteral("12"));
    EXPECT_EQ(numbers.recordCount(), 1);
    EXPECT_EQ(numbers.saveToBytes(ClientDataSet::Format::Xml).count("<ROW "), 1);
}

TEST_F(FailingLessonRecordWriterTest, FailedUpdateIsCancelled)
{
    pair({ "A" }, { "a" });
    store(numbers, 1, QStringLiteral("Anna"), QStringLiteral("12"));
    pair({ "B" }, { "b" });
    store(numbers, 1, QStringLiteral("Bert"), QStringLiteral("Physik"));
    EXPECT_EQ(ui.messages(), QStringList { QStringLiteral("Can not Update Lesson") });
    EXPECT_EQ(numbers.state(), ClientDataSet::State::Browse);
    ASSERT_EQ(numbers.recordCount(), 1);
    numbers.first();
    EXPECT_EQ(numbers.fieldByName(QStringLiteral("Autorupd")).asString(), QStringLiteral("Anna"));
    EXPECT_EQ(decodedBody(numbers.fieldByName(QStringLiteral("Body1")).asBytes()), QStringLiteral("A"));
}

TEST_F(LessonRecordWriterTest, ClosedTableErrorPassesOn)
{
    table.QDX.close();
    pair({ "A" }, {});
    try {
        store(table.QDX, 1);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(
            error.message(), QStringLiteral("Operation bei geschlossener Datenmenge nicht ausf\u00fchrbar"));
    }
    EXPECT_TRUE(ui.log.isEmpty());
}

} // namespace
