/*
 * Checks how LessonRecordWriter turns a pair of editors into one record: the time stamp used as
 * key, the choice between insertion and update, the fields each of them sets, and what remains
 * after a failure. The fixture supplies a table, a settable clock, formats and two editors; a test
 * loads the editors with pair, calls store and reads the record back. The flow depends on the
 * modified flags, because only a modified editor gives a body. A second fixture makes an
 * assignment fail halfway through a record, and the last test runs the guarded assignment without
 * a table.
 */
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
#include <QVariant>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

class FixedClock : public Clock {
public:
    QDateTime now() const override { return time; }
    QDateTime time;
};

// A whole second, so any fraction in a time stamp comes from the task number alone.
const QDateTime kStart(QDate(2024, 3, 5), QTime(10, 15, 30));

// The editor's document as it comes back from a body.
QString decodedBody(const QByteArray& body)
{
    // The style is new and belongs to this editor alone, so decoding a body does not touch the
    // styles of the editors under test.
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
    // The 700 ms are there to be lost: a stored "now" is expected as 10:17:02.
    void SetUp() override { clock.time = QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2, 700)); }

    // Fills the editors as the splitter would: an empty list leaves the editor empty and unmodified.
    void pair(const QStringList& task, const QStringList& solution)
    {
        REL.clear();
        RER.clear();
        if (!task.isEmpty()) {
            testdoc::load(REL, task);
            // Set by hand because StoreEditorDocument goes by this flag alone and returns at once
            // when it is false.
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
        // A new writer for each store: whether the text can be skipped is settled in the
        // constructor, so a writer kept across a change of formats would go on with the old
        // answer.
        LessonRecordWriter writer(dataSet, ui, formats, clock);
        writer.StoreLesson(toTDateTime(kStart), taskNumber, user, subject, REL, RER);
        // Copied out because the writer ends with this function.
        lessonTime = writer.LessonTime;
    }

    LessonTable table;
    ScriptedUi ui;
    DateTimeFormats formats { QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss") };
    FixedClock clock;
    RVStyle RSL, RSR;
    // Declared after the styles they are built on, so the styles outlive them.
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
        // Looks the record up by the very double the writer reports, which is how a repeated task
        // number finds its record again.
        ASSERT_TRUE(table.QDX.locate(QStringLiteral("Lesson"), { QVariant(lessonTime) }));
        EXPECT_EQ(table.QDXLesson.asDateTime(), lessonTime);
    }
    // Six task numbers give six different keys, so no store has updated the record of another.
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
    // Clausur is part of the key that StoreLesson looks for, so the zero has to be really stored
    // and not just be what an unset field reads as.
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
    // The insertion does not assign Desc4 and Desc5, so they stay null, unlike Desc2 and Desc3,
    // which it sets to an empty text.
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
    // Taken before the second store, because the single record is updated in place.
    const QByteArray firstSolution = table.QDXBody2.asBytes();
    const TDateTime created = table.QDXDatetimenew.asDateTime();

    // 10:17:02.700 plus 65 seconds is 10:18:07.700, stored as 10:18:07.
    clock.time = clock.time.addSecs(65);
    // The empty list leaves the solution editor unmodified, so the update must keep the old Body2
    // rather than empty it.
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
        // Each case needs its own task number: a repeated one would lead to an update, which
        // leaves Datetimenew as it was.
        store(table.QDX, task++);
        EXPECT_EQ(fromTDateTime(table.QDXDatetimenew.asDateTime()), QDateTime(QDate(2024, 3, 5), c.stored));
    }
}

TEST_F(LessonRecordWriterTest, TextsAreCutAtTheirFieldSize)
{
    pair({ "A" }, {});
    // The writer hands both texts over whole and the cut happens in the fields: 30 characters
    // become 25 in the user fields, 40 become 30 in Desc1. The excess is no error.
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
    // The paragraph uses style 2, the one appended last; style 1 is used by nothing.
    testdoc::load(REL, testdoc::paragraphs({ "x" }, 2));
    REL.setModified(true);
    store(table.QDX, 1);
    // Style 0 always stays, for typing.
    ASSERT_EQ(RSL.textStyles.size(), 2);
    EXPECT_EQ(RSL.textStyles.at(1).fontName, QStringLiteral("Symbol"));
    // With style 1 deleted, "Symbol" moves from index 2 to 1, and the item has to be renumbered
    // with it or it would point past the end of the list.
    EXPECT_EQ(REL.itemStyle(0), 1);
}

// A table whose Desc1 holds numbers: a subject that is no number makes the assignment fail in
// the middle of the record.
class FailingLessonRecordWriterTest : public LessonRecordWriterTest {
protected:
    void SetUp() override
    {
        // Sets the clock, which the stores into the numbers table read as well.
        LessonRecordWriterTest::SetUp();
        TableDefinition definition = LessonTable::builtInDefinition();
        // A reference into the definition, so the change of type is in place before createDataSet
        // reads it.
        FieldDef& desc1 = definition.fields[definition.indexOf(QStringLiteral("Desc1"))];
        desc1.type = DatapacketFormat::kTypeInteger;
        desc1.properties.clear();
        numbers.createDataSet(definition);
        numbers.setLogChanges(false);
    }

    ClientDataSet numbers;
};

TEST_F(FailingLessonRecordWriterTest, FailuresShowTheirMessageAndCancelOrPassOn)
{
    struct Store {
        int task;
        const char* user;
        const char* subject; // "12" fits the numbers table's Desc1, "Physik" does not
    };
    const struct {
        const char* name;
        bool closed;
        std::vector<Store> stores;
        // One entry for each store that returned. A store that throws adds none, which is why the
        // closed table expects an empty list.
        std::vector<bool> stored;
        QStringList messages;
        QString error; // passed on by the last store
        int records;
        const char* autorupd; // of the one record left, if any
        const char* body1;
    } cases[] = {
        { "insertion fails", false, { { 1, "Anna", "Physik" } }, { false }, { QStringLiteral("Can not Insert Lesson") },
            QString(), 0, nullptr, nullptr },
        // What the failed insertion began is gone: the next store posts its own record only.
        { "insertion fails, the next succeeds", false, { { 1, "Anna", "Physik" }, { 2, "Anna", "12" } }, { false, true },
            { QStringLiteral("Can not Insert Lesson") }, QString(), 1, "Anna", "B" },
        { "update fails", false, { { 1, "Anna", "12" }, { 1, "Bert", "Physik" } }, { true, false },
            { QStringLiteral("Can not Update Lesson") }, QString(), 1, "Anna", "A" },
        { "closed table", true, { { 1, "Anna", "12" } }, {}, {},
            QStringLiteral("Operation bei geschlossener Datenmenge nicht ausf\u00fchrbar"), 0, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework calls SetUp once for the whole test; calling it again gives each case an
        // open numbers table without records.
        SetUp();
        ui.log.clear();
        if (c.closed)
            numbers.close();
        std::vector<bool> stored;
        QString error;
        for (const Store& s : c.stores) {
            // The first store of a case writes "A" and a later one "B", so Body1 tells which store
            // the surviving record comes from. In "update fails" the user "Bert" is already
            // assigned when Desc1 refuses "Physik"; finding "Anna" and "A" afterwards shows that
            // the cancel took the whole edit back.
            pair({ stored.empty() ? "A" : "B" }, { "a" });
            LessonRecordWriter writer(numbers, ui, formats, clock);
            try {
                stored.push_back(writer.StoreLesson(toTDateTime(kStart), s.task, QString::fromUtf8(s.user),
                    QString::fromUtf8(s.subject), REL, RER));
            } catch (const PlatformError& e) {
                // Reached only for the closed table: the locate comes before the try blocks of the
                // insertion and the update, so its error passes on without a message.
                error = e.message();
            }
        }
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ui.messages(), c.messages);
        if (c.closed)
            continue;
        // Browse means that no insertion or edit is pending, so a later post has nothing
        // half-filled to complete.
        EXPECT_EQ(numbers.state(), ClientDataSet::State::Browse);
        ASSERT_EQ(numbers.recordCount(), c.records);
        // Counts the rows in the saved packet too, so a cancelled record cannot linger in the
        // export unseen by recordCount.
        EXPECT_EQ(numbers.saveToBytes(ClientDataSet::Format::Xml).count("<ROW "), c.records);
        if (c.records == 1) {
            numbers.first();
            EXPECT_EQ(numbers.fieldByName(QStringLiteral("Autorupd")).asString(), QString::fromUtf8(c.autorupd));
            EXPECT_EQ(decodedBody(numbers.fieldByName(QStringLiteral("Body1")).asBytes()), QString::fromUtf8(c.body1));
        }
    }
}

TEST_F(LessonRecordWriterTest, AnUpdateLeavesTheOtherFieldsAlone)
{
    // Chooses the setter by the kind of the field, so one list can hold numbers, date-times and
    // texts; read mirrors it with the getters.
    const auto assign = [](DataField& field, const QVariant& value) {
        if (field.kind() == FieldKind::Integer)
            field.setAsInteger(value.toInt());
        else if (field.kind() == FieldKind::DateTime)
            field.setAsDateTime(value.toDouble());
        else
            field.setAsString(value.toString());
    };
    const auto read = [](const DataField& field) {
        if (field.kind() == FieldKind::Integer)
            return QVariant(field.asInteger());
        if (field.kind() == FieldKind::DateTime)
            return QVariant(field.asDateTime());
        return QVariant(field.asString());
    };
    // Values the writer never gives, put in by hand: the update keeps the first list and sets
    // the second anew.
    const std::vector<std::pair<DataField*, QVariant>> kept = { { &table.QDXPosition, 11 },
        { &table.QDXAutornew, QStringLiteral("Chris") }, { &table.QDXDatetimenew, 45000.25 },
        { &table.QDXDatefirstused, 45001.0 }, { &table.QDXDatelastused, 45002.0 }, { &table.QDXClausurfirst, 45003.0 },
        { &table.QDXClausurlast, 45004.0 }, { &table.QDXSubject, QStringLiteral("Thema") },
        { &table.QDXDesc4, QStringLiteral("vier") }, { &table.QDXDesc5, QStringLiteral("f\u00fcnf") },
        { &table.QDXInt3, 3 }, { &table.QDXInt4, 4 }, { &table.QDXInt5, 5 } };
    const std::vector<std::pair<DataField*, QVariant>> setAnew = { { &table.QDXDesc2, QString() },
        { &table.QDXDesc3, QString() }, { &table.QDXInt1, 0 }, { &table.QDXInt2, 0 } };

    pair({ "erste Aufgabe" }, { "erste L\u00f6sung" });
    store(table.QDX, 3);
    table.QDX.first();
    // Edits the stored record directly, past the writer, and leaves its key fields alone so that
    // the next store still finds it.
    table.QDX.edit();
    for (const auto& [field, value] : kept)
        assign(*field, value);
    // Values other than 0 and the empty text, because the first store has already put those in and
    // an update that skipped these fields would go unnoticed.
    for (const auto& [field, value] : setAnew)
        assign(*field, field->kind() == FieldKind::Integer ? QVariant(9) : QVariant(QStringLiteral("alt")));
    table.QDX.post();
    table.QDX.first();
    const QByteArray solution = table.QDXBody2.asBytes();

    pair({ "zweite Aufgabe" }, {});
    store(table.QDX, 3, QStringLiteral("Bert"), QStringLiteral("Physik"));
    ASSERT_EQ(table.QDX.recordCount(), 1);
    table.QDX.first();
    EXPECT_EQ(table.QDXAutorupd.asString(), QStringLiteral("Bert"));
    EXPECT_EQ(table.QDXDesc1.asString(), QStringLiteral("Physik"));
    EXPECT_EQ(decodedBody(table.QDXBody1.asBytes()), QStringLiteral("zweite Aufgabe"));
    for (const auto& [field, value] : setAnew)
        EXPECT_EQ(read(*field), value) << field->fieldName().toStdString();
    // The pointers name fields of the table, not of a record, so they read whatever record is
    // current; the call of first above makes it the updated one.
    for (const auto& [field, value] : kept)
        EXPECT_EQ(read(*field), value) << field->fieldName().toStdString();
    EXPECT_EQ(table.QDXBody2.asBytes(), solution);
}

TEST_F(LessonRecordWriterTest, AnUnchangedEditorKeepsItsUnusedStyles)
{
    TextStyle unused;
    unused.fontName = QStringLiteral("Courier New");
    RSL.textStyles.append(unused);
    RSR.textStyles.append(unused);
    REL.clear();
    RER.clear();
    testdoc::load(REL, { "x" });
    testdoc::load(RER, { "y" });
    // Cleared after the loading, so the flags are known to be false whatever loading does to them.
    REL.setModified(false);
    RER.setModified(false);
    // Serves for both lists, as both styles start alike and get the same one addition.
    const qsizetype before = RSL.textStyles.size();
    // Without the modified flag StoreEditorDocument returns before it deletes styles, so neither
    // the style lists nor the body fields change.
    store(table.QDX, 1);
    EXPECT_EQ(RSL.textStyles.size(), before);
    EXPECT_EQ(RSR.textStyles.size(), before);
    table.QDX.first();
    EXPECT_TRUE(table.QDXBody1.isNull());
    EXPECT_TRUE(table.QDXBody2.isNull());
}

TEST(LessonRecordWriterGuard, TheGuardedAssignmentGetsOneSecondAttempt)
{
    const struct {
        int failures; // of the assignment before it succeeds
        int calls;
        bool passesOn;
    } cases[] = { { 0, 1, false }, { 1, 2, false }, { 2, 2, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        int calls = 0;
        const auto assign = [&] {
            // Counts before it compares, so calls that throw are counted as well.
            if (++calls <= c.failures)
                throw PlatformError(QStringLiteral("belegt"));
        };
        bool passedOn = false;
        try {
            LessonRecordWriter::assignGuarded(assign);
        } catch (const PlatformError&) {
            passedOn = true;
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(passedOn, c.passesOn);
    }
}

} // namespace
