#pragma once

// What one splitter call decided, item by item of RE, for a caller that wants to know where the
// pairs come from (a dry run that reports them). The export itself passes none. Item numbers
// are those of RE during the call. Called on the splitter's thread, in document order of the
// searches: task search first, then solution search.
class SplitterObserver {
public:
    virtual ~SplitterObserver() = default;

    // The task search opened a task at the marker item.
    virtual void taskOpened(int markerItem) = 0;
    // The solution search took the solution marker item for the current task.
    virtual void solutionOpened(int markerItem) = 0;
    // The open range (task or solution) ended at the marker item; the range's content, if any,
    // was reported by rangeCopied before.
    virtual void rangeClosed(int markerItem) = 0;
    // Items first..last of RE, both whole, went into REL (task) or RER (solution).
    virtual void rangeCopied(int first, int last, bool task) = 0;
    // The first solution marker the solution search met does not carry the task's number.
    virtual void solutionRefused(int markerItem) = 0;
};
