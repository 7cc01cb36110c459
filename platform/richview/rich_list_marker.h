#pragma once

#include <QString>

#include <vector>

class RichDocument;
class RVStyle;
struct ListLevel;
struct ListStyle;

// The text the list marker item itemNo shows: its bullet, or its level's format ("1.", "a)",
// "2.1") with the numbers of its own level and of the levels above it, each counted over the
// markers of the same list before it. A marker whose list style the sheet lacks shows a bullet.
// Counts back over the document: for one marker; RichListNumbers serves many.
QString listMarkerText(const RichDocument& document, const RVStyle& style, int itemNo);

// The marker texts of one document counted forward once, for callers that ask for many markers
// in document order (laying out a long list, listing its text): each item is looked at once
// however long the list. Valid while the document and the style sheet stay as they were.
class RichListNumbers {
public:
    RichListNumbers(const RichDocument& document, const RVStyle& style);

    // As listMarkerText(document, style, itemNo).
    QString markerText(int itemNo);

private:
    void countTo(int itemNo);

    const RichDocument& m_document;
    const RVStyle& m_style;
    int m_next = 0; // the first item not counted yet
    // Per list style: markers of each level since the last marker of a level above it.
    std::vector<std::vector<int>> m_seen;
    // Per counted numbered marker: its item, and where its numbers (one per level down to its
    // own) begin in m_numbers.
    std::vector<int> m_markerItems;
    std::vector<int> m_numbersFrom;
    std::vector<int> m_numbers;
};
