/*
 * Keeps the style numbers stored in items in step with the style lists they index. Items from
 * elsewhere are either translated to a target sheet, which gains the styles it lacks, or clamped
 * to it when they bring no sheet. In the editor itself, a text style is applied to the selection
 * by splitting items at its ends within one undo step, and unused styles are removed by compacting
 * the lists and then renumbering the items. Table cells hold documents of their own, so merging,
 * clamping, collecting and renumbering all recurse into them.
 */
#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_view_editor_private.h"

#include <cstddef>
#include <vector>

using namespace rveditor;

namespace rveditor {

// Each cache has one entry per source style, with -1 for "not mapped yet". Both sheets are kept by
// reference and must outlive the merger.
StyleMerger::StyleMerger(const RVStyle& from, RVStyle& to)
    : m_from(from), m_to(to), m_text(std::size_t(from.textStyles.size()), -1),
      m_para(std::size_t(from.paraStyles.size()), -1), m_list(std::size_t(from.listStyles.size()), -1)
{
}

void StyleMerger::apply(RichDocument& document)
{
    for (int i = 0; i < document.itemCount(); ++i)
        apply(document.item(i));
}

// Rewrites the numbers in place, so it may run only once per item: a second run would take target
// numbers for source numbers.
void StyleMerger::apply(RichItem& item)
{
    // In other items styleNo tells the kind, such as rvsListMarker, and must not be translated.
    if (item.isText())
        item.styleNo = map(item.styleNo, m_text, m_from.textStyles, [&](const TextStyle& s) {
            return m_to.addTextStyleIfNeeded(s);
        });
    item.paraNo = map(item.paraNo, m_para, m_from.paraStyles, [&](const ParaStyle& s) {
        return m_to.addParaStyleIfNeeded(s);
    });
    if (item.styleNo == rvsListMarker && item.listNo >= 0)
        item.listNo = map(item.listNo, m_list, m_from.listStyles, [&](const ListStyle& s) {
            return m_to.addListStyleIfNeeded(s, m_list); // two lists of the fragment stay two
        });
    if (item.table) {
        // Cells go through the same caches, so a style used both in a cell and outside it gets one
        // target number.
        for (auto& row : item.table->rows) {
            for (RichTableCell& cell : row)
                apply(*cell.document);
        }
    }
}

template <typename List, typename Add>
int StyleMerger::map(int number, std::vector<int>& cache, const List& styles, Add add)
{
    // An empty source list also means an empty cache, which the lookup below could not index.
    if (styles.isEmpty())
        return 0;
    if (number < 0 || number >= styles.size())
        number = 0;
    int& mapped = cache[std::size_t(number)];
    // Only the first use of a style asks the target sheet. If source style 2 is given number 5
    // there, cache[2] becomes 5 and later items numbered 2 take it from the cache.
    if (mapped < 0) {
        const auto style = styles[number]; // a copy: adding may grow the list it is in
        mapped = add(style);
    }
    return mapped;
}

void clampStyles(RichDocument& document, const RVStyle& style)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        RichItem& item = document.item(i);
        if (item.isText() && item.styleNo >= style.textStyles.size())
            item.styleNo = 0;
        if (item.paraNo < 0 || item.paraNo >= style.paraStyles.size())
            item.paraNo = 0;
        // A marker whose list does not exist gets -1 rather than 0, so that it does not join an
        // unrelated list. StyleMerger and renumber leave negative list numbers alone.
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

} // namespace rveditor

void RichViewEditor::applyTextStyle(int styleNo)
{
    if (m_readOnly || styleNo < 0 || styleNo >= m_style.textStyles.size() || !hasSelection())
        return;
    // Opened before the splits, so that all that is recorded from here on is undone together.
    // Inside another operation it joins that one's step.
    StepScope scope(*d, QStringLiteral("rvutStyleNo"));
    auto [a, b] = d->ordered();
    // Cut partly selected text items at the selection's ends.
    auto split = [&](int i, int offset) { splitTextItem(*d, i, offset, false, false); };
    // The end is cut first, while a still holds: a cut at the start would move the end along.
    // Offsets at an item's edge are not cut, as that would leave an empty text item.
    if (d->document.item(b.item).isText() && b.offset > 1 && b.offset < d->after(b.item))
        split(b.item, b.offset);
    if (d->document.item(a.item).isText() && a.offset > 1 && a.offset < d->after(a.item)) {
        split(a.item, a.offset);
        // For "Hello" in item 3 selected from 2 to 4, the cut at the end leaves "Hel" and this one
        // "H" and "el". The selection is then item 4 from 1 to 4 - 2 + 1 = 3. When the end lies in
        // a later item, only its item number moves, by the one item inserted.
        if (b.item == a.item)
            b = {a.item + 1, b.offset - a.offset + 1};
        else
            ++b.item;
        a = {a.item + 1, 1};
    }
    // An end item touched only at its edge is not selected.
    int first = a.item;
    // The range to restyle is kept apart from a and b, which still serve to restore the selection.
    int last = b.item;
    if (first < last && a.offset >= d->after(first))
        ++first;
    if (first < last && b.offset <= d->before(last))
        --last;
    for (int i = first; i <= last; ++i) {
        const RichItem& item = d->document.item(i);
        // Items that already have the style are not touched and so add no undo record.
        if (item.isText() && item.styleNo != styleNo)
            d->touch(i).styleNo = styleNo;
    }
    // Keep the selection on the same characters, in the order it was made.
    const RVSelection made = d->selection;
    // Only the order of the two ends is read from the old selection; the positions come from a and
    // b, which follow the splits.
    const bool forward = Position{made.startItem, made.startOffset} <= Position{made.endItem, made.endOffset};
    d->selection = forward ? RVSelection{a.item, a.offset, b.item, b.offset} : RVSelection{b.item, b.offset, a.item, a.offset};
    // A style with this flag is applied to the selection but does not become lastTextStyle.
    if (!(m_style.textStyles[styleNo].protection & rvprDoNotAutoSwitch))
        d->lastTextStyle = styleNo;
    onItemsChanged(a.item, b.item);
    change();
}

namespace {

// The vectors must be sized to the style lists before collect() runs, because their sizes serve as
// the range check.
struct UsedStyles {
    std::vector<bool> text;
    std::vector<bool> para;
    std::vector<bool> list;

    void collect(const RichDocument& document)
    {
        for (int i = 0; i < document.itemCount(); ++i) {
            const RichItem& item = document.item(i);
            // A negative number turns into a huge one in the cast and fails the test, so it marks
            // nothing.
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
    // used must be as long as list. With used = {no, yes, no, yes} and keepFirst, the map becomes
    // {0, 1, -1, 2} and three entries are kept in their old order.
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

// A null map leaves that kind of number unchanged.
void renumber(RichDocument& document, const std::vector<int>* text, const std::vector<int>* para,
              const std::vector<int>* list)
{
    auto mapped = [](const std::vector<int>& map, int n) {
        // A number that is out of range or whose style was deleted falls back to 0.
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
    // Has to run before any list is compacted, since the marks are indexed by the old numbers.
    used.collect(d->document);
    std::vector<int> textMap;
    std::vector<int> paraMap;
    std::vector<int> listMap;
    if (textStyles) {
        // Entry 0 stays even when unused because it is the fallback for numbers without a mapping.
        // List styles are compacted without this, so their list may end up empty.
        textMap = compact(m_style.textStyles, used.text, true);
        // Style references inside the sheet follow their styles.
        for (TextStyle& style : m_style.textStyles) {
            for (int* ref : {&style.baseStyleNo, &style.nextStyleNo}) {
                // Only items count as users. A style named just by another style's baseStyleNo or
                // nextStyleNo is deleted, and the reference becomes -1.
                if (*ref >= 0)
                    *ref = std::size_t(*ref) < textMap.size() ? textMap[std::size_t(*ref)] : -1;
            }
        }
        // The remembered style follows its new number, or goes back to 0 if it was deleted.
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
    // Undo and redo records hold items with the old numbers, which would point at other styles if
    // brought back. With the steps gone there is no open group or typing step left to join, so
    // those marks are reset too.
    d->undo.clear();
    d->redo.clear();
    d->groupOpen = false;
    d->typingEnd.reset();
    onItemsChanged(0, d->count() - 1);
}
