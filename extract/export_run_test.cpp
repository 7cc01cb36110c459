/*
 * Tests the export command with the real splitter, record writer and lesson table, while the
 * export file is only counted. The fixture's click() builds a new ExportRun for each command but
 * keeps the state, the table and the editors, so two clicks in one test behave like two commands
 * in a row. ScriptedUi answers the questions and logs cursor changes, focus, beeps and messages in
 * order; the tests read that log together with the record count and the outcome.
 */
#include "extract/export_run.h"

#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "store/lesson_record_writer.h"
#include "store/lesson_table.h"
#include "store/test_document.h"

#include <QScopeGuard>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2)); }
};

const QString kNoSolution2 = QStringLiteral("message: Hinweis: Keine L\u00f6sung zur Aufgabe 2");
const QString kOrderMessage = QStringLiteral("message: Fehler: Die Reihenfolge von Aufgabe und L\u00f6sung "
                                             "ist falsch \rBitte pr\u00fcfen und neu starten.");

// Must match the text built in closePass letter for letter, including the \r breaks, because the
// log is compared as whole strings.
QString question(int count)
{
    return QStringLiteral("confirm: ") + QString::number(count)
        + QStringLiteral(
            " Aufgaben und L\u00f6sungen bearbeitet.\rM\u00f6chten Sie jetzt die Exportdatei f\u00fcr den\r"
            "Import in Lehrpult(XML) erstellen?");
}

// Capital letters are the task texts and small letters the solutions; three passes use up the
// list.
const QStringList kThreePairs = { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", "B", "l\u00f6sung=2",
    "b", "aufgabe=3", "C", "l\u00f6sung=3", "c" };

// Holds all that outlives a single command. The counters stores and exportFiles are not reset by
// click(), so they add up over the clicks of a test.
class ExportRunTest : public ::testing::Test {
protected:
    ExportRunTest()
    {
        // The log names a focused widget by its object name, as in "focus: EUser".
        EUser.setObjectName(QStringLiteral("EUser"));
        EFach.setObjectName(QStringLiteral("EFach"));
    }

    // Runs one command with the given user and subject. An error of the command passes through to
    // the test.
    void click(const QString& user = QStringLiteral("Anna"), const QString& subject = QStringLiteral("Mathe"))
    {
        ExportRunComponents components {
            .RE = RE,
            .REL = REL,
            .RER = RER,
            .setPanel1Caption = [this](const QString& text) { caption = text; },
            .userText = user,
            .EUser = &EUser,
            .subjectText = subject,
            .EFach = &EFach,
            .QDX = table.QDX,
            .ui = ui,
            .storeLesson =
                [this, user, subject]() {
                    // Counted before the failures below, so a store that throws counts too.
                    ++stores;
                    if (failingStores || (failAtTask >= 0 && state.TaskNumber == failAtTask))
                        throw PlatformError(QStringLiteral("kaputt"));
                    // Turns a loop that never ends into a failing test instead of a hanging one.
                    if (stores > 50)
                        throw PlatformError(QStringLiteral("endless run"));
                    return writer.StoreLesson(toTDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30))),
                        state.TaskNumber, user, subject, REL, RER);
                },
            .writeExportFile = [this]() { ++exportFiles; return true; },
        };
        ExportRun run(std::move(components), state);
        // run is gone when click() returns or throws; the guard copies its outcome in both cases,
        // so tests can check it after EXPECT_THROW.
        const auto keep = qScopeGuard([&] { outcome = run.outcome(); });
        run.ExportBtnClick();
    }

    // Records of an earlier run.
    void fillTable(int records)
    {
        // Goes straight to the writer and not through the lambda in click(), so stores and
        // failingStores play no part. The numbers from 100 on give keys that differ from those of
        // the test documents: a record that was not emptied would show up in the count.
        testdoc::load(REL, { "alt" });
        REL.setModified(true);
        for (int i = 0; i < records; ++i)
            writer.StoreLesson(0.0, 100 + i, QStringLiteral("X"), QStringLiteral("Y"), REL, RER);
        REL.clear();
    }

    // The order of the members matters: the editors are built on the styles, and writer further
    // down on table, ui, formats and clock, so each must be declared after what it uses.
    RVStyle RS, RSL, RSR;
    RichViewEditor RE { RS }, REL { RSL }, RER { RSR };
    QWidget EUser, EFach;
    LessonTable table;
    ScriptedUi ui;
    DateTimeFormats formats { QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss") };
    FixedClock clock;
    LessonRecordWriter writer { table.QDX, ui, formats, clock };
    SplitterState state;
    QString caption;
    int stores = 0;
    bool failingStores = false;
    // At -1 no task is picked, as the lambda looks at the number only from 0 up.
    int failAtTask = -1; // the store of this task throws
    ExportOutcome outcome;
    int exportFiles = 0;
};

// The whole log is compared, so a refused command may not even set the busy cursor. The first case
// lacks everything but reports only the two items; the second lacks user and subject and reports
// only the user.
TEST_F(ExportRunTest, ChecksComeFirstWithTheirFocusAndMessage)
{
    struct Case {
        QStringList items;
        const char* user;
        const char* subject;
        QStringList log;
    };
    const Case cases[] = {
        { { "aufgabe=1", "A" }, "", "", { "message: Zuerst Texte erzeugen" } },
        { { "aufgabe=1", "A", "l\u00f6sung=1" }, "", "",
            { "focus: EUser", "message: Bitte Benutzername angeben" } },
        { { "aufgabe=1", "A", "l\u00f6sung=1" }, "", "Mathe",
            { "focus: EUser", "message: Bitte Benutzername angeben" } },
        { { "aufgabe=1", "A", "l\u00f6sung=1" }, "Anna", "",
            { "focus: EFach", "message: Bitte Fach angeben" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.join(QLatin1Char('/')).toStdString());
        testdoc::load(RE, c.items);
        ui.log.clear();
        click(QString::fromUtf8(c.user), QString::fromUtf8(c.subject));
        EXPECT_EQ(ui.log, c.log);
        EXPECT_EQ(stores, 0);
    }

    // Only emptiness is tested: a subject of spaces passes.
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1" });
    // These three items are just enough for the item check, so the one store proves that a pass
    // was made.
    ui.log.clear();
    click(QStringLiteral("Anna"), QStringLiteral("  "));
    EXPECT_EQ(stores, 1);
}

// Follows a full run: three passes, one question, one export file.
TEST_F(ExportRunTest, ThreePairsEndWithBeepAndQuestion)
{
    testdoc::load(RE, kThreePairs);
    ui.confirmAnswers = { true };
    click();
    EXPECT_EQ(table.QDX.recordCount(), 3);
    EXPECT_EQ(exportFiles, 1);
    // The first "busy" and the last "default" come from the BusyCursor around the run, each
    // "busy", "default" pair between them from one pass. The extra "default" before the beep is
    // closePass showing the normal cursor for the question.
    const QStringList expected = { "busy", "busy", "default", "busy", "default", "busy", "default", "default",
        "beep", question(3), "default" };
    EXPECT_EQ(ui.log, expected);
    EXPECT_FALSE(REL.modified());
    EXPECT_FALSE(RER.modified());
    EXPECT_EQ(state.TaskStart, 0);
}

// Task 2 is followed by the marker of solution 3, so the second pass stops. The run is over, a
// task number was found and pair 1 is stored, which is what closePass needs to ask, here with a
// count of 1.
TEST_F(ExportRunTest, MissingSolutionAfterStoredPairsStillAsks)
{
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", "B", "l\u00f6sung=3", "b" });
    ui.confirmAnswers = { true };
    click();
    EXPECT_EQ(table.QDX.recordCount(), 1);
    EXPECT_EQ(exportFiles, 1);
    // The second pass stores nothing and still logs "busy", "default", so that pair comes from the
    // splitter; its message follows once the cursor is back.
    const QStringList expected = { "busy", "busy", "default", "busy", "default", kNoSolution2, "default",
        "beep", question(1), "default" };
    EXPECT_EQ(ui.log, expected);
}

// Both documents have at least three items and so pass the check before the first pass.
TEST_F(ExportRunTest, RunsThatStopBeforeStoringAskNothing)
{
    struct Case {
        const char* name;
        QStringList items;
        QString message;
    };
    const Case cases[] = {
        { "MissingSolutionInTheFirstPass", { "aufgabe=2", "B", "l\u00f6sung=3", "b" }, kNoSolution2 },
        { "NoTaskMarker", { "Titel", "Text", "l\u00f6sung=1" }, kOrderMessage },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With two old records in the table, closePass would have something to ask about if the
        // first pass did not empty it.
        fillTable(2);
        testdoc::load(RE, c.items);
        ui.log.clear();
        click();
        // The first pass emptied what an earlier run left.
        EXPECT_EQ(table.QDX.recordCount(), 0);
        EXPECT_TRUE(ui.log.contains(c.message));
        EXPECT_FALSE(ui.log.contains(QStringLiteral("beep")));
        EXPECT_EQ(ui.log.filter(QStringLiteral("confirm:")).size(), 0);
        EXPECT_EQ(exportFiles, 0);
        EXPECT_FALSE(ui.busy());
    }
}

// The two answers are used up one per click: no for the first run, yes for the second.
TEST_F(ExportRunTest, AnswerNoKeepsTheTableForTheNextRunToEmpty)
{
    testdoc::load(RE, kThreePairs);
    ui.confirmAnswers = { false, true };
    click();
    EXPECT_EQ(exportFiles, 0);
    EXPECT_EQ(table.QDX.recordCount(), 3);
    EXPECT_FALSE(outcome.fileWritten);

    // Other task numbers make other keys: only the emptying leaves just the second run's two.
    testdoc::load(RE, { "aufgabe=4", "D", "l\u00f6sung=4", "d", "aufgabe=5", "E", "l\u00f6sung=5", "e" });
    ui.log.clear();
    click();
    EXPECT_EQ(table.QDX.recordCount(), 2);
    EXPECT_TRUE(ui.log.contains(question(2)));
    EXPECT_EQ(exportFiles, 1);
    EXPECT_TRUE(outcome.fileWritten);
}

// One record is stored and the run is over, but foundNoTask() holds, and that alone keeps
// closePass from asking. For the same reason stoppedAtTask stays empty although the run was
// stopped.
TEST_F(ExportRunTest, OrderErrorAfterStoredPairsAsksNothing)
{
    // The stray solution marker closes the first solution; the next call finds no task.
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a", "l\u00f6sung=1", "x" });
    ui.confirmAnswers = { true };
    click();
    EXPECT_EQ(table.QDX.recordCount(), 1);
    EXPECT_TRUE(ui.log.contains(kOrderMessage));
    EXPECT_EQ(ui.log.filter(QStringLiteral("confirm:")).size(), 0);
    EXPECT_FALSE(ui.log.contains(QStringLiteral("beep")));
    EXPECT_EQ(exportFiles, 0);
    EXPECT_EQ(outcome.end, ExportOutcome::End::Stopped);
    EXPECT_TRUE(outcome.stoppedAtTask.isEmpty());
}

// ExportRun does not clear StopRun itself; it relies on SplitNextPair to do so before the flag is
// tested. Otherwise the first pass would store nothing and end the loop.
TEST_F(ExportRunTest, AStopLeftFromAnEarlierRunDoesNotStopTheNext)
{
    state.StopRun = true;
    testdoc::load(RE, kThreePairs);
    ui.confirmAnswers = { true };
    click();
    EXPECT_EQ(table.QDX.recordCount(), 3);
    EXPECT_EQ(outcome.end, ExportOutcome::End::Complete);
}

// The store of pair 2 throws when the splitter has already reached the end. closePass runs in the
// catch block, asks about the one stored record and has the file written; then the error goes on
// to the caller. A run can therefore be Failed with fileWritten true.
TEST_F(ExportRunTest, AnErrorInTheLastPassStillAsksWhenPairsWereStored)
{
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", "B", "l\u00f6sung=2", "b" });
    failAtTask = 2;
    ui.confirmAnswers = { true };
    EXPECT_THROW(click(), PlatformError);
    // The end of the document was reached, one record is stored and a task number was found.
    EXPECT_TRUE(ui.log.contains(question(1)));
    EXPECT_EQ(exportFiles, 1);
    EXPECT_FALSE(ui.busy());
    EXPECT_EQ(outcome.end, ExportOutcome::End::Failed);
    EXPECT_EQ(outcome.stoppedAtTask, QStringLiteral("2"));
    EXPECT_TRUE(outcome.fileWritten);
}

// "aufgabe=x" has no digits, so the conversion of an empty number text fails in the second pass.
// TaskStart is not back at 0 then: closePass asks nothing, and the next click neither empties the
// table nor starts over.
TEST_F(ExportRunTest, ErrorEndsTheRunAndTheNextCommandResumes)
{
    testdoc::load(RE,
        { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=x", "B", "aufgabe=2", "C", "l\u00f6sung=2", "c" });
    // A try block instead of EXPECT_THROW, because the text of the error is checked as well.
    try {
        click();
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("'' ist kein g\u00fcltiger Integerwert"));
    }
    EXPECT_FALSE(ui.busy());
    EXPECT_EQ(table.QDX.recordCount(), 1);
    EXPECT_FALSE(REL.modified()); // the closing step of the pass ran
    EXPECT_EQ(caption, QStringLiteral("Aufgabe Nr. "));
    EXPECT_EQ(ui.log.filter(QStringLiteral("confirm:")).size(), 0);

    ui.log.clear();
    ui.confirmAnswers = { true };
    click();
    // Pair 1 from the first command and pair 2 from the second; with the table emptied in between
    // it would be 1.
    EXPECT_EQ(table.QDX.recordCount(), 2);
    EXPECT_TRUE(ui.log.contains(question(2)));
    EXPECT_EQ(exportFiles, 1);
}

// The only pass reaches the end of the document and its store throws, so closePass finds no
// records and takes the branch without a question.
TEST_F(ExportRunTest, ErrorOfTheRecordWriterStillRunsTheClosingStep)
{
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a" });
    fillTable(1);
    failingStores = true;
    ui.confirmAnswers = { false };
    EXPECT_THROW(click(), PlatformError);
    EXPECT_FALSE(REL.modified());
    EXPECT_FALSE(RER.modified());
    EXPECT_FALSE(ui.busy());
    // The table was emptied at the start and the store failed: nothing to ask.
    EXPECT_EQ(ui.log.filter(QStringLiteral("confirm:")).size(), 0);
}

// Checks the second branch of closePass: the run is over, nothing is stored, and only running =
// false keeps the loop from starting again at the first item.
TEST_F(ExportRunTest, EndWithoutAnyStoredRecordEndsTheRun)
{
    // Every store fails in the record writer (it shows its own message and stores nothing).
    table.QDX.close();
    // Without the Desc3 field StoreLesson fails and returns false instead of throwing, so the run
    // goes on to the next pair.
    TableDefinition definition = LessonTable::builtInDefinition();
    definition.fields.removeAt(definition.indexOf(QStringLiteral("Desc3")));
    ClientDataSet broken;
    broken.createDataSet(definition);
    LessonRecordWriter brokenWriter(broken, ui, formats, clock);
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", "B", "l\u00f6sung=2", "b" });
    // Built by hand, because click() is tied to the fixture's own table and writer.
    ExportRunComponents components {
        .RE = RE,
        .REL = REL,
        .RER = RER,
        .setPanel1Caption = [](const QString&) {},
        .userText = QStringLiteral("Anna"),
        .EUser = &EUser,
        .subjectText = QStringLiteral("Mathe"),
        .EFach = &EFach,
        .QDX = broken,
        .ui = ui,
        .storeLesson =
            [&]() {
                if (++stores > 50)
                    throw PlatformError(QStringLiteral("endless run"));
                return brokenWriter.StoreLesson(
                    0.0, state.TaskNumber, QStringLiteral("Anna"), QStringLiteral("Mathe"), REL, RER);
            },
        .writeExportFile = [this]() { ++exportFiles; return true; },
    };
    ExportRun(std::move(components), state).ExportBtnClick();
    // One attempt for each pair; a second round over the document would raise the count up to the
    // limit of 50.
    EXPECT_EQ(stores, 2);
    EXPECT_EQ(ui.messages(), QStringList({ "Can not Insert Lesson", "Can not Insert Lesson" }));
    EXPECT_FALSE(ui.log.contains(QStringLiteral("beep")));
    EXPECT_EQ(exportFiles, 0);
    EXPECT_EQ(state.TaskStart, 0);
}

// Wingdings becomes style 1 after the one style already there, and "J" uses it as item 3, the only
// item of the solution.
TEST_F(ExportRunTest, SymbolFontsAreProtectedBeforeTheFirstPass)
{
    TextStyle wingdings;
    wingdings.fontName = QStringLiteral("Wingdings");
    RS.textStyles.append(wingdings);
    RichDocument doc = testdoc::paragraphs({ "aufgabe=1", "A", "l\u00f6sung=1" });
    RichDocument symbol = testdoc::paragraphs({ "J" }, 1);
    doc.append(std::move(symbol.item(0)));
    testdoc::load(RE, doc);
    click();
    // Protection adds a style 2 and moves "J" from style 1 to it. The assertion comes first since
    // the checks below rely on these indexes.
    ASSERT_EQ(RS.textStyles.size(), 3);
    EXPECT_EQ(RE.itemStyle(3), 2);
    // The copy in the solution editor carries the protected style.
    ASSERT_EQ(RER.itemCount(), 1);
    EXPECT_TRUE(RSR.textStyles.at(RER.itemStyle(0)).protection & rvprDoNotAutoSwitch);
}

} // namespace
