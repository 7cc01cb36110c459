/*
 * Copies one task and its solution per call from RE into REL and RER. The task search runs from
 * TaskStart to the next marker of either kind; the solution search then runs from SolutionStart
 * and takes the first solution marker it meets, provided that marker's text contains the task's
 * digits. SplitterState carries both positions from call to call, so a run has to pass the same
 * state each time. Item kinds and the last fruitless solution search are remembered in the object
 * to avoid repeated work on long documents.
 */
#include "extract/task_splitter.h"

#include "extract/marker_text.h"
#include "extract/splitter_observer.h"
#include "platform/richview/rich_document.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/ui.h"

#include <utility>

namespace {

// RangeFirst of a range that holds no content item yet; greater than any item number.
constexpr int kNoContent = 999999999;

// The styles are removed after the content, since those of the old pair would still count as in
// use before it is cleared.
void clearEditor(RichViewEditor& editor)
{
    editor.clear();
    editor.deleteUnusedStyles(true, true, true);
}

} // namespace

TaskSplitter::TaskSplitter(RichViewEditor& RE, RichViewEditor& REL, RichViewEditor& RER, Ui& ui,
    std::function<void(const QString&)> setPanel1Caption)
    : m_RE(RE)
    , m_REL(REL)
    , m_RER(RER)
    , m_ui(ui)
    , m_setPanel1Caption(std::move(setPanel1Caption))
{
}

// Copies by way of RE's own selection, which is therefore changed afterwards. Blank items between
// first and last go along, because the searches trim only the ends of a range. The observer hears
// of the range only once the paste has returned.
void TaskSplitter::copyRange(int first, int last, RichViewEditor& target)
{
    m_RE.selectRange(first, 0, last, m_RE.offsetAfter(last));
    m_RE.copy();
    target.paste();
    if (m_observer)
        m_observer->rangeCopied(first, last, &target == &m_REL);
}

void TaskSplitter::closeRange(int markerItem)
{
    if (m_observer)
        m_observer->rangeClosed(markerItem);
}

// Classifies an item on first request and keeps the result. Zero means not classified yet, so
// kKnown is set even for an item with no other property. A change in the item count discards all
// stored kinds; k must be a valid item number.
std::uint8_t TaskSplitter::itemKind(int k)
{
    const auto count = std::size_t(m_RE.itemCount());
    if (m_itemKinds.size() != count)
        m_itemKinds.assign(count, 0);
    std::uint8_t& kind = m_itemKinds[std::size_t(k)];
    if (kind == 0) {
        const RichItem& item = m_RE.document().item(k);
        // The bits are independent: "Aufgabe=3 lösung=" carries both marker bits and kContent as
        // well. The searches therefore test for markers before they test for content.
        kind = kKnown | (MarkerText::isTaskMarker(item.text) ? kTaskMarker : 0)
            | (MarkerText::isSolutionMarker(item.text) ? kSolutionMarker : 0)
            | (MarkerText::isContentItem(item.styleNo, item.text) ? kContent : 0);
    }
    return kind;
}

// Take items 0 "Aufgabe=1", 1 text, 2 "lösung=1", 3 text, 4 "Aufgabe=2", 5 text, 6 "lösung=2", 7
// text. The first call copies 1 to REL and 3 to RER and leaves TaskStart 2 and SolutionStart 3.
// The second passes over 2 and 3, copies 5 and 7, reaches the end and sets both back to 0. On a
// normal return, TaskStart 0 with StopRun false thus means the run is complete, while a TaskStart
// above 0 means another call is due.
void TaskSplitter::SplitNextPair(SplitterState& state)
{
    state.StopRun = false;
    clearEditor(m_REL);
    clearEditor(m_RER);
    bool noSolution = false;
    m_ui.setBusyCursor(true);

    // Formatting, scrolling and the default cursor come however the call ends; the
    // missing-solution message only after them.
    const auto closingSteps = [this]() {
        m_REL.format();
        m_RER.format();
        m_REL.scrollToTop();
        m_RER.scrollToTop();
        m_ui.setBusyCursor(false);
    };

    try {
        int rangeFirst = 0;
        int rangeLast = 0;
        ScanState scan = ScanState::Idle;
        // Set before the search, so that foundNoTask holds unless a task marker overwrites it.
        state.TaskNumberText = QString::fromUtf16(kNoTaskNumber);

        // Items arrive in ascending order and rangeFirst starts at kNoContent, so the first
        // content item sets both ends and later ones move only the last. Content at 5 and 8 with
        // blanks between gives the range 5 to 8.
        const auto extendRange = [&rangeFirst, &rangeLast](int k) {
            if (k < rangeFirst)
                rangeFirst = k;
            rangeLast = k;
        };

        // Task search.
        const int count = m_RE.itemCount();
        for (int k = state.TaskStart; k < count; ++k) {
            const std::uint8_t kind = itemKind(k);
            const bool taskMarker = kind & kTaskMarker;
            // Either kind of marker ends an open task. With no task open, a solution marker is
            // passed over, which is how a later call gets past the solution of the previous pair.
            if (kind & (kTaskMarker | kSolutionMarker)) {
                if (scan == ScanState::InTask) {
                    // Without any content item rangeFirst is still kNoContent, which is greater
                    // than k, so nothing is copied.
                    if (rangeFirst < k)
                        copyRange(rangeFirst, rangeLast, m_REL);
                    state.TaskStart = k; // the next call reads this marker again
                    scan = ScanState::Idle;
                    closeRange(k);
                    break;
                }
                if (taskMarker) {
                    rangeFirst = kNoContent;
                    state.TaskNumberText = MarkerText::readTaskNumber(m_RE.document().item(k).text);
                    state.TaskStart = k + 1;
                    scan = ScanState::InTask;
                    if (m_observer)
                        m_observer->taskOpened(k);
                }
            } else if (scan == ScanState::InTask && (kind & kContent)) {
                extendRange(k);
            }
        }

        if (state.foundNoTask()) {
            state.TaskStart = 0;
            state.SolutionStart = 0;
            m_ui.showMessage(
                QStringLiteral("Fehler: Die Reihenfolge von Aufgabe und L\u00f6sung ist falsch \r"
                               "Bitte pr\u00fcfen und neu starten."));
            state.StopRun = true;
        } else {
            m_setPanel1Caption(QStringLiteral("Aufgabe Nr. ") + state.TaskNumberText);
            // A marker without digits leaves the text empty, which is not the no-task text, so it
            // gets this far and toInteger throws; the catch block still runs the closing steps.
            state.TaskNumber = MarkerText::toInteger(state.TaskNumberText);

            // Solution search, only when the task ended at a marker. The order of the tests
            // matters: in state Idle a task marker that also holds "lösung=" is a solution marker.
            // A search that met no solution marker up to the end leaves everything as it was;
            // the next calls start there or later, so the same walk is not made again (a
            // document of tasks without solutions would otherwise cost n^2).
            const bool nothingAhead = m_noSolutionMarkerFrom >= 0
                && state.SolutionStart >= m_noSolutionMarkerFrom && count == m_scannedItemCount;
            if (scan == ScanState::Idle && !nothingAhead) {
                bool metSolutionMarker = false;
                for (int k = state.SolutionStart; k < count; ++k) {
                    const std::uint8_t kind = itemKind(k);
                    // Tested before the solution marker, so an item carrying both words ends an
                    // open solution here.
                    if (scan == ScanState::InSolution && (kind & kTaskMarker)) {
                        if (rangeFirst < k)
                            copyRange(rangeFirst, rangeLast, m_RER);
                        scan = ScanState::Idle;
                        closeRange(k);
                        break;
                    }
                    if (kind & kSolutionMarker) {
                        metSolutionMarker = true;
                        if (scan == ScanState::InSolution) {
                            if (rangeFirst < k)
                                copyRange(rangeFirst, rangeLast, m_RER);
                            scan = ScanState::Idle;
                            closeRange(k);
                            break;
                        }
                        // The first solution marker met decides: a refusal ends the search, and no
                        // later marker is tried.
                        if (!m_RE.document().item(k).text.contains(state.TaskNumberText)) {
                            noSolution = true;
                            if (m_observer)
                                m_observer->solutionRefused(k);
                            break;
                        }
                        rangeFirst = kNoContent;
                        scan = ScanState::InSolution;
                        // Moves past the marker taken, so that the next call cannot take it for
                        // another task.
                        state.SolutionStart = k + 1;
                        if (m_observer)
                            m_observer->solutionOpened(k);
                    } else if (scan == ScanState::InSolution && (kind & kContent)) {
                        extendRange(k);
                    }
                }
                // The item count is stored with the position, so the shortcut no longer applies
                // once the document has a different number of items.
                if (!metSolutionMarker) {
                    m_noSolutionMarkerFrom = state.SolutionStart;
                    m_scannedItemCount = count;
                }
            }

            // A range still open ran to the end of the document: the run is complete.
            if (!noSolution && scan != ScanState::Idle) {
                // The range has no closing marker to compare with here, so emptiness is tested
                // directly; a marker that is the last item leaves nothing to copy.
                if (rangeFirst != kNoContent)
                    copyRange(rangeFirst, rangeLast, scan == ScanState::InTask ? m_REL : m_RER);
                state.TaskStart = 0;
                state.SolutionStart = 0;
            }
        }
    } catch (...) {
        closingSteps();
        throw;
    }
    closingSteps();

    // The task's content is already in REL at this point and stays there; only the positions are
    // reset, so a new run begins at item 0.
    if (noSolution) {
        state.TaskStart = 0;
        state.SolutionStart = 0;
        state.StopRun = true;
        m_ui.showMessage(QStringLiteral("Hinweis: Keine L\u00f6sung zur Aufgabe ") + state.TaskNumberText);
    }
}
