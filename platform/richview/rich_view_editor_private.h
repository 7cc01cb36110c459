#pragma once

// The editor's inner state and the pieces its source files share (rich_view_editor.cpp, _undo,
// _search, _styles, _clipboard). Included by those files only.

#include "platform/richview/rich_view_editor.h"

#include <QWidget>

#include <algorithm>
#include <compare>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace rveditor {

// One undoable change. Replace: at index, `items` stood where `count` items stand now.
// Attributes: the item at index had `attributes` (RichItem::attributes: an item without its
// control or table, so that a change to a control item never has to copy the control).
struct UndoRecord {
    enum class Kind { Replace, Attributes } kind = Kind::Replace;
    int index = 0;
    std::vector<RichItem> items;
    int count = 0;
    RichItem attributes;
};

struct UndoStep {
    QString name;
    std::vector<UndoRecord> records;
    RVSelection selectionBefore;
};

// Controls of items that leave the document (into the undo history) leave the view too;
// controls of items that come back show again when their item says so and they have a view.
inline void hideControls(const std::vector<RichItem>& items)
{
    for (const RichItem& item : items) {
        if (item.control && item.control->widget())
            item.control->widget()->hide();
    }
}

inline void showControls(const RichDocument& document, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        const RichItem& item = document.item(i);
        if (!item.control)
            continue;
        QWidget* widget = item.control->widget();
        if (widget && widget->parentWidget())
            widget->setVisible(item.intProperty(QStringLiteral("visible")) != 0);
    }
}

struct Position {
    int item = 0;
    int offset = 0;
    auto operator<=>(const Position&) const = default;
};

// The items an operation changed, in the numbering after the change (inserted items included;
// a removal marks the items on both sides of the gap), for the view's relayout.
struct DirtyRange {
    int first = std::numeric_limits<int>::max();
    int last = -1;

    void mark(int from, int to)
    {
        first = std::min(first, from);
        last = std::max(last, to);
    }
    // `remove` items at index gave way to `added` items: marks behind them move along.
    void replaced(int index, int remove, int added)
    {
        if (first >= index + remove && first != std::numeric_limits<int>::max())
            first += added - remove;
        else if (first > index)
            first = index;
        if (last >= index + remove)
            last += added - remove;
        else if (last >= index)
            last = index + added - 1;
        mark(std::max(0, added > 0 ? index : index - 1), index + std::max(added - 1, 0));
    }
    void reset() { *this = {}; }
    // The range as (first, last), clamped to the items there are; forgets it.
    std::pair<int, int> take(int count)
    {
        std::pair<int, int> range{std::max(0, first), std::min(last, count - 1)};
        if (last < 0 || range.first > range.second) {
            const int at = std::min(std::max(0, first == std::numeric_limits<int>::max() ? 0 : first), count - 1);
            range = {at, at};
        }
        reset();
        return range;
    }
};

} // namespace rveditor

struct RichViewEditorPrivate {
    RichDocument document;
    RVSelection selection;
    int lastTextStyle = 0;

    std::vector<rveditor::UndoStep> undo;
    std::vector<rveditor::UndoStep> redo;
    bool groupMode = false;
    bool groupOpen = false; // the top undo step takes the next operations
    bool groupUsed = false;
    rveditor::UndoStep* step = nullptr; // the step the running operation records into
    // Where the last typing left the caret; typing that goes on from there joins its step, so
    // that one undo takes back what was typed in one go. Any other operation ends it.
    std::optional<RVSelection> typingEnd;
    rveditor::DirtyRange dirty;

    int count() const { return document.itemCount(); }
    void resetDirty() { dirty.reset(); }
    std::pair<int, int> takeDirty() { return dirty.take(count()); }
    int before(int i) const { return document.item(i).isText() ? 1 : 0; }
    int after(int i) const
    {
        const RichItem& item = document.item(i);
        return item.isText() ? int(item.text.size()) + 1 : 1;
    }

    // Structural change with its undo record: `remove` items at index give way to `items`.
    void replace(int index, int remove, std::vector<RichItem> items)
    {
        dirty.replaced(index, remove, int(items.size()));
        rveditor::UndoRecord record;
        record.index = index;
        record.items = document.take(index, remove);
        rveditor::hideControls(record.items);
        record.count = int(items.size());
        document.insert(index, std::move(items));
        if (step)
            step->records.push_back(std::move(record));
    }
    // Call before changing the light attributes of item i.
    RichItem& touch(int i)
    {
        RichItem& item = document.item(i);
        dirty.mark(i, i);
        if (step) {
            rveditor::UndoRecord record;
            record.kind = rveditor::UndoRecord::Kind::Attributes;
            record.index = i;
            record.attributes = item.attributes();
            step->records.push_back(std::move(record));
        }
        return item;
    }
    // Gives the items of the paragraph that continues at `from` the paragraph style paraNo.
    void setParaNoFrom(int from, int paraNo)
    {
        for (int i = from; i < count(); ++i) {
            if (i > from && document.item(i).paragraphStart)
                break;
            if (document.item(i).paraNo != paraNo)
                touch(i).paraNo = paraNo;
        }
    }
    int paraNoAt(int i) const { return document.item(i).paraNo; }

    std::pair<rveditor::Position, rveditor::Position> ordered() const
    {
        rveditor::Position a{selection.startItem, selection.startOffset};
        rveditor::Position b{selection.endItem, selection.endOffset};
        if (b < a)
            std::swap(a, b);
        return {a, b};
    }
    void setCaret(int item, int offset) { selection = {item, offset, item, offset}; }
};

namespace rveditor {

inline const QString kTypingStep = QStringLiteral("rvutTyping");

inline bool sameSelection(const RVSelection& a, const RVSelection& b)
{
    return a.startItem == b.startItem && a.startOffset == b.startOffset && a.endItem == b.endItem
           && a.endOffset == b.endOffset;
}

// Opens the undo step an editing operation records into and closes it again. The operation's
// changed items are collected from here on (d.dirty).
class StepScope {
public:
    StepScope(RichViewEditorPrivate& d, const QString& name) : m_d(d), m_nested(d.step != nullptr)
    {
        if (m_nested)
            return; // an operation inside another one records into the outer one's step
        d.resetDirty();
        d.redo.clear();
        const bool typingGoesOn = d.typingEnd && !d.groupOpen && !d.undo.empty() && name == kTypingStep
                                  && d.undo.back().name == name && sameSelection(*d.typingEnd, d.selection);
        d.typingEnd.reset();
        if (typingGoesOn) {
            // Records of the same step are taken back last to first, so joining keeps undo exact.
        } else if (d.groupOpen && !d.undo.empty() && (d.groupMode || !d.groupUsed)) {
            d.groupUsed = true;
        } else {
            d.undo.push_back({name, {}, d.selection});
            d.groupOpen = d.groupMode;
            d.groupUsed = true;
        }
        d.step = &d.undo.back();
    }
    ~StepScope()
    {
        if (m_nested)
            return;
        m_d.step = nullptr;
        // An operation that changed nothing leaves no step behind, unless a group waits.
        if (!m_d.undo.empty() && m_d.undo.back().records.empty() && !m_d.groupOpen)
            m_d.undo.pop_back();
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    RichViewEditorPrivate& m_d;
    bool m_nested;
};

// Cuts text item c before the caret offset (1-based); the text to the right becomes item c + 1,
// starting a paragraph or a line as asked, or neither (rich_view_editor.cpp).
void splitTextItem(RichViewEditorPrivate& d, int c, int offset, bool paragraphStart, bool lineBreak);

// Maps the style numbers of pasted items to a target sheet, adding the styles it lacks
// (rich_view_editor_styles.cpp).
class StyleMerger {
public:
    StyleMerger(const RVStyle& from, RVStyle& to);

    void apply(RichDocument& document);
    void apply(RichItem& item);

private:
    template <typename List, typename Add>
    static int map(int number, std::vector<int>& cache, const List& styles, Add add);

    const RVStyle& m_from;
    RVStyle& m_to;
    std::vector<int> m_text;
    std::vector<int> m_para;
    std::vector<int> m_list;
};

// Keeps the style numbers of items that come without a style sheet inside the target's
// (rich_view_editor_styles.cpp).
void clampStyles(RichDocument& document, const RVStyle& style);

} // namespace rveditor
