#pragma once

#include "extract/splitter_state.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class RichViewEditor;
class SplitterObserver;
class Ui;

// Cuts the working document RE, one task and its solution per call, into the task editor REL and
// the solution editor RER. Tasks open at items whose text starts with "aufgabe=" and a number,
// solutions at items that contain "lösung="; ranges travel through the system clipboard in the
// editor's own format. The editors, the Ui and the caption setter of Form2's Panel1 are borrowed
// and must outlive the splitter; the state is the caller's (TForm1's fields). RE must not change
// between the calls made through one splitter (the export run makes one per command): what the
// searches learnt about RE is kept from call to call.
class TaskSplitter {
public:
    TaskSplitter(RichViewEditor& RE, RichViewEditor& REL, RichViewEditor& RER, Ui& ui,
        std::function<void(const QString&)> setPanel1Caption);

    // One call: after it, REL holds the task's content (or is empty), RER the solution's (or is
    // empty), each marked modified exactly when something was pasted into it. Shows the order
    // message (no task from TaskStart on) or the missing-solution message and sets StopRun; at
    // the end of the document both positions go back to 0. Throws PlatformError
    // "'<digits>' ist kein gültiger Integerwert" when the task number does not convert; the
    // positions then keep what the call had reached, and REL and RER are formatted as always.
    void SplitNextPair(SplitterState& state);

    // Told what each call decides; null (the default) for none. Borrowed.
    void setObserver(SplitterObserver* observer) { m_observer = observer; }

private:
    enum class ScanState { Idle, InTask, InSolution };

    // Copies items first..last of RE, both whole, into the (empty) receiving editor.
    void copyRange(int first, int last, RichViewEditor& target);
    void closeRange(int markerItem);
    // What the searches ask of item k of RE (kTaskMarker, kSolutionMarker, kContent), worked out
    // once per item: the task search and the solution search both walk every item.
    std::uint8_t itemKind(int k);
    static constexpr std::uint8_t kKnown = 1, kTaskMarker = 2, kSolutionMarker = 4, kContent = 8;

    RichViewEditor& m_RE;
    RichViewEditor& m_REL;
    RichViewEditor& m_RER;
    Ui& m_ui;
    std::function<void(const QString&)> m_setPanel1Caption;
    SplitterObserver* m_observer = nullptr;
    // The solution search found no solution marker from this item to the end of RE (then of
    // m_scannedItemCount items); -1 when unknown.
    int m_noSolutionMarkerFrom = -1;
    int m_scannedItemCount = -1;
    std::vector<std::uint8_t> m_itemKinds; // by item; 0 not yet looked at
};
