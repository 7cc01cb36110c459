/*
 * Turns a document's flat item list into a stack of paragraphs with known tops, and lays a
 * paragraph out only when it is asked for. m_starts, m_heights and m_cache run in parallel, one
 * entry per paragraph, while m_tree holds partial sums of the heights. rebuild() fills them with
 * estimates; paragraph() later swaps an estimate for the real height through setHeight(), which
 * moves the tops of what follows. The paragraph list is empty until setWidth() with a new width,
 * rebuild() or itemsChanged() has run, so one of them must come first.
 */
#include "platform/richview/widget/rich_view_layout.h"

#include "platform/richview/rich_document.h"
#include "platform/richview/rich_list_marker.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/widget/rich_view_picture_cache.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Laid-out paragraphs kept before far ones are dropped: a few screens full.
constexpr int kCacheLimit = 3000;
// Margin on both sides of the range given to trim(): for paragraphs 1000 to 1020, those from 700
// to 1320 stay.
constexpr int kKeepAround = 300;
constexpr int kDropPerCall = 100;

} // namespace

RichViewLayout::RichViewLayout(const RichDocument& document, const RVStyle& style, RichViewPictureCache& pictures)
    : m_document(document), m_style(style), m_pictures(pictures)
{
}

RichViewLayout::~RichViewLayout() = default;

void RichViewLayout::setWidth(int width)
{
    // estimate() divides by the width, so it must never reach zero.
    width = std::max(width, 8);
    if (width == m_width)
        return;
    m_width = width;
    rebuild();
}

void RichViewLayout::rebuild()
{
    m_metrics.clear(); // the style sheet may have changed with the document
    m_listNumbers.reset();
    m_hoverItem = -1;
    m_itemCount = m_document.itemCount();
    m_starts.clear();
    m_heights.clear();
    m_cache.clear();
    m_cached = 0;
    m_widest = 0;
    for (int i = 0; i < m_itemCount; ++i) {
        if (i == 0 || m_document.item(i).paragraphStart)
            m_starts.push_back(i);
    }
    m_heights.resize(m_starts.size());
    for (std::size_t p = 0; p < m_starts.size(); ++p)
        m_heights[p] = estimate(m_starts[p], endItem(int(p)));
    m_cache.resize(m_starts.size());
    rebuildTree();
}

// Replaces the old paragraphs [p0, p1) by those found in the new items and shifts the starts
// behind them. With 10 old items and 2 inserted, delta is 2, so a new number 5 behind the
// insertion was 3 before.
void RichViewLayout::itemsChanged(int first, int last)
{
    const int count = m_document.itemCount();
    const int oldCount = m_itemCount;
    const int delta = count - oldCount;
    // Ranges that make no sense, an empty layout and a change of the whole document leave nothing
    // to keep.
    if (first > last || first < 0 || last >= count || m_starts.empty() || (first == 0 && last >= count - 1)) {
        rebuild();
        return;
    }
    m_metrics.clear();
    m_listNumbers.reset(); // an edit may renumber every marker behind it
    m_hoverItem = -1; // its number may have moved; the next mouse move sets it again
    // The old paragraphs from the one holding `first` (or the one before, should `first` have
    // joined it) to the one holding the old number of `last`.
    int p0 = paragraphOf(std::min(first, oldCount - 1));
    if (p0 > 0 && m_starts[std::size_t(p0)] >= first)
        --p0;
    const int oldLast = std::clamp(last - delta, 0, oldCount - 1);
    int p1 = paragraphOf(oldLast) + 1; // first old paragraph kept behind
    // A kept paragraph must still start a paragraph where it stood.
    while (p1 < paragraphCount()) {
        const int moved = m_starts[std::size_t(p1)] + delta;
        if (moved > last && moved < count && m_document.item(moved).paragraphStart)
            break;
        ++p1;
    }
    // Items before the change have not moved, so the old start still holds in the new numbering;
    // the end needs the shift.
    const int newFrom = m_starts[std::size_t(p0)];
    const int newTo = p1 < paragraphCount() ? m_starts[std::size_t(p1)] + delta : count;
    std::vector<int> starts;
    for (int i = newFrom; i < newTo; ++i) {
        if (i == newFrom || m_document.item(i).paragraphStart)
            starts.push_back(i);
    }
    const std::size_t a = std::size_t(p0);
    const std::size_t b = std::size_t(p1);
    for (std::size_t p = a; p < b; ++p) {
        if (m_cache[p])
            --m_cached;
    }
    const bool sameCount = starts.size() == b - a;
    m_starts.erase(m_starts.begin() + std::ptrdiff_t(a), m_starts.begin() + std::ptrdiff_t(b));
    m_starts.insert(m_starts.begin() + std::ptrdiff_t(a), starts.begin(), starts.end());
    m_cache.erase(m_cache.begin() + std::ptrdiff_t(a), m_cache.begin() + std::ptrdiff_t(b));
    // The slots are move-only, so the empty ones for the new paragraphs are moved in, not copied.
    std::vector<std::unique_ptr<RichViewParagraph>> fresh(starts.size());
    m_cache.insert(m_cache.begin() + std::ptrdiff_t(a), std::make_move_iterator(fresh.begin()),
                   std::make_move_iterator(fresh.end()));
    m_itemCount = count;
    if (delta != 0) {
        for (std::size_t p = a + starts.size(); p < m_starts.size(); ++p)
            m_starts[p] += delta;
    }
    // endItem() reads m_starts and m_itemCount, so the estimates have to wait until both are up to
    // date.
    std::vector<int> heights;
    for (std::size_t k = 0; k < starts.size(); ++k)
        heights.push_back(estimate(starts[k], endItem(int(a + k))));
    // With the same number of paragraphs the tree keeps its shape and takes the differences;
    // otherwise its indexes have shifted and it is built anew.
    if (sameCount) {
        for (std::size_t k = 0; k < heights.size(); ++k)
            setHeight(int(a + k), heights[k]);
    } else {
        m_heights.erase(m_heights.begin() + std::ptrdiff_t(a), m_heights.begin() + std::ptrdiff_t(b));
        m_heights.insert(m_heights.begin() + std::ptrdiff_t(a), heights.begin(), heights.end());
        rebuildTree();
    }
}

int RichViewLayout::endItem(int paragraph) const
{
    const std::size_t next = std::size_t(paragraph) + 1;
    return next < m_starts.size() ? m_starts[next] : m_itemCount;
}

// The last start at or before the item: with starts 0, 3 and 7, item 5 gives paragraph 1. Numbers
// past the end give the last paragraph.
int RichViewLayout::paragraphOf(int item) const
{
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), item);
    return std::max(0, int(it - m_starts.begin()) - 1);
}

// Sums the heights before the paragraph by clearing the lowest set bit each step: for 6 it adds
// nodes 6 and 4. Passing paragraphCount() gives the total.
int RichViewLayout::top(int paragraph) const
{
    int sum = 0;
    for (int i = paragraph; i > 0; i -= i & -i)
        sum += m_tree[std::size_t(i)];
    return sum;
}

int RichViewLayout::totalHeight() const { return top(paragraphCount()); }

// With heights 10, 20 and 30, y = 30 takes node 2 (sum 30) and stops before node 3, giving index
// 2: a paragraph owns its top edge, not its bottom one.
int RichViewLayout::paragraphAt(int y) const
{
    const int n = paragraphCount();
    if (n == 0)
        return 0;
    // Fenwick descent: the largest index whose prefix sum is <= y.
    int index = 0;
    int step = 1;
    while (step * 2 <= n)
        step *= 2;
    int remaining = y;
    for (; step > 0; step /= 2) {
        const int next = index + step;
        if (next <= n && m_tree[std::size_t(next)] <= remaining) {
            index = next;
            remaining -= m_tree[std::size_t(next)];
        }
    }
    return std::clamp(index, 0, n - 1);
}

// May change heights: replacing the estimate moves the tops of later paragraphs, so tops read
// before this call can be stale. The reference lasts until the slot is dropped by trim(),
// setHoverItem(), itemsChanged() or a rebuild.
const RichViewParagraph& RichViewLayout::paragraph(int paragraph)
{
    auto& slot = m_cache[std::size_t(paragraph)];
    if (!slot) {
        if (!m_listNumbers)
            m_listNumbers = std::make_unique<RichListNumbers>(m_document, m_style);
        RichViewParagraph::Context context{m_document, m_style, m_pictures, 0, m_hoverItem, m_listNumbers.get()};
        slot = std::make_unique<RichViewParagraph>(context, firstItem(paragraph), endItem(paragraph), m_width);
        ++m_cached;
        // Grows until the next rebuild(); dropping a wide paragraph from the cache does not lower
        // it.
        m_widest = std::max(m_widest, slot->naturalWidth());
        setHeight(paragraph, slot->height());
    }
    return *slot;
}

// Only empties the slots; the new colours appear when paragraph() builds them again. If both items
// share a paragraph, the second pass finds the slot empty and m_cached is not lowered twice.
void RichViewLayout::setHoverItem(int item)
{
    if (item == m_hoverItem)
        return;
    for (const int old : {m_hoverItem, item}) {
        if (old < 0 || old >= m_itemCount || m_starts.empty())
            continue;
        auto& slot = m_cache[std::size_t(paragraphOf(old))];
        if (slot) {
            slot.reset();
            --m_cached;
        }
    }
    m_hoverItem = item;
}

void RichViewLayout::trim(int first, int last)
{
    if (m_cached <= kCacheLimit)
        return;
    // A few at a time: dropping thousands of layouts at once would stall one frame.
    int dropped = 0;
    // Goes from the top of the document, so the earliest far paragraphs go first. Their heights
    // stay in place and nothing on screen moves.
    for (int p = 0; p < paragraphCount() && dropped < kDropPerCall; ++p) {
        if (m_cache[std::size_t(p)] && (p < first - kKeepAround || p > last + kKeepAround)) {
            m_cache[std::size_t(p)].reset();
            --m_cached;
            ++dropped;
        }
    }
}

// Measures a text style once and remembers it until the metrics are cleared. Unknown numbers share
// entry 0. The reference may dangle after the next call, which can grow the vector.
const RichViewLayout::StyleMetrics& RichViewLayout::metrics(int styleNo)
{
    if (styleNo < 0 || styleNo >= m_style.textStyles.size())
        styleNo = 0;
    if (m_metrics.size() <= std::size_t(styleNo))
        m_metrics.resize(std::size_t(styleNo) + 1);
    StyleMetrics& m = m_metrics[std::size_t(styleNo)];
    if (!m.known) {
        const QFontMetricsF fm(m_style.textStyles.isEmpty() ? QFont() : RichViewParagraph::font(m_style.textStyles[styleNo]));
        m.averageCharWidth = std::max(1.0, fm.averageCharWidth());
        m.lineHeight = std::max(1, int(std::ceil(fm.height())));
        m.known = true;
    }
    return m;
}

// Guesses a height without wrapping: 1300 pixels of content at width 600 make 3 lines, and with a
// line height of 16 and a picture 100 high the result is 3 * 16 + 84 = 132 plus spacing. The
// tallest object replaces one line's height instead of adding to it.
int RichViewLayout::estimate(int first, int end)
{
    if (first >= end)
        return 0;
    double width = 0;
    int tallest = 0;
    int lineHeight = 0;
    for (int i = first; i < end; ++i) {
        const RichItem& item = m_document.item(i);
        if (item.isText()) {
            const StyleMetrics& m = metrics(item.styleNo);
            width += m.averageCharWidth * double(item.text.size());
            lineHeight = std::max(lineHeight, m.lineHeight);
        } else if (item.picture()) {
            width += item.picture()->size.width();
            tallest = std::max(tallest, item.picture()->size.height());
        } else if (item.table) {
            tallest = std::max(tallest, 20 * int(item.table->rows.size()));
        }
    }
    if (lineHeight == 0)
        lineHeight = metrics(0).lineHeight;
    const int lines = std::max(1, int(std::ceil(width / m_width)));
    const RichItem& head = m_document.item(first);
    int spacing = 0;
    if (head.paraNo >= 0 && head.paraNo < m_style.paraStyles.size())
        spacing = m_style.paraStyles[head.paraNo].spaceBefore + m_style.paraStyles[head.paraNo].spaceAfter;
    return lines * lineHeight + std::max(0, tallest - lineHeight) + std::clamp(spacing, 0, 2000);
}

// Adds the difference to the nodes whose sums include this paragraph: for paragraph 2 of 8 these
// are nodes 3, 4 and 8.
void RichViewLayout::setHeight(int paragraph, int height)
{
    const int delta = height - m_heights[std::size_t(paragraph)];
    if (delta == 0)
        return;
    m_heights[std::size_t(paragraph)] = height;
    const int n = paragraphCount();
    for (int i = paragraph + 1; i <= n; i += i & -i)
        m_tree[std::size_t(i)] += delta;
}

// Linear build: a node is complete when the loop reaches it, since its children have smaller
// numbers, and then passes its sum to its parent. Heights 10, 20, 30, 40 give nodes 10, 30, 30,
// 100.
void RichViewLayout::rebuildTree()
{
    const int n = paragraphCount();
    m_tree.assign(std::size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        m_tree[std::size_t(i)] += m_heights[std::size_t(i - 1)];
        const int parent = i + (i & -i);
        if (parent <= n)
            m_tree[std::size_t(parent)] += m_tree[std::size_t(i)];
    }
}
