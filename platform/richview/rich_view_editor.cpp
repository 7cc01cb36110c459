/*
 * Carries out the editing operations on a list of items in which paragraphs and lines are flags on
 * their first item. An operation that alters content opens a StepScope, deletes the selection
 * where it replaces one, changes items through the private state's touch, replace and
 * setParaNoFrom, sets the caret and reports through the hooks last. deleteRange, insertAtCaret and
 * splitTextItem do the shared work on items. The caret is the end of the selection, and the
 * private state keeps the last text style taken for typing. The document's first item must start a
 * paragraph.
 */
#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_view_editor_private.h"

#include <QWidget>

#include <algorithm>
#include <vector>

using namespace rveditor;

// The sheet is held by reference and must outlive the editor.
RichViewEditor::RichViewEditor(RVStyle& style) : m_style(style), d(std::make_unique<RichViewEditorPrivate>()) {}

// Defined here because the header only declares RichViewEditorPrivate, and unique_ptr needs the
// complete type to delete it.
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
    // Without items there is no valid index to clamp to: last would be -1, below the lower bound
    // 0.
    if (d->count() == 0) {
        d->selection = {};
        onSelectionChanged();
        return;
    }
    const int last = d->count() - 1;
    startItem = std::clamp(startItem, 0, last);
    endItem = std::clamp(endItem, 0, last);
    // Clamping turns the start offset 0 into 1 for a text item and pulls an offset past the end
    // back to length + 1.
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
    // The remembered number may point past the end of the sheet, for instance after styles were
    // removed; style 0 stands in then.
    if (style < 0 || style >= m_style.textStyles.size())
        style = 0;
    return style;
}

// --- editing ---

void RichViewEditor::change()
{
    // Set before the hook runs, so onChange already sees modified() as true.
    m_modified = true;
    onChange();
}

namespace rveditor {

// Splits text item c in two at offset, which counts from 1: "abcd" at 3 leaves "ab" in c and puts
// "cd" into c + 1. The clone gives the right part the same style and paragraph number; the two
// flags say whether it starts a paragraph or a line. The caret is left alone, so callers set it
// afterwards.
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

} // namespace rveditor

namespace {

// Deletes the ordered range [a, b) of the document and returns the caret where it stood.
// Paragraphs the range crosses merge; a paragraph that loses all its items keeps an empty
// text item, so the caret has somewhere to stand.
Position deleteRange(RichViewEditorPrivate& d, Position a, Position b, int typingStyle)
{
    // Inside one text item only characters go. Offsets 2 to 4 of "abcd" remove two characters from
    // index 1 and leave "ad".
    if (a.item == b.item) {
        RichItem& item = d.document.item(a.item);
        if (item.isText()) {
            if (a.offset == b.offset)
                return a;
            d.touch(a.item).text.remove(a.offset - 1, b.offset - a.offset);
            // An emptied item stays when it starts a paragraph, since removing it would let what
            // follows run into the paragraph above.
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
    // Copied out because the reference to the first item does not survive the removal below, while
    // its place in the paragraph is still needed.
    const bool firstPara = first.paragraphStart;
    const bool firstLine = first.lineBreak;
    const int paraNo = first.paraNo;
    // Whether something of the first item remains before the range, and of the last item after it.
    // From offset 3 of "Hello" to offset 3 of "World" both hold, leaving "He" and "rld". A
    // non-text item remains whole when the range merely touches its edge.
    const bool keepStart = a.offset > d.before(a.item);
    const bool keepEnd = b.offset < d.after(b.item);
    if (keepStart && first.isText())
        d.touch(a.item).text.truncate(a.offset - 1);
    if (keepEnd && d.document.item(b.item).isText() && b.offset > 1)
        d.touch(b.item).text.remove(0, b.offset - 1);
    // Just the items lying wholly in the range are removed. When two neighbours both keep a part,
    // to is below from and nothing goes. Afterwards from is the index of the first item behind the
    // gap.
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
        // When the range began inside a paragraph, the caret goes to the end of the item before it
        // rather than to the start of the rest.
        if (!firstPara && from > 0)
            return {from - 1, d.after(from - 1)};
        return {from, d.before(from)};
    }
    // The range ended with whole items.
    if (firstPara) {
        // The range took the paragraph's first item but stopped short of its last, so the next
        // item has to start the paragraph, or it would join the one above.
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
    // The first removed item did not start a paragraph, so it was not item 0 and from - 1 is a
    // valid item for the caret.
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
    // currentTextStyle() is evaluated while the selection still stands, so an empty item left
    // behind gets the style of the selected text at the caret.
    const Position caret = deleteRange(*d, a, b, currentTextStyle());
    d->setCaret(caret.item, caret.offset);
}

void RichViewEditor::reportEdit(int firstItem, int lastItem)
{
    // The hooks run in a fixed order: changed items, then selection, then the change itself. The
    // document and caret must be final by now, since a view may read them from any of the three.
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
    // Opened before the first change, so that the deletion belongs to the undo step.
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
    // Taken before items is moved away. The list must not be empty, as its first and last items
    // are used below.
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
            // Just a text item gets here: a non-text item has no offset between 0 and 1, and both
            // are handled above.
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
            // Continuing means at is above 0, so there is an item before it to take the paragraph
            // number from. Inserting x and y followed by a new paragraph z gives x and y that
            // number, while z keeps its own.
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
    // Read before the move, which empties the list.
    const int lastParaNo = items.back().paraNo;
    d.replace(at, 0, std::move(items));
    // What followed the caret in its paragraph now belongs to the last inserted paragraph and must
    // carry its number, or one paragraph would hold two.
    if (at + n < d.count() && !d.document.item(at + n).paragraphStart)
        d.setParaNoFrom(at + n, lastParaNo);
    d.setCaret(at + n - 1, d.after(at + n - 1));
    return {at, at + n - 1};
}

// A document's first item always starts a paragraph; the editing code relies on it.
void normalize(RichDocument& document)
{
    // deleteRange, for one, steps back to the item before a range that did not begin a paragraph,
    // which at item 0 would give -1.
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
    StepScope scope(*d, kTypingStep);
    removeSelectedForInsert();
    // Read once, after the deletion, so that the pasted or typed lines share one style even though
    // the caret moves between them.
    const int style = currentTextStyle();
    // Dropping the carriage returns makes "a\r\nb" two lines, not three. "a\n\nb" splits into "a",
    // an empty line and "b", which gives two paragraph breaks with an empty paragraph between
    // them.
    const QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0)
            insertParagraphBreak();
        if (lines[l].isEmpty())
            continue;
        if (d->count() > 0) {
            const int c = d->selection.endItem;
            const RichItem& item = d->document.item(c);
            // Text goes straight into the caret's item when the style matches or the item is
            // empty. Otherwise, as when the item's style has rvprDoNotAutoSwitch and another style
            // is used for typing, a new item is made and insertAtCaret splits the old one if
            // needed.
            if (item.isText() && (item.styleNo == style || item.text.isEmpty())) {
                RichItem& target = d->touch(c);
                target.styleNo = style;
                // Offset 3 in "ab" is string index 2; after inserting two characters the caret
                // stands at 5.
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
    // Recorded last, when the loop has stopped moving the caret.
    d->typingEnd = d->selection;
}

void RichViewEditor::insertParagraphBreak()
{
    if (m_readOnly)
        return;
    StepScope scope(*d, QStringLiteral("rvutInsertParaBreak"));
    removeSelectedForInsert();
    RichItem fresh;
    fresh.styleNo = currentTextStyle();
    // A break separates two paragraphs, so an empty document gets two empty items, with the caret
    // in the second.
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
        // In an empty text item the offsets before and after are both 1. Inside a paragraph such
        // an item is excluded here and handled as the end of an item, so it stays in the old
        // paragraph and the break comes after it.
        if (o <= d->before(c) && !(item.isText() && item.text.isEmpty() && !item.paragraphStart)) {
            // At an item's start: the item begins a new paragraph (an empty one stays before).
            if (item.paragraphStart) {
                std::vector<RichItem> items;
                items.push_back(std::move(fresh));
                // The new empty item takes place c as the paragraph above, and the caret follows
                // its item to c + 1.
                d->replace(c, 0, std::move(items));
                d->setCaret(c + 1, d->before(c + 1));
            } else {
                RichItem& start = d->touch(c);
                start.paragraphStart = true;
                start.lineBreak = false;
                d->setCaret(c, d->before(c));
            }
        } else if (o >= d->after(c)) {
            // If more of the paragraph follows, its next item can simply start the new paragraph;
            // an empty item is needed only when there is nothing to move down.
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
            // A caret inside "abcd" at offset 3 leaves "ab" here and starts the new paragraph with
            // "cd".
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
    StepScope scope(*d, QStringLiteral("rvutInsertLineBreak"));
    removeSelectedForInsert();
    RichItem fresh;
    fresh.styleNo = currentTextStyle();
    fresh.paragraphStart = false;
    fresh.lineBreak = true;
    // The first item must start a paragraph and cannot be the line break itself, so an empty item
    // goes before it.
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
            // The flags are copied before touch changes them, since item and moved are the same
            // element. The empty item thus keeps the paragraph or line start, and the moved item
            // begins the line below.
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
            // An item already starting a line or paragraph cannot take this break as well, so an
            // empty item then holds the new line.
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
    // The style number marks the item as a control, and its text field holds the item name instead
    // of document text.
    item.styleNo = rvsComponent;
    item.text = name;
    item.vAlign = vAlign;
    item.control = std::move(control);
    std::vector<RichItem> items;
    items.push_back(std::move(item));
    const auto [first, last] = insertAtCaret(*d, std::move(items));
    // Reports the inserted range that insertAtCaret returned.
    reportEdit(first, last);
    return true;
}

void RichViewEditor::insertFragment(const RichDocument& fragment, const RVStyle& fragmentStyle)
{
    if (m_readOnly || fragment.itemCount() == 0)
        return;
    // Inserting takes the items out of the fragment, so the caller's document is cloned first.
    insertOwnedFragment(fragment.clone(), fragmentStyle);
}

void RichViewEditor::insertOwnedFragment(RichDocument copy, const RVStyle& fragmentStyle)
{
    if (m_readOnly || copy.itemCount() == 0)
        return;
    // Gives the fragment's first item the paragraph start that the editing code expects of a
    // document.
    normalize(copy);
    // The copy's style numbers refer to the fragment's sheet and must be translated to this
    // editor's before the items join the document.
    StyleMerger(fragmentStyle, m_style).apply(copy);
    StepScope scope(*d, QStringLiteral("rvutInsert"));
    removeSelectedForInsert();
    const auto [first, last] = insertAtCaret(*d, takeAll(copy));
    reportEdit(first, last);
}

void RichViewEditor::beginItemModify(int itemNo) { (void)itemNo; }

// Reports the item for layout, but neither marks the editor modified nor opens an undo step.
void RichViewEditor::endItemModify(int itemNo) { onItemsChanged(itemNo, itemNo); }

void RichViewEditor::setCurrentItemIntProperty(const QString& name, int value, bool relayout)
{
    if (m_readOnly || d->count() == 0)
        return;
    StepScope scope(*d, QStringLiteral("rvutModifyItem"));
    const int itemNo = d->selection.endItem;
    // Touched before the property is set, like the other item changes in an edit step.
    RichItem& item = d->touch(itemNo);
    item.setIntProperty(name, value);
    if (name == QLatin1String("visible") && item.control) {
        // Only a control that lives in a view can be shown; a parentless one would become a
        // window of its own.
        if (QWidget* widget = item.control->widget(); widget && widget->parentWidget())
            widget->setVisible(value != 0);
    }
    // Without relayout the items hook is skipped, but the change still counts as a modification.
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
    d->typingEnd.reset();
    d->step = nullptr;
    d->resetDirty();
    // Set directly instead of through change(), which would mark the editor modified. The range 0
    // to -1 reported next stands for no items.
    m_modified = false;
    onItemsChanged(0, -1);
    onSelectionChanged();
}

void RichViewEditor::setDocument(RichDocument document)
{
    clear();
    // Brings the document's style numbers into line with the sheet before anything looks a style
    // up by them.
    clampStyles(document, m_style);
    normalize(document);
    d->document = std::move(document);
    // Reset before selectRange, which then takes the first item's style if it is text that allows
    // it; otherwise typing starts with style 0.
    d->lastTextStyle = 0;
    if (d->count() > 0)
        selectRange(0, 0, 0, 0);
    // For an empty document this again reports the empty range 0 to -1.
    onItemsChanged(0, d->count() - 1);
}

void RichViewEditor::format() {}

void RichViewEditor::scrollToTop() {}
