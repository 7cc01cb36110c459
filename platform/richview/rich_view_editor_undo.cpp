/*
 * Moves the document back and forth between the states held in two stacks of steps, d->undo and
 * d->redo. A step holds the records to put back and the selection to restore. Applying one yields
 * its inverse, which goes onto the other stack, so undo and redo are one routine with the stacks
 * swapped.
 */
#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_view_editor_private.h"

#include <algorithm>

using namespace rveditor;

void RichViewEditor::beginUndoGroup(const QString& name)
{
    // Redo steps fit only the state they were taken from, so a new group discards them even before
    // it holds a record.
    d->redo.clear();
    d->undo.push_back({name, {}, d->selection});
    d->groupOpen = true;
    d->typingEnd.reset();
    d->groupUsed = false;
}

void RichViewEditor::setUndoGroupMode(bool on)
{
    d->groupMode = on;
    if (!on)
        d->groupOpen = false;
}

bool RichViewEditor::undoGroupMode() const { return d->groupMode; }

namespace {

// A group is pushed without records and may stay so, hence a stack with steps can still have
// nothing to undo.
bool anyRecords(const std::vector<UndoStep>& steps)
{
    return std::any_of(steps.begin(), steps.end(), [](const UndoStep& s) { return !s.records.empty(); });
}

void dropEmptySteps(std::vector<UndoStep>& steps)
{
    while (!steps.empty() && steps.back().records.empty())
        steps.pop_back();
}

// Takes a step back and returns the step that takes it forward again.
UndoStep applyStep(RichDocument& document, UndoStep step, const RVSelection& selectionNow, DirtyRange& dirty)
{
    UndoStep inverse{step.name, {}, selectionNow};
    // Last record first, because each index counts in the document as the later records found it.
    // The inverse is filled in this turned order and turned again when applied.
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
        UndoRecord& r = *it;
        UndoRecord back;
        back.kind = r.kind;
        back.index = r.index;
        if (r.kind == UndoRecord::Kind::Replace) {
            // A record with index 3, count 2 and one item takes two items out and puts one in; its
            // inverse then has count 1 and holds the two.
            back.items = document.take(r.index, r.count);
            hideControls(back.items);
            back.count = int(r.items.size());
            dirty.replaced(r.index, r.count, back.count);
            document.insert(r.index, std::move(r.items));
            showControls(document, r.index, back.count);
        } else {
            RichItem& item = document.item(r.index);
            dirty.mark(r.index, r.index);
            back.attributes = item.attributes();
            item.setAttributes(r.attributes);
        }
        inverse.records.push_back(std::move(back));
    }
    return inverse;
}

} // namespace

bool RichViewEditor::canUndo() const { return anyRecords(d->undo); }

bool RichViewEditor::canRedo() const { return anyRecords(d->redo); }

QString RichViewEditor::undoName() const
{
    for (auto it = d->undo.rbegin(); it != d->undo.rend(); ++it) {
        if (!it->records.empty())
            return it->name;
    }
    return {};
}

void RichViewEditor::undo() { takeStep(true); }

void RichViewEditor::redo() { takeStep(false); }

void RichViewEditor::takeStep(bool fromUndo)
{
    std::vector<UndoStep>& from = fromUndo ? d->undo : d->redo;
    std::vector<UndoStep>& to = fromUndo ? d->redo : d->undo;
    dropEmptySteps(from);
    if (from.empty())
        return;
    UndoStep step = std::move(from.back());
    from.pop_back();
    d->groupOpen = false;
    d->typingEnd.reset();
    // Copied out now, because the step is moved away below.
    const RVSelection restore = step.selectionBefore;
    d->resetDirty();
    to.push_back(applyStep(d->document, std::move(step), d->selection, d->dirty));
    selectRange(restore.startItem, restore.startOffset, restore.endItem, restore.endOffset);
    const auto [first, last] = d->takeDirty();
    onItemsChanged(first, last);
    change();
}

bool RichViewEditor::inplaceEditorActive() const { return false; }
