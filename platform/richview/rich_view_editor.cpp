#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rich_view_mime_data.h"
#include "platform/richview/rvf_reader.h"
#include "platform/richview/rvf_writer.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QMimeData>
#include <QWidget>

#include <algorithm>
#include <compare>
#include <limits>
#include <tuple>
#include <vector>

namespace {

// The light attributes of an item: everything but picture, control and table, which never
// change in place. Undo keeps these instead of whole items, so a change to a control item
// never has to copy the control.
struct ItemAttributes {
    int styleNo = 0;
    int paraNo = 0;
    bool paragraphStart = true;
    bool lineBreak = false;
    int vAlign = 0;
    QString text;
    QString jumpTarget;
    std::vector<std::pair<QString, int>> intProperties;
    int listNo = -1;
    int listLevel = 0;

    static ItemAttributes of(const RichItem& item)
    {
        return {item.styleNo, item.paraNo, item.paragraphStart, item.lineBreak, item.vAlign,
                item.text, item.jumpTarget(), item.intProperties(), item.listNo, item.listLevel};
    }
    void applyTo(RichItem& item) const
    {
        item.styleNo = styleNo;
        item.paraNo = paraNo;
        item.paragraphStart = paragraphStart;
        item.lineBreak = lineBreak;
        item.vAlign = vAlign;
        item.text = text;
        item.setJumpTarget(jumpTarget);
        item.setIntProperties(intProperties);
        item.listNo = listNo;
        item.listLevel = listLevel;
    }
};

// One undoable change. Replace: at index, `items` stood where `count` items stand now.
// Attributes: the item at index had `attributes`.
struct UndoRecord {
    enum class Kind { Replace, Attributes } kind = Kind::Replace;
    int index = 0;
    std::vector<RichItem> items;
    int count = 0;
    ItemAttributes attributes;
};

struct UndoStep {
    QString name;
    std::vector<UndoRecord> records;
    RVSelection selectionBefore;
};

// Controls of items that leave the document (into the undo history) leave the view too;
// controls of items that come back show again when their item says so and they have a view.
void hideControls(const std::vector<RichItem>& items)
{
    for (const RichItem& item : items) {
        if (item.control && item.control->widget())
            item.control->widget()->hide();
    }
}

void showControls(const RichDocument& document, int first, int count)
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

} // namespace

struct RichViewEditorPrivate {
    RichDocument document;
    RVSelection selection;
    int lastTextStyle = 0;

    std::vector<UndoStep> undo;
    std::vector<UndoStep> redo;
    bool groupMode = false;
    bool groupOpen = false; // the top undo step takes the next operations
    bool groupUsed = false;
    UndoStep* step = nullptr; // the step the running operation records into
    DirtyRange dirty;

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
        UndoRecord record;
        record.index = index;
        record.items = document.take(index, remove);
        hideControls(record.items);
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
            UndoRecord record;
            record.kind = UndoRecord::Kind::Attributes;
            record.index = i;
            record.attributes = ItemAttributes::of(item);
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

    std::pair<Position, Position> ordered() const
    {
        Position a{selection.startItem, selection.startOffset};
        Position b{selection.endItem, selection.endOffset};
        if (b < a)
            std::swap(a, b);
        return {a, b};
    }
    void setCaret(int item, int offset) { selection = {item, offset, item, offset}; }
};

RichViewEditor::RichViewEditor(RVStyle& style) : m_style(style), d(std::make_unique<RichViewEditorPrivate>()) {}

RichViewEditor::~RichViewEditor() = default;

const RichDocument& RichViewEditor::document() const { return d->document; }

int RichViewEditor::itemCount() const { return d->count(); }

QString RichViewEditor::itemText(int itemNo) const { return d->document.item(itemNo).text; }

int RichViewEditor::itemStyle(int itemNo) const { return d->document.item(itemNo).styleNo; }

int RichViewEditor::offsetBefore(int itemNo) const { return d->before(itemNo); }

int RichViewEditor::offsetAfter(int itemNo) const { return d->after(itemNo); }

// --- selection ---

void RichViewEditor::selectRange(int startItem, int startOffset, int endItem, int endOffset)
{
    if (d->count() == 0) {
        d->selection = {};
        onSelectionChanged();
        return;
    }
    const int last = d->count() - 1;
    startItem = std::clamp(startItem, 0, last);
    endItem = std::clamp(endItem, 0, last);
    startOffset = std::clamp(startOffset, d->before(startItem), d->after(startItem));
    endOffset = std::clamp(endOffset, d->before(endItem), d->after(endItem));
    d->selection = {startItem, startOffset, endItem, endOffset};
    // Typing takes the style of text the caret is put into, unless it asks not to be taken.
    const RichItem& item = d->document.item(endItem);
    if (item.isText() && item.styleNo < m_style.textStyles.size()
        && !(m_style.textStyles[item.styleNo].protection & rvprDoNotAutoSwitch))
        d->lastTextStyle = item.styleNo;
    onSelectionChanged();
}

RVSelection RichViewEditor::selectionBounds() const { return d->selection; }

bool RichViewEditor::hasSelection() const
{
    const auto [a, b] = d->ordered();
    return d->count() > 0 && a != b;
}

int RichViewEditor::currentItemNo() const { return d->count() == 0 ? -1 : d->selection.endItem; }

int RichViewEditor::currentItemStyle() const
{
    if (d->count() == 0)
        return currentTextStyle();
    return d->document.item(d->selection.endItem).styleNo;
}

int RichViewEditor::currentTextStyle() const
{
    int style = d->lastTextStyle;
    if (d->count() > 0) {
        const RichItem& item = d->document.item(d->selection.endItem);
        if (item.isText() && item.styleNo < m_style.textStyles.size()) {
            if (hasSelection() || !(m_style.textStyles[item.styleNo].protection & rvprDoNotAutoSwitch))
                style = item.styleNo;
        }
    }
    if (style < 0 || style >= m_style.textStyles.size())
        style = 0;
    return style;
}

// --- undo bookkeeping ---

namespace {

// Opens the undo step an editing operation records into and closes it again.
class StepScope {
public:
    StepScope(RichViewEditorPrivate& d, const QString& name) : m_d(d), m_nested(d.step != nullptr)
    {
        if (m_nested)
            return; // an operation inside another one records into the outer one's step
        d.redo.clear();
        if (d.groupOpen && !d.undo.empty() && (d.groupMode || !d.groupUsed)) {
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

} // namespace

void RichViewEditor::beginUndoGroup(const QString& name)
{
    d->redo.clear();
    d->undo.push_back({name, {}, d->selection});
    d->groupOpen = true;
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
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
        UndoRecord& r = *it;
        UndoRecord back;
        back.kind = r.kind;
        back.index = r.index;
        if (r.kind == UndoRecord::Kind::Replace) {
            back.items = document.take(r.index, r.count);
            hideControls(back.items);
            back.count = int(r.items.size());
            dirty.replaced(r.index, r.count, back.count);
            document.insert(r.index, std::move(r.items));
            showControls(document, r.index, back.count);
        } else {
            RichItem& item = document.item(r.index);
            dirty.mark(r.index, r.index);
            back.attributes = ItemAttributes::of(item);
            r.attributes.applyTo(item);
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

void RichViewEditor::undo()
{
    dropEmptySteps(d->undo);
    if (d->undo.empty())
        return;
    UndoStep step = std::move(d->undo.back());
    d->undo.pop_back();
    d->groupOpen = false;
    const RVSelection restore = step.selectionBefore;
    d->resetDirty();
    d->redo.push_back(applyStep(d->document, std::move(step), d->selection, d->dirty));
    selectRange(restore.startItem, restore.startOffset, restore.endItem, restore.endOffset);
    const auto [first, last] = d->takeDirty();
    onItemsChanged(first, last);
    change();
}

void RichViewEditor::redo()
{
    dropEmptySteps(d->redo);
    if (d->redo.empty())
        return;
    UndoStep step = std::move(d->redo.back());
    d->redo.pop_back();
    d->groupOpen = false;
    const RVSelection restore = step.selectionBefore;
    d->resetDirty();
    d->undo.push_back(applyStep(d->document, std::move(step), d->selection, d->dirty));
    selectRange(restore.startItem, restore.startOffset, restore.endItem, restore.endOffset);
    const auto [first, last] = d->takeDirty();
    onItemsChanged(first, last);
    change();
}

bool RichViewEditor::inplaceEditorActive() const { return false; }

// --- editing ---

void RichViewEditor::change()
{
    m_modified = true;
    onChange();
}

namespace {

// Cuts text item c before the caret offset (1-based); the text to the right becomes item c + 1,
// starting a paragraph or a line as asked, or neither.
void splitTextItem(RichViewEditorPrivate& d, int c, int offset, bool paragraphStart, bool lineBreak)
{
    RichItem right = d.document.item(c).clone();
    right.text = right.text.mid(offset - 1);
    right.paragraphStart = paragraphStart;
    right.lineBreak = lineBreak;
    d.touch(c).text.truncate(offset - 1);
    std::vector<RichItem> items;
    items.push_back(std::move(right));
    d.replace(c + 1, 0, std::move(items));
}

// Deletes the ordered range [a, b) of the document and returns the caret where it stood.
// Paragraphs the range crosses merge; a paragraph that loses all its items keeps an empty
// text item, so the caret has somewhere to stand.
Position deleteRange(RichViewEditorPrivate& d, Position a, Position b, int typingStyle)
{
    if (a.item == b.item) {
        RichItem& item = d.document.item(a.item);
        if (item.isText()) {
            if (a.offset == b.offset)
                return a;
            d.touch(a.item).text.remove(a.offset - 1, b.offset - a.offset);
            if (!item.text.isEmpty() || item.paragraphStart || a.item == 0)
                return a;
            // An emptied text item inside a paragraph goes; the caret ends the item before it.
            d.replace(a.item, 1, {});
            return {a.item - 1, d.after(a.item - 1)};
        }
        if (a.offset == b.offset)
            return a;
    }
    const RichItem& first = d.document.item(a.item);
    const bool firstPara = first.paragraphStart;
    const bool firstLine = first.lineBreak;
    const int paraNo = first.paraNo;
    const bool keepStart = a.offset > d.before(a.item);
    const bool keepEnd = b.offset < d.after(b.item);
    if (keepStart && first.isText())
        d.touch(a.item).text.truncate(a.offset - 1);
    if (keepEnd && d.document.item(b.item).isText() && b.offset > 1)
        d.touch(b.item).text.remove(0, b.offset - 1);
    const int from = keepStart ? a.item + 1 : a.item;
    const int to = keepEnd ? b.item - 1 : b.item;
    if (to >= from)
        d.replace(from, to - from + 1, {});
    const bool hasNext = from < d.count();

    if (keepStart) {
        if (keepEnd && hasNext) { // the rest of the last item joins the first item's paragraph
            RichItem& rest = d.touch(from);
            rest.paragraphStart = false;
            rest.lineBreak = false;
            d.setParaNoFrom(from, paraNo);
        } else if (hasNext && !d.document.item(from).paragraphStart) {
            d.setParaNoFrom(from, paraNo); // the rest of the last paragraph joins the first
        }
        return {a.item, d.after(a.item)};
    }
    if (keepEnd && hasNext) { // the rest of the last item takes the first item's place
        RichItem& rest = d.touch(from);
        rest.paragraphStart = firstPara;
        rest.lineBreak = firstLine;
        d.setParaNoFrom(from, paraNo);
        if (!firstPara && from > 0)
            return {from - 1, d.after(from - 1)};
        return {from, d.before(from)};
    }
    // The range ended with whole items.
    if (firstPara) {
        if (hasNext && !d.document.item(from).paragraphStart) {
            RichItem& next = d.touch(from);
            next.paragraphStart = true;
            next.lineBreak = false;
            return {from, d.before(from)};
        }
        RichItem empty;
        empty.styleNo = typingStyle;
        empty.paraNo = paraNo;
        std::vector<RichItem> items;
        items.push_back(std::move(empty));
        d.replace(from, 0, std::move(items));
        return {from, 1};
    }
    if (hasNext && !d.document.item(from).paragraphStart)
        d.setParaNoFrom(from, paraNo);
    return {from - 1, d.after(from - 1)};
}

} // namespace

void RichViewEditor::removeSelectedForInsert()
{
    if (!hasSelection())
        return;
    const auto [a, b] = d->ordered();
    const Position caret = deleteRange(*d, a, b, currentTextStyle());
    d->setCaret(caret.item, caret.offset);
}

void RichViewEditor::reportEdit(int firstItem, int lastItem)
{
    onItemsChanged(firstItem, lastItem);
    onSelectionChanged();
    change();
}

void RichViewEditor::reportDirtyEdit()
{
    const auto [first, last] = d->takeDirty();
    reportEdit(first, last);
}

void RichViewEditor::deleteSelection()
{
    if (m_readOnly || !hasSelection())
        return;
    d->resetDirty();
    StepScope scope(*d, QStringLiteral("rvutDelete"));
    removeSelectedForInsert();
    reportDirtyEdit();
}

namespace {

// Inserts items at the caret (the selection already deleted). The first inserted paragraph
// continues the paragraph the caret stands in, unless the caret is at a paragraph's start;
// the last one takes in what followed the caret in its paragraph. Returns the range inserted.
std::pair<int, int> insertAtCaret(RichViewEditorPrivate& d, std::vector<RichItem> items)
{
    const int n = int(items.size());
    int at = 0;
    bool continues = false;
    bool onNewLine = false; // the inserted items take over a line break that stood there
    if (d.count() > 0) {
        const int c = d.selection.endItem;
        const int o = d.selection.endOffset;
        const RichItem& item = d.document.item(c);
        if (item.isText() && item.text.isEmpty()) {
            // An empty text item gives its place to what is inserted.
            const bool paragraphStart = item.paragraphStart;
            const bool lineBreak = item.lineBreak;
            d.replace(c, 1, {});
            at = c;
            continues = !paragraphStart && c > 0;
            onNewLine = continues && lineBreak;
        } else if (o <= d.before(c)) {
            at = c;
            continues = !item.paragraphStart;
            if (!continues && c < d.count()) {
                // Inserted before a paragraph's first item: that item keeps its own paragraph
                // only when what is inserted ends with a paragraph break, which a fragment
                // never has, so it joins the last inserted paragraph.
                RichItem& old = d.touch(c);
                old.paragraphStart = false;
                old.lineBreak = false;
            }
        } else if (o >= d.after(c)) {
            at = c + 1;
            continues = true;
        } else {
            splitTextItem(d, c, o, false, false);
            at = c + 1;
            continues = true;
        }
        if (!continues) {
            items.front().paragraphStart = true;
            items.front().lineBreak = false;
        } else {
            items.front().paragraphStart = false;
            items.front().lineBreak = onNewLine;
            const int paraNo = d.paraNoAt(at - 1);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i > 0 && items[i].paragraphStart)
                    break;
                items[i].paraNo = paraNo;
            }
        }
    } else {
        items.front().paragraphStart = true;
        items.front().lineBreak = false;
    }
    const int lastParaNo = items.back().paraNo;
    d.replace(at, 0, std::move(items));
    if (at + n < d.count() && !d.document.item(at + n).paragraphStart)
        d.setParaNoFrom(at + n, lastParaNo);
    d.setCaret(at + n - 1, d.after(at + n - 1));
    return {at, at + n - 1};
}

// Maps the style numbers of pasted items to a target sheet, adding the styles it lacks.
class StyleMerger {
public:
    StyleMerger(const RVStyle& from, RVStyle& to)
        : m_from(from), m_to(to), m_text(std::size_t(from.textStyles.size()), -1),
          m_para(std::size_t(from.paraStyles.size()), -1), m_list(std::size_t(from.listStyles.size()), -1)
    {
    }

    void apply(RichDocument& document)
    {
        for (int i = 0; i < document.itemCount(); ++i)
            apply(document.item(i));
    }
    void apply(RichItem& item)
    {
        if (item.isText())
            item.styleNo = map(item.styleNo, m_text, m_from.textStyles, [&](const TextStyle& s) {
                return m_to.addTextStyleIfNeeded(s);
            });
        item.paraNo = map(item.paraNo, m_para, m_from.paraStyles, [&](const ParaStyle& s) {
            return m_to.addParaStyleIfNeeded(s);
        });
        if (item.styleNo == rvsListMarker && item.listNo >= 0)
            item.listNo = map(item.listNo, m_list, m_from.listStyles, [&](const ListStyle& s) {
                return m_to.addListStyleIfNeeded(s);
            });
        if (item.table) {
            for (auto& row : item.table->rows) {
                for (RichTableCell& cell : row)
                    apply(*cell.document);
            }
        }
    }

private:
    template <typename List, typename Add>
    static int map(int number, std::vector<int>& cache, const List& styles, Add add)
    {
        if (styles.isEmpty())
            return 0;
        if (number < 0 || number >= styles.size())
            number = 0;
        int& mapped = cache[std::size_t(number)];
        if (mapped < 0) {
            const auto style = styles[number]; // a copy: adding may grow the list it is in
            mapped = add(style);
        }
        return mapped;
    }

    const RVStyle& m_from;
    RVStyle& m_to;
    std::vector<int> m_text;
    std::vector<int> m_para;
    std::vector<int> m_list;
};

// Keeps the style numbers of items that come without a style sheet inside the target's.
void clampStyles(RichDocument& document, const RVStyle& style)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        RichItem& item = document.item(i);
        if (item.isText() && item.styleNo >= style.textStyles.size())
            item.styleNo = 0;
        if (item.paraNo < 0 || item.paraNo >= style.paraStyles.size())
            item.paraNo = 0;
        if (item.styleNo == rvsListMarker && item.listNo >= style.listStyles.size())
            item.listNo = -1;
        if (item.table) {
            for (auto& row : item.table->rows) {
                for (RichTableCell& cell : row)
                    clampStyles(*cell.document, style);
            }
        }
    }
}

// A document's first item always starts a paragraph; the editing code relies on it.
void normalize(RichDocument& document)
{
    if (document.itemCount() > 0) {
        document.item(0).paragraphStart = true;
        document.item(0).lineBreak = false;
    }
}

std::vector<RichItem> takeAll(RichDocument& document) { return document.takeAll(); }

} // namespace

void RichViewEditor::insertText(const QString& text)
{
    if (m_readOnly || text.isEmpty())
        return;
    if (!d->step)
        d->resetDirty();
    StepScope scope(*d, QStringLiteral("rvutTyping"));
    removeSelectedForInsert();
    const int style = currentTextStyle();
    const QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0)
            insertParagraphBreak();
        if (lines[l].isEmpty())
            continue;
        if (d->count() > 0) {
            const int c = d->selection.endItem;
            const RichItem& item = d->document.item(c);
            if (item.isText() && (item.styleNo == style || item.text.isEmpty())) {
                RichItem& target = d->touch(c);
                target.styleNo = style;
                target.text.insert(d->selection.endOffset - 1, lines[l]);
                d->setCaret(c, d->selection.endOffset + int(lines[l].size()));
                continue;
            }
        }
        RichItem item;
        item.styleNo = style;
        item.text = lines[l];
        std::vector<RichItem> items;
        items.push_back(std::move(item));
        insertAtCaret(*d, std::move(items));
    }
    reportDirtyEdit();
}

void RichViewEditor::insertParagraphBreak()
{
    if (m_readOnly)
        return;
    if (!d->step)
        d->resetDirty();
    StepScope scope(*d, QStringLiteral("rvutInsertParaBreak"));
    removeSelectedForInsert();
    RichItem fresh;
    fresh.styleNo = currentTextStyle();
    if (d->count() == 0) {
        std::vector<RichItem> items;
        items.push_back(fresh.clone());
        items.push_back(std::move(fresh));
        d->replace(0, 0, std::move(items));
        d->setCaret(1, 1);
    } else {
        const int c = d->selection.endItem;
        const int o = d->selection.endOffset;
        const RichItem& item = d->document.item(c);
        fresh.paraNo = item.paraNo;
        if (o <= d->before(c) && !(item.isText() && item.text.isEmpty() && !item.paragraphStart)) {
            // At an item's start: the item begins a new paragraph (an empty one stays before).
            if (item.paragraphStart) {
                std::vector<RichItem> items;
                items.push_back(std::move(fresh));
                d->replace(c, 0, std::move(items));
                d->setCaret(c + 1, d->before(c + 1));
            } else {
                RichItem& start = d->touch(c);
                start.paragraphStart = true;
                start.lineBreak = false;
                d->setCaret(c, d->before(c));
            }
        } else if (o >= d->after(c)) {
            const bool nextStartsParagraph = c + 1 >= d->count() || d->document.item(c + 1).paragraphStart;
            if (nextStartsParagraph) {
                std::vector<RichItem> items;
                items.push_back(std::move(fresh));
                d->replace(c + 1, 0, std::move(items));
                d->setCaret(c + 1, 1);
            } else {
                RichItem& next = d->touch(c + 1);
                next.paragraphStart = true;
                next.lineBreak = false;
                d->setCaret(c + 1, d->before(c + 1));
            }
        } else {
            splitTextItem(*d, c, o, true, false);
            d->setCaret(c + 1, 1);
        }
    }
    reportDirtyEdit();
}

void RichViewEditor::insertLineBreak()
{
    if (m_readOnly)
        return;
    if (!d->step)
        d->resetDirty();
    StepScope scope(*d, QStringLiteral("rvutInsertLineBreak"));
    removeSelectedForInsert();
    RichItem fresh;
    fresh.styleNo = currentTextStyle();
    fresh.paragraphStart = false;
    fresh.lineBreak = true;
    if (d->count() == 0) {
        RichItem start;
        start.styleNo = fresh.styleNo;
        std::vector<RichItem> items;
        items.push_back(std::move(start));
        items.push_back(std::move(fresh));
        d->replace(0, 0, std::move(items));
        d->setCaret(1, 1);
    } else {
        const int c = d->selection.endItem;
        const int o = d->selection.endOffset;
        const RichItem& item = d->document.item(c);
        fresh.paraNo = item.paraNo;
        if (o <= d->before(c) && !item.paragraphStart && !item.lineBreak) {
            RichItem& start = d->touch(c); // the item moves to the new line
            start.lineBreak = true;
            d->setCaret(c, d->before(c));
        } else if (o <= d->before(c)) {
            // At a line's start: an empty item keeps the line, the item goes down.
            RichItem empty;
            empty.styleNo = fresh.styleNo;
            empty.paraNo = item.paraNo;
            empty.paragraphStart = item.paragraphStart;
            empty.lineBreak = item.lineBreak;
            RichItem& moved = d->touch(c);
            moved.paragraphStart = false;
            moved.lineBreak = true;
            std::vector<RichItem> items;
            items.push_back(std::move(empty));
            d->replace(c, 0, std::move(items));
            d->setCaret(c + 1, d->before(c + 1));
        } else if (o >= d->after(c)) {
            const bool nextInParagraph = c + 1 < d->count() && !d->document.item(c + 1).paragraphStart
                                         && !d->document.item(c + 1).lineBreak;
            if (nextInParagraph) {
                d->touch(c + 1).lineBreak = true;
                d->setCaret(c + 1, d->before(c + 1));
            } else {
                std::vector<RichItem> items;
                items.push_back(std::move(fresh));
                d->replace(c + 1, 0, std::move(items));
                d->setCaret(c + 1, 1);
            }
        } else {
            splitTextItem(*d, c, o, false, true);
            d->setCaret(c + 1, 1);
        }
    }
    reportDirtyEdit();
}

bool RichViewEditor::insertControl(const QString& name, std::unique_ptr<RichControl> control, int vAlign)
{
    if (m_readOnly || !control)
        return false;
    StepScope scope(*d, QStringLiteral("rvutInsert"));
    removeSelectedForInsert();
    if (QWidget* widget = control->widget()) {
        // Hidden until the item's "visible" property shows it; without a view it has no parent.
        widget->hide();
        if (QWidget* host = hostWidget())
            widget->setParent(host);
    }
    RichItem item;
    item.styleNo = rvsComponent;
    item.text = name;
    item.vAlign = vAlign;
    item.control = std::move(control);
    std::vector<RichItem> items;
    items.push_back(std::move(item));
    const auto [first, last] = insertAtCaret(*d, std::move(items));
    reportEdit(first, last);
    return true;
}

void RichViewEditor::insertFragment(const RichDocument& fragment, const RVStyle& fragmentStyle)
{
    if (m_readOnly || fragment.itemCount() == 0)
        return;
    insertOwnedFragment(fragment.clone(), fragmentStyle);
}

void RichViewEditor::insertOwnedFragment(RichDocument copy, const RVStyle& fragmentStyle)
{
    if (m_readOnly || copy.itemCount() == 0)
        return;
    normalize(copy);
    StyleMerger(fragmentStyle, m_style).apply(copy);
    StepScope scope(*d, QStringLiteral("rvutInsert"));
    removeSelectedForInsert();
    const auto [first, last] = insertAtCaret(*d, takeAll(copy));
    reportEdit(first, last);
}

void RichViewEditor::applyTextStyle(int styleNo)
{
    if (m_readOnly || styleNo < 0 || styleNo >= m_style.textStyles.size() || !hasSelection())
        return;
    StepScope scope(*d, QStringLiteral("rvutStyleNo"));
    auto [a, b] = d->ordered();
    // Cut partly selected text items at the selection's ends.
    auto split = [&](int i, int offset) { splitTextItem(*d, i, offset, false, false); };
    if (d->document.item(b.item).isText() && b.offset > 1 && b.offset < d->after(b.item))
        split(b.item, b.offset);
    if (d->document.item(a.item).isText() && a.offset > 1 && a.offset < d->after(a.item)) {
        split(a.item, a.offset);
        if (b.item == a.item)
            b = {a.item + 1, b.offset - a.offset + 1};
        else
            ++b.item;
        a = {a.item + 1, 1};
    }
    // An end item touched only at its edge is not selected.
    int first = a.item;
    int last = b.item;
    if (first < last && a.offset >= d->after(first))
        ++first;
    if (first < last && b.offset <= d->before(last))
        --last;
    for (int i = first; i <= last; ++i) {
        const RichItem& item = d->document.item(i);
        if (item.isText() && item.styleNo != styleNo)
            d->touch(i).styleNo = styleNo;
    }
    // Keep the selection on the same characters, in the order it was made.
    const RVSelection made = d->selection;
    const bool forward = Position{made.startItem, made.startOffset} <= Position{made.endItem, made.endOffset};
    d->selection = forward ? RVSelection{a.item, a.offset, b.item, b.offset} : RVSelection{b.item, b.offset, a.item, a.offset};
    if (!(m_style.textStyles[styleNo].protection & rvprDoNotAutoSwitch))
        d->lastTextStyle = styleNo;
    onItemsChanged(a.item, b.item);
    change();
}

namespace {

// True when no character of the text has a case variant, so that a search without regard to
// case finds exactly what a case-sensitive one finds. A character is without variants when its
// upper, lower and folded forms are itself and no other character folds to it (U+1E9E folds to
// "ß", the Kelvin sign to "k"). Characters outside the basic plane go the slow way.
bool withoutCaseVariants(const QString& text)
{
    static const std::vector<bool> foldTargets = [] {
        std::vector<bool> targets(0x10000, false);
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded != c && folded < 0x10000)
                targets[folded] = true;
        }
        return targets;
    }();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || foldTargets[u] || c.toUpper() != c || c.toLower() != c || c.toCaseFolded() != c)
            return false;
    }
    return true;
}

} // namespace

namespace {

// The first place of needle in text from `from` on, case-sensitive: the first character is looked
// for alone, which the vectorised character search does at memory speed, and the rest compared
// where it stands. Markers begin with a character that is rare in text.
qsizetype indexOfPlain(QStringView text, QStringView needle, qsizetype from)
{
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    for (qsizetype q = text.indexOf(first, from); q >= 0 && q + needle.size() <= text.size();
         q = text.indexOf(first, q + 1)) {
        if (text.sliced(q + 1).startsWith(rest))
            return q;
    }
    return -1;
}

} // namespace

bool RichViewEditor::searchText(const QString& text)
{
    if (text.isEmpty() || d->count() == 0)
        return false;
    // The markers the pairing walk looks for have no letters: the plain search is much cheaper.
    const Qt::CaseSensitivity sensitivity = withoutCaseVariants(text) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int itemNo = d->selection.endItem;
    qsizetype from = d->document.item(itemNo).isText() ? d->selection.endOffset - 1 : 0;
    if (!d->document.item(itemNo).isText())
        ++itemNo;
    for (; itemNo < d->count(); ++itemNo, from = 0) {
        const RichItem& item = d->document.item(itemNo);
        if (!item.isText() || item.text.size() - from < text.size())
            continue;
        const qsizetype found = sensitivity == Qt::CaseSensitive ? indexOfPlain(item.text, text, from)
                                                                 : item.text.indexOf(text, from, sensitivity);
        if (found >= 0) {
            selectRange(itemNo, int(found) + 1, itemNo, int(found + text.size()) + 1);
            return true;
        }
    }
    return false;
}

void RichViewEditor::beginItemModify(int itemNo) { (void)itemNo; }

void RichViewEditor::endItemModify(int itemNo) { onItemsChanged(itemNo, itemNo); }

void RichViewEditor::setCurrentItemIntProperty(const QString& name, int value, bool relayout)
{
    if (m_readOnly || d->count() == 0)
        return;
    StepScope scope(*d, QStringLiteral("rvutModifyItem"));
    const int itemNo = d->selection.endItem;
    RichItem& item = d->touch(itemNo);
    item.setIntProperty(name, value);
    if (name == QLatin1String("visible") && item.control) {
        // Only a control that lives in a view can be shown; a parentless one would become a
        // window of its own.
        if (QWidget* widget = item.control->widget(); widget && widget->parentWidget())
            widget->setVisible(value != 0);
    }
    if (relayout)
        onItemsChanged(itemNo, itemNo);
    change();
}

void RichViewEditor::clear()
{
    d->document.clear();
    d->selection = {};
    d->undo.clear();
    d->redo.clear();
    d->groupOpen = false;
    d->step = nullptr;
    d->resetDirty();
    m_modified = false;
    onItemsChanged(0, -1);
    onSelectionChanged();
}

void RichViewEditor::setDocument(RichDocument document)
{
    clear();
    clampStyles(document, m_style);
    normalize(document);
    d->document = std::move(document);
    d->lastTextStyle = 0;
    if (d->count() > 0)
        selectRange(0, 0, 0, 0);
    onItemsChanged(0, d->count() - 1);
}

void RichViewEditor::format() {}

void RichViewEditor::scrollToTop() {}

// --- styles ---

namespace {

struct UsedStyles {
    std::vector<bool> text;
    std::vector<bool> para;
    std::vector<bool> list;

    void collect(const RichDocument& document)
    {
        for (int i = 0; i < document.itemCount(); ++i) {
            const RichItem& item = document.item(i);
            if (item.isText() && std::size_t(item.styleNo) < text.size())
                text[std::size_t(item.styleNo)] = true;
            if (item.paraNo >= 0 && std::size_t(item.paraNo) < para.size())
                para[std::size_t(item.paraNo)] = true;
            if (item.styleNo == rvsListMarker && item.listNo >= 0 && std::size_t(item.listNo) < list.size())
                list[std::size_t(item.listNo)] = true;
            if (item.table) {
                for (const auto& row : item.table->rows) {
                    for (const RichTableCell& cell : row)
                        collect(*cell.document);
                }
            }
        }
    }
};

// old number -> new number (-1: deleted), keeping used entries and, where asked, entry 0.
template <typename List>
std::vector<int> compact(List& list, const std::vector<bool>& used, bool keepFirst)
{
    std::vector<int> map(used.size(), -1);
    List kept;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i] || (keepFirst && i == 0)) {
            map[i] = int(kept.size());
            kept.append(list[qsizetype(i)]);
        }
    }
    list = kept;
    return map;
}

void renumber(RichDocument& document, const std::vector<int>* text, const std::vector<int>* para,
              const std::vector<int>* list)
{
    auto mapped = [](const std::vector<int>& map, int n) {
        return n >= 0 && std::size_t(n) < map.size() && map[std::size_t(n)] >= 0 ? map[std::size_t(n)] : 0;
    };
    for (int i = 0; i < document.itemCount(); ++i) {
        RichItem& item = document.item(i);
        if (text && item.isText())
            item.styleNo = mapped(*text, item.styleNo);
        if (para)
            item.paraNo = mapped(*para, item.paraNo);
        if (list && item.styleNo == rvsListMarker && item.listNo >= 0)
            item.listNo = mapped(*list, item.listNo);
        if (item.table) {
            for (auto& row : item.table->rows) {
                for (RichTableCell& cell : row)
                    renumber(*cell.document, text, para, list);
            }
        }
    }
}

} // namespace

void RichViewEditor::deleteUnusedStyles(bool textStyles, bool paraStyles, bool listStyles)
{
    UsedStyles used{std::vector<bool>(std::size_t(m_style.textStyles.size())),
                    std::vector<bool>(std::size_t(m_style.paraStyles.size())),
                    std::vector<bool>(std::size_t(m_style.listStyles.size()))};
    used.collect(d->document);
    std::vector<int> textMap;
    std::vector<int> paraMap;
    std::vector<int> listMap;
    if (textStyles) {
        textMap = compact(m_style.textStyles, used.text, true);
        // Style references inside the sheet follow their styles.
        for (TextStyle& style : m_style.textStyles) {
            for (int* ref : {&style.baseStyleNo, &style.nextStyleNo}) {
                if (*ref >= 0)
                    *ref = std::size_t(*ref) < textMap.size() ? textMap[std::size_t(*ref)] : -1;
            }
        }
        d->lastTextStyle = d->lastTextStyle >= 0 && std::size_t(d->lastTextStyle) < textMap.size()
                && textMap[std::size_t(d->lastTextStyle)] >= 0
            ? textMap[std::size_t(d->lastTextStyle)]
            : 0;
    }
    if (paraStyles)
        paraMap = compact(m_style.paraStyles, used.para, true);
    if (listStyles)
        listMap = compact(m_style.listStyles, used.list, false);
    renumber(d->document, textStyles ? &textMap : nullptr, paraStyles ? &paraMap : nullptr,
             listStyles ? &listMap : nullptr);
    d->undo.clear();
    d->redo.clear();
    d->groupOpen = false;
    onItemsChanged(0, d->count() - 1);
}

// --- own format and clipboard ---

RichDocument RichViewEditor::selectionDocument() const
{
    RichDocument fragment;
    if (!hasSelection())
        return fragment;
    auto [a, b] = d->ordered();
    // An end item the selection only touches at its edge is left out (an empty text item
    // stays: it is an empty paragraph).
    auto touchedOnly = [&](int i, int offset, bool atStart) {
        const RichItem& item = d->document.item(i);
        if (item.isText() && item.text.isEmpty())
            return false;
        return atStart ? offset >= d->after(i) : offset <= d->before(i);
    };
    if (a.item < b.item && touchedOnly(a.item, a.offset, true))
        a = {a.item + 1, d->before(a.item + 1)};
    if (a.item < b.item && touchedOnly(b.item, b.offset, false))
        b = {b.item - 1, d->after(b.item - 1)};
    std::vector<RichItem> items = d->document.cloneItems(a.item, b.item - a.item + 1);
    RichItem& last = items.back();
    if (last.isText())
        last.text.truncate(b.offset - 1);
    RichItem& first = items.front();
    if (first.isText())
        first.text.remove(0, a.offset - 1);
    if (a.item == b.item && !first.isText() && !(a.offset == 0 && b.offset == 1))
        return fragment;
    first.paragraphStart = true;
    first.lineBreak = false;
    fragment.insert(0, std::move(items));
    return fragment;
}

bool RichViewEditor::saveRVF(QIODevice& device, bool selectionOnly) const
{
    QByteArray bytes;
    try {
        bytes = selectionOnly ? RvfWriter::write(selectionDocument(), m_style, m_rvfOptions)
                              : RvfWriter::write(d->document, m_style, m_rvfOptions);
    } catch (const PlatformError&) {
        return false;
    }
    return device.write(bytes) == bytes.size();
}

QByteArray RichViewEditor::saveRVFBytes() const
{
    try {
        return RvfWriter::write(d->document, m_style, m_rvfOptions);
    } catch (const PlatformError&) {
        return QByteArray();
    }
}

void RichViewEditor::loadRVF(QIODevice& device)
{
    // A buffer in memory (how lesson bodies come) is read in place instead of copied.
    QByteArray copy;
    QByteArrayView bytes;
    if (auto* buffer = qobject_cast<QBuffer*>(&device); buffer && buffer->isReadable()) {
        bytes = QByteArrayView(buffer->data()).sliced(std::min(buffer->pos(), qint64(buffer->data().size())));
        buffer->seek(buffer->data().size());
    } else {
        copy = device.readAll();
        bytes = copy;
    }
    RvfContent content = RvfReader::read(bytes, m_rvfOptions);
    if (content.contentFlags & rvf::kHasTextStyles)
        m_style.textStyles = content.style.textStyles;
    if (content.contentFlags & rvf::kHasParaStyles)
        m_style.paraStyles = content.style.paraStyles;
    if (content.contentFlags & rvf::kHasListStyles)
        m_style.listStyles = content.style.listStyles;
    if (!(m_rvfOptions & rvfoLoadDocProperties))
        content.document.setDocProperties(d->document.docProperties());
    setDocument(std::move(content.document));
}

QMimeData* RichViewEditor::createMimeDataForSelection() const
{
    return new RichViewMimeData(selectionDocument(), m_style, m_rvfOptions | kDefaultRVFOptions);
}

void RichViewEditor::copy() const
{
    if (!hasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(createMimeDataForSelection());
}

void RichViewEditor::paste()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime)
        pasteMimeData(*mime);
}

void RichViewEditor::pasteMimeData(const QMimeData& data)
{
    if (m_readOnly)
        return;
    const QString own = QString::fromLatin1(kRichViewMime);
    if (data.hasFormat(own)) {
        if (const auto* copied = qobject_cast<const RichViewMimeData*>(&data)) {
            // Copied in this process: the fragment itself instead of its bytes read back.
            insertOwnedFragment(copied->fragment().clone(), copied->style());
            return;
        }
        RvfContent content = RvfReader::read(data.data(own), kDefaultRVFOptions);
        if (content.contentFlags & rvf::kHasTextStyles) {
            insertOwnedFragment(std::move(content.document), content.style);
        } else {
            clampStyles(content.document, m_style);
            insertOwnedFragment(std::move(content.document), m_style);
        }
        return;
    }
    if (const auto* source = dynamic_cast<const RtfEventSource*>(&data); source && source->canTell()) {
        // Copied in this process with its RTF on request: the events instead of the bytes.
        RVStyle scratch = m_style;
        RichDocument document = richDocumentFromRtfEvents(*source, scratch, m_rtfStyleMode);
        if (document.itemCount() == 0)
            return;
        insertOwnedFragment(std::move(document), scratch);
        return;
    }
    QStringList rtfNames{QString::fromLatin1(kRtfMime)};
    for (const char* name : kRtfMimeAlternatives)
        rtfNames.append(QString::fromLatin1(name));
    for (const QString& name : rtfNames) {
        if (!data.hasFormat(name))
            continue;
        RVStyle scratch = m_style;
        RichDocument document = rtfToRichDocument(data.data(name), scratch, m_rtfStyleMode);
        if (document.itemCount() == 0)
            return;
        // The reader added to a copy of the sheet; the styles it added come over as needed.
        insertOwnedFragment(std::move(document), scratch);
        return;
    }
    if (data.hasText()) {
        const QString text = data.text();
        if (text.isEmpty())
            return;
        RichDocument document;
        const int style = currentTextStyle();
        const QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            bool lineStart = true;
            auto add = [&](RichItem item) {
                item.paragraphStart = lineStart;
                lineStart = false;
                document.append(std::move(item));
            };
            const QStringList parts = line.split(QLatin1Char('\t'));
            for (qsizetype p = 0; p < parts.size(); ++p) {
                if (p > 0) {
                    RichItem tab;
                    tab.styleNo = rvsTab;
                    add(std::move(tab));
                }
                if (parts[p].isEmpty() && parts.size() > 1)
                    continue;
                RichItem item;
                item.styleNo = style;
                item.text = parts[p];
                add(std::move(item));
            }
        }
        insertOwnedFragment(std::move(document), m_style);
        return;
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto picture = std::make_shared<RichPicture>();
        picture->format = "png";
        picture->data = png;
        picture->size = image.size();
        RichDocument document;
        RichItem item;
        item.styleNo = rvsPicture;
        item.setPicture(std::move(picture));
        document.append(std::move(item));
        insertOwnedFragment(std::move(document), m_style);
    }
}
