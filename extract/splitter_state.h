#pragma once

#include <QString>

// The text in TaskNumberText that says the last splitter call found no task.
inline constexpr char16_t kNoTaskNumber[] = u"9876543";

// The splitter's state that survives from call to call. TForm1 holds it; the export run and the
// lesson record writer read it. All zero, empty or false when the window is created.
struct SplitterState {
    // Item at which the next task search begins; 0 at the start of a run, set back to 0 when a
    // call completes or stops the run.
    int TaskStart = 0;
    // Item at which the next solution search begins (just after the last solution marker taken).
    int SolutionStart = 0;
    // The digits of the current task marker, or kNoTaskNumber when the last call found no task.
    QString TaskNumberText;
    // TaskNumberText as a number; set only when a task was found.
    int TaskNumber = 0;
    // Set when the last call ended the export run (order error or missing solution).
    bool StopRun = false;

    bool foundNoTask() const { return TaskNumberText == QStringView(kNoTaskNumber); }
};
