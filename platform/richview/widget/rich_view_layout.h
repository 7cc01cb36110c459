#pragma once

#include "platform/richview/widget/rich_view_paragraph.h"

#include <memory>
#include <vector>

class RichDocument;
class RichViewPictureCache;
class RVStyle;

// The vertical layout of a whole document: where each paragraph starts (its first item) and
// how high it is. Only paragraphs that are shown get laid out (RichViewParagraph, kept as a
// cache); the others carry a cheap estimate that is replaced once they are laid out. Heights
// sit in a Fenwick tree, so the top of a paragraph and the paragraph at a height cost
// O(log n) and a changed height does not touch the rest.
class RichViewLayout {
public:
    RichViewLayout(const RichDocument& document, const RVStyle& style, RichViewPictureCache& pictures);
    ~RichViewLayout();

    // Wrap width; a new width drops every laid-out paragraph.
    void setWidth(int width);
    int width() const { return m_width; }
    // Forgets everything and reads the paragraph structure again (O(items), no layout).
    void rebuild();
    // Items [first, last] changed (numbered as now); the items behind them moved by the
    // difference between the item count now and at the last call. Rebuilds the paragraphs
    // they touch and keeps the others.
    void itemsChanged(int first, int last);

    int paragraphCount() const { return int(m_starts.size()); }
    int firstItem(int paragraph) const { return m_starts[std::size_t(paragraph)]; }
    int endItem(int paragraph) const;
    int paragraphOf(int item) const;
    int top(int paragraph) const;
    int height(int paragraph) const { return m_heights[std::size_t(paragraph)]; }
    int totalHeight() const;
    // The paragraph at a height (the last one below the end).
    int paragraphAt(int y) const;
    // The paragraph laid out (built now when it is not cached).
    const RichViewParagraph& paragraph(int paragraph);
    bool isLaidOut(int paragraph) const { return m_cache[std::size_t(paragraph)] != nullptr; }
    // The hypertext item shown in its hover colours (-1: none); relays out the paragraphs of
    // the old and the new one.
    void setHoverItem(int item);
    int hoverItem() const { return m_hoverItem; }
    // Drops laid-out paragraphs far from [first, last] when the cache is large.
    void trim(int first, int last);
    int widestLaidOut() const { return m_widest; }

private:
    int estimate(int first, int end);
    void setHeight(int paragraph, int height);
    void rebuildTree();
    struct StyleMetrics {
        double averageCharWidth = 0;
        int lineHeight = 0;
        bool known = false;
    };
    const StyleMetrics& metrics(int styleNo);

    const RichDocument& m_document;
    const RVStyle& m_style;
    RichViewPictureCache& m_pictures;
    int m_width = 600;
    int m_itemCount = 0;
    int m_widest = 0;
    int m_hoverItem = -1;
    std::vector<int> m_starts;
    std::vector<int> m_heights;
    std::vector<int> m_tree; // Fenwick tree over m_heights, 1-based
    std::vector<std::unique_ptr<RichViewParagraph>> m_cache;
    std::unique_ptr<RichListNumbers> m_listNumbers; // made on the first paragraph laid out
    int m_cached = 0;
    std::vector<StyleMetrics> m_metrics;
};
