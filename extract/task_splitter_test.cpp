/*
 * Runs SplitNextPair over small in-memory documents and compares what a call leaves behind: both
 * receiving editors, their modified flags, the caption, the state and the Ui's log. The table test
 * drives one splitter and one state through successive calls, so each expected call starts where
 * the one before left its positions. Separate tests cover values planted before a call, the order
 * of observer events, and the MarkerText functions on their own. Item numbers in the expectations
 * count RE's items from 0.
 */
#include "extract/task_splitter.h"

#include "extract/marker_text.h"
#include "extract/splitter_observer.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "store/test_document.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kOrderMessage = QStringLiteral("message: Fehler: Die Reihenfolge von Aufgabe und L\u00f6sung "
                                             "ist falsch \rBitte pr\u00fcfen und neu starten.");

// The Ui's lines of a call that ends normally or by an error.
const QStringList kQuiet = { QStringLiteral("busy"), QStringLiteral("default") };
// The order message comes while the busy cursor shows, before the closing steps.
const QStringList kOrder = { QStringLiteral("busy"), kOrderMessage, QStringLiteral("default") };
// The missing-solution message comes after the closing steps.
QStringList noSolution(const QString& number)
{
    // The number is the marker's own text, not the converted integer: "aufgabe=007" is reported as
    // 007 although TaskNumber is 7.
    return { QStringLiteral("busy"), QStringLiteral("default"),
        QStringLiteral("message: Hinweis: Keine L\u00f6sung zur Aufgabe ") + number };
}

// Fields a row leaves out are still checked, against these defaults: no message, no error, no
// stop, both positions 0. Only taskNumber can opt out. Rows whose call returns at the end of the
// document or stops the run therefore name no positions.
struct ExpectedCall {
    QString task = {}; // REL after the call (testdoc::dump); it is modified exactly when not empty
    QString solution = {}; // RER likewise
    // Carries over between calls: one that sets no caption must still show the last, as in the
    // second call of StraySolutionMarkerAfterTheLastSolution.
    QString caption = {}; // Form2's Panel1
    // Where the next task search begins: the marker that closed this task, which may be of either
    // kind. For "aufgabe=1", "A", "lösung=1" it is 2.
    int taskStart = 0;
    // The item after the marker that opened the solution, not the solution's end. With "lösung=1"
    // at item 4 it is 5, and the next search passes over that solution again before it meets
    // "lösung=2" at 6.
    int solutionStart = 0;
    bool stopRun = false;
    QStringList ui = kQuiet;
    QString error = {}; // message of the error the call throws, if any
    int taskNumber = -1; // checked when not -1
};

struct SplitCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    QStringList items;
    std::vector<ExpectedCall> calls;
};

// Long enough to show a copy that cuts the last item short. It must stand before kCases, which
// reads it while being initialized; such constants are built from top to bottom.
const QString kLong = QString(1200, QLatin1Char('x'));

// MarkerSpellings pins the case rule: only A to Z are folded, so "LÖSUNG=12" stays task text while
// "LöSUNG=12" opens the solution. In BlankItemsCountOnlyBetweenContent the task shrinks to items 4
// to 9: blanks at the edges drop out, those between content stay, and the two-space item 9 is
// itself content. A solution marker fits when it contains the task's digits as text, so
// "lösung=10" serves task 1 but "lösung=7" does not serve 007.
const std::vector<SplitCase> kCases = {
    { "EachTaskFollowedByItsSolution",
        { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", "B", "l\u00f6sung=2", "b" },
        { { .task = "A",
              .solution = "a",
              .caption = "Aufgabe Nr. 1",
              .taskStart = 2,
              .solutionStart = 3,
              .taskNumber = 1 },
            { .task = "B", .solution = "b", .caption = "Aufgabe Nr. 2", .taskNumber = 2 } } },
    { "AllTasksFirstThenAllSolutions",
        { "aufgabe=1", "A", "aufgabe=2", "B", "l\u00f6sung=1", "C", "l\u00f6sung=2", "D" },
        { { .task = "A", .solution = "C", .caption = "Aufgabe Nr. 1", .taskStart = 2, .solutionStart = 5 },
            { .task = "B", .solution = "D", .caption = "Aufgabe Nr. 2" } } },
    { "TextBeforeTheFirstTaskIsNeverCopied",
        { "Titel", "", "Einleitung", " ", "aufgabe=1", "A", "l\u00f6sung=1", "a" },
        { { .task = "A", .solution = "a", .caption = "Aufgabe Nr. 1" } } },
    { "MarkerSpellings",
        { "xaufgabe=12", "A", "  aufgabe=12", "1. aufgabe=12", "LÖSUNG=12", "Die L\u00f6SUNG=12 folgt", "B",
            "Aufgabe=3", "C", "AUFGABE=4", "D", "l\u00f6sung=3", "E", "L\u00f6sung=4", "F" },
        { { .task = "A|  aufgabe=12|1. aufgabe=12|LÖSUNG=12",
              .solution = "B",
              .caption = "Aufgabe Nr. 12",
              .taskStart = 5,
              .solutionStart = 6,
              .taskNumber = 12 },
            { .task = "C", .solution = "E", .caption = "Aufgabe Nr. 3", .taskStart = 9, .solutionStart = 12 },
            { .task = "D", .solution = "F", .caption = "Aufgabe Nr. 4" } } },
    { "LeadingZerosMustAppearInTheSolutionMarker", { "aufgabe=007", "A", "l\u00f6sung=7", "a" },
        { { .task = "A",
            .caption = "Aufgabe Nr. 007",
            .stopRun = true,
            .ui = noSolution("007"),
            .taskNumber = 7 } } },
    { "SolutionMarkerNeedsOnlyToContainTheNumber", { "aufgabe=1", "A", "l\u00f6sung=10", "a" },
        { { .task = "A", .solution = "a", .caption = "Aufgabe Nr. 1" } } },
    { "SolutionMarkerOfAnotherTaskStopsTheRun", { "aufgabe=12", "A", "l\u00f6sung=1", "a" },
        { { .task = "A", .caption = "Aufgabe Nr. 12", .stopRun = true, .ui = noSolution("12") } } },
    { "SolutionMarkerBeforeTheFirstTaskStopsTheRun",
        { "l\u00f6sung=0", "aufgabe=1", "A", "l\u00f6sung=1", "a" },
        { { .task = "A", .caption = "Aufgabe Nr. 1", .stopRun = true, .ui = noSolution("1") } } },
    { "SentinelNumberCountsAsNoTask", { "aufgabe=9876543", "A", "l\u00f6sung=9876543", "a" },
        // The task's range was closed (and copied) before the number was looked at.
        { { .task = "A", .stopRun = true, .ui = kOrder } } },
    { "NoTaskMarkerAtAll", { "Text", "l\u00f6sung=1", "a" }, { { .stopRun = true, .ui = kOrder } } },
    { "BlankItemsCountOnlyBetweenContent",
        { "aufgabe=1", "", "\tTab vorn", " ", "A", "", " ", "[tab]", "B", "  ", "\tX", "", "l\u00f6sung=1",
            "\t", "[pic]", "\t", "C", " " },
        { { .task = "A|| |[tab]|B|  ", .solution = "[pic]|\t|C", .caption = "Aufgabe Nr. 1" } } },
    { "EmptyRangesAreNotCopied", { "aufgabe=1", "aufgabe=2", "A", "l\u00f6sung=1", "", "l\u00f6sung=2", "B" },
        { { .caption = "Aufgabe Nr. 1", .taskStart = 1, .solutionStart = 4 },
            { .task = "A", .solution = "B", .caption = "Aufgabe Nr. 2" } } },
    { "DocumentEndingAtASolutionMarker", { "aufgabe=1", "A", "l\u00f6sung=1" },
        { { .task = "A", .caption = "Aufgabe Nr. 1" } } },
    { "DocumentEndingAtATaskMarker", { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", " " },
        { { .task = "A", .solution = "a", .caption = "Aufgabe Nr. 1", .taskStart = 2, .solutionStart = 3 },
            { .caption = "Aufgabe Nr. 2" } } },
    { "TasksWithoutAnySolutionMarker", { "aufgabe=1", "A", "aufgabe=2", "B", "aufgabe=3", "C" },
        { { .task = "A", .caption = "Aufgabe Nr. 1", .taskStart = 2 },
            { .task = "B", .caption = "Aufgabe Nr. 2", .taskStart = 4 },
            { .task = "C", .caption = "Aufgabe Nr. 3" } } },
    { "TaskMarkerHoldingASolutionMarkerOpensTheSolution",
        { "aufgabe=1", "A", "aufgabe=2 l\u00f6sung=1", "B" },
        { { .task = "A", .solution = "B", .caption = "Aufgabe Nr. 1" } } },
    { "StraySolutionMarkerAfterTheLastSolution", { "aufgabe=1", "A", "l\u00f6sung=1", "a", "l\u00f6sung=2" },
        { { .task = "A", .solution = "a", .caption = "Aufgabe Nr. 1", .taskStart = 2, .solutionStart = 3 },
            { .caption = "Aufgabe Nr. 1", .stopRun = true, .ui = kOrder } } },
    { "LongLastItemArrivesWhole", { "aufgabe=1", "A", kLong, "l\u00f6sung=1", kLong },
        { { .task = "A|" + kLong, .solution = kLong, .caption = "Aufgabe Nr. 1" } } },
    { "ConversionErrorThenTheNextCallResumes",
        { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=x", "B", "aufgabe=3", "C", "l\u00f6sung=3", "c" },
        { { .task = "A", .solution = "a", .caption = "Aufgabe Nr. 1", .taskStart = 2, .solutionStart = 3 },
            // The task ended at a marker: REL holds it, TaskStart points at that marker.
            { .task = "B",
                .caption = "Aufgabe Nr. ",
                .taskStart = 6,
                .solutionStart = 3,
                .error = QStringLiteral("'' ist kein g\u00fcltiger Integerwert") },
            { .task = "C", .solution = "c", .caption = "Aufgabe Nr. 3", .taskNumber = 3 } } },
    { "ConversionErrorOfATaskRunningToTheEnd",
        { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=99999999999", "B" },
        { { .task = "A", .solution = "a", .caption = "Aufgabe Nr. 1", .taskStart = 2, .solutionStart = 3 },
            // REL stays empty (its copy would come later), TaskStart points after the marker.
            { .caption = "Aufgabe Nr. 99999999999",
                .taskStart = 5,
                .solutionStart = 3,
                .error = QStringLiteral("'99999999999' ist kein g\u00fcltiger Integerwert") } } },
};

class TaskSplitterTest : public ::testing::TestWithParam<SplitCase> {
protected:
    // Members are built from top to bottom: the editors are made from the styles, and the splitter
    // keeps references to the editors and ui, so all of these must be declared before it.
    RVStyle RS, RSL, RSR;
    RichViewEditor RE { RS }, REL { RSL }, RER { RSR };
    ScriptedUi ui;
    QString caption;
    TaskSplitter splitter { RE, REL, RER, ui, [this](const QString& text) { caption = text; } };
    SplitterState state;
};

TEST_P(TaskSplitterTest, CutsPairsAtMarkers)
{
    const SplitCase& c = GetParam();
    // Loaded once, before the first call. The splitter remembers what it learnt about the items,
    // so reloading RE inside the loop would leave it with stale answers.
    testdoc::load(RE, c.items);
    for (size_t n = 0; n < c.calls.size(); ++n) {
        const ExpectedCall& expected = c.calls[n];
        SCOPED_TRACE(testing::Message() << "call " << n + 1);
        ui.log.clear();
        // Stays empty when nothing is thrown, so one comparison catches a missing error, an
        // unexpected one and a wrong message. The checks below run after a throw too, because the
        // editors and positions must then hold what the call had reached.
        QString error;
        try {
            splitter.SplitNextPair(state);
        } catch (const PlatformError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, expected.error);
        EXPECT_EQ(testdoc::dump(REL), expected.task);
        EXPECT_EQ(testdoc::dump(RER), expected.solution);
        EXPECT_EQ(REL.modified(), !expected.task.isEmpty());
        EXPECT_EQ(RER.modified(), !expected.solution.isEmpty());
        EXPECT_EQ(caption, expected.caption);
        EXPECT_EQ(state.TaskStart, expected.taskStart);
        EXPECT_EQ(state.SolutionStart, expected.solutionStart);
        EXPECT_EQ(state.StopRun, expected.stopRun);
        EXPECT_EQ(ui.log, expected.ui);
        if (expected.taskNumber != -1) {
            EXPECT_EQ(state.TaskNumber, expected.taskNumber);
        }
        // The export run clears both flags after every pass.
        REL.setModified(false);
        RER.setModified(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, TaskSplitterTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<SplitCase>& p) { return std::string(p.param.name); });

TEST(TaskSplitterState, CallWithoutTaskLeavesSentinelAndEmptyEditors)
{
    RVStyle RS, RSL, RSR;
    RichViewEditor RE(RS), REL(RSL), RER(RSR);
    ScriptedUi ui;
    QString caption = QStringLiteral("Aufgabe Nr. 5");
    TaskSplitter splitter(RE, REL, RER, ui, [&caption](const QString& text) { caption = text; });
    testdoc::load(RE, { "Text", "mehr Text" });
    // Old content shows that the call empties REL even when it finds no task to put there.
    testdoc::load(REL, { "alter Inhalt" });
    SplitterState state;
    state.TaskNumber = 5;
    splitter.SplitNextPair(state);
    EXPECT_TRUE(state.foundNoTask());
    // The old number survives while foundNoTask() is true, so a caller must ask foundNoTask();
    // TaskNumber alone would look like a task just found.
    EXPECT_EQ(state.TaskNumber, 5);
    EXPECT_EQ(caption, QStringLiteral("Aufgabe Nr. 5"));
    EXPECT_EQ(REL.itemCount(), 0);
    EXPECT_FALSE(REL.modified());
}

TEST(TaskSplitterState, EveryCallBeginsWithStopRunClear)
{
    RVStyle RS, RSL, RSR;
    RichViewEditor RE(RS), REL(RSL), RER(RSR);
    ScriptedUi ui;
    TaskSplitter splitter(RE, REL, RER, ui, [](const QString&) {});
    // A stop left by the call before: a pair found now, or a conversion error, leaves it clear.
    testdoc::load(RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=", "B" });
    SplitterState state;
    state.StopRun = true;
    splitter.SplitNextPair(state);
    EXPECT_FALSE(state.StopRun);
    EXPECT_EQ(state.TaskNumber, 1);
    // Set again because the first call has cleared it; otherwise the last check would prove
    // nothing about the second call. "aufgabe=" has no digits, so that call throws, and the flag
    // must be cleared even then.
    state.StopRun = true;
    EXPECT_THROW(splitter.SplitNextPair(state), PlatformError);
    EXPECT_FALSE(state.StopRun);
}

// The events name the items the splitter decides on, in the order it decides.
class EventLog : public SplitterObserver {
public:
    void taskOpened(int item) override { events.append(QStringLiteral("task %1").arg(item)); }
    void solutionOpened(int item) override { events.append(QStringLiteral("solution %1").arg(item)); }
    void rangeClosed(int item) override { events.append(QStringLiteral("closed %1").arg(item)); }
    void rangeCopied(int first, int last, bool task) override
    {
        events.append(QStringLiteral("%1 %2-%3").arg(task ? "REL" : "RER").arg(first).arg(last));
    }
    void solutionRefused(int item) override { events.append(QStringLiteral("refused %1").arg(item)); }
    QStringList events;
};

TEST(TaskSplitterObserver, IsToldTheMarkersAndRangesOfEachCall)
{
    RVStyle RS, RSL, RSR;
    RichViewEditor RE(RS), REL(RSL), RER(RSR);
    ScriptedUi ui;
    TaskSplitter splitter(RE, REL, RER, ui, [](const QString&) {});
    EventLog log;
    splitter.setObserver(&log);
    // All tasks first, then the solutions; the second solution's marker does not fit.
    testdoc::load(RE, { "Titel", "aufgabe=1", "A", "", "A2", "aufgabe=2", "B", "l\u00f6sung=1", "C", "l\u00f6sung=3", "D" });
    SplitterState state;
    splitter.SplitNextPair(state);
    // Blank item 3 is inside the range because A2 follows it at 4. Each copy is reported before
    // its close, and the close names the marker that ended the range: the next task at 5, the next
    // solution at 9.
    EXPECT_EQ(log.events.join(u','), QStringLiteral("task 1,REL 2-4,closed 5,solution 7,RER 8-8,closed 9"));
    log.events.clear();
    splitter.SplitNextPair(state);
    // The solution search resumes at item 8, behind the marker already used, and judges the first
    // one it meets. Item 9 holds a 3, not the 2 it needs, so it is refused, no RER copy follows
    // and the run stops.
    EXPECT_EQ(log.events.join(u','), QStringLiteral("task 5,REL 6-6,closed 7,refused 9"));
    EXPECT_TRUE(state.StopRun);
}

// The three answers are independent: a text can yield a number without being a task marker, or be
// both kinds of marker at once.
struct NumberCase {
    const char* text;
    bool task;
    bool solution;
    const char* number;
};

TEST(MarkerText, ClassifiesAndReadsNumbers)
{
    // The number is the first run of digits after the first "aufgabe=": " Nr. 12a" gives 12, "1.2"
    // gives 1. Reading it does not ask whether the item is a marker, so "  aufgabe=12" yields 12
    // as well. A letter directly in front, as in "xaufgabe=12", still makes a marker; leading
    // spaces do not.
    const NumberCase cases[] = {
        { "aufgabe=12", true, false, "12" },
        { "AUFGABE=12", true, false, "12" },
        { "xaufgabe=12", true, false, "12" },
        { "  aufgabe=12", false, false, "12" },
        { "1. aufgabe=12", false, false, "12" },
        { "aufgabe= Nr. 12a", true, false, "12" },
        { "aufgabe=1.2", true, false, "1" },
        { "aufgabe=007", true, false, "007" },
        { "aufgabe=", true, false, "" },
        { "Aufgabe=3 (L\u00f6sung=3)", true, true, "3" },
        { "xaufgabe=1 aufgabe=2", true, false, "1" },
        { "L\u00f6SUNG=3", false, true, "" },
        { "Die l\u00f6sung=3 folgt", false, true, "" },
        { "LÖSUNG=3", false, false, "" },
        { "l\u00f6sung 3", false, false, "" },
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The rows hold umlauts; read as Latin-1, each would become two characters and "lösung="
        // would no longer match.
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(MarkerText::isTaskMarker(text), c.task);
        EXPECT_EQ(MarkerText::isSolutionMarker(text), c.solution);
        EXPECT_EQ(MarkerText::readTaskNumber(text), QString::fromUtf8(c.number));
    }
}

TEST(MarkerText, BlankAndContentItems)
{
    // The text rows agree with a plain comparison against one space: content is what sorts after
    // it. So "  " and " x" count, being longer with the same start, while "\tText" does not, since
    // a tab sorts below a space whatever follows.
    EXPECT_FALSE(MarkerText::isContentItem(0, u""));
    EXPECT_FALSE(MarkerText::isContentItem(0, u" "));
    EXPECT_FALSE(MarkerText::isContentItem(0, u"\tText"));
    EXPECT_FALSE(MarkerText::isContentItem(0, u"\x1f"));
    EXPECT_TRUE(MarkerText::isContentItem(0, u"  "));
    EXPECT_TRUE(MarkerText::isContentItem(0, u" x"));
    EXPECT_TRUE(MarkerText::isContentItem(0, u"!"));
    // For pictures and tabs the style decides, even with empty text.
    EXPECT_TRUE(MarkerText::isContentItem(rvsPicture, u""));
    EXPECT_TRUE(MarkerText::isContentItem(rvsTab, u""));
    // Ä and Ö pass through unchanged, which is why "LÖSUNG=" is no solution marker.
    EXPECT_EQ(MarkerText::lowerAToZ(u"AbC\u00c4\u00d6Z"), QStringLiteral("abc\u00c4\u00d6z"));
}

TEST(MarkerText, IntegerConversion)
{
    EXPECT_EQ(MarkerText::toInteger(QStringLiteral("007")), 7);
    EXPECT_EQ(MarkerText::toInteger(QStringLiteral("2147483647")), 2147483647);
    // The second text is one above the largest 32-bit signed value, accepted just before. The
    // third exceeds 64 bits too, so a wider conversion that wrapped round would also be caught.
    for (const char* bad : { "", "2147483648", "99999999999999999999999" }) {
        try {
            MarkerText::toInteger(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const PlatformError& e) {
            // The message quotes the text as given, so the empty one shows as ''.
            EXPECT_EQ(e.message(),
                QStringLiteral("'%1' ist kein g\u00fcltiger Integerwert").arg(QLatin1String(bad)));
        }
    }
}

} // namespace
