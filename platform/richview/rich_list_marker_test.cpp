/*
 * Checks marker labels by building small documents out of list and level pairs and comparing all
 * their labels, joined by spaces, with one expected string. Each set of entries is run through
 * both ways of counting against the same expectation, so a difference between them shows up as a
 * failure.
 */
#include "platform/richview/rich_list_marker.h"

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace {

ListLevel numbered(RVListKind kind, const QString& format, int startFrom = 1)
{
    ListLevel level;
    level.kind = kind;
    level.formatString = format;
    level.startFrom = startFrom;
    return level;
}

// One paragraph per entry: a marker of list `list` at `level`, then a word.
struct Entry {
    int list;
    int level;
};

enum class Counting { Back, Forward };

// The labels the markers show, one space between them, each marker counted back for itself or
// all counted forward once.
std::string labels(const RVStyle& style, const std::vector<Entry>& entries, Counting counting = Counting::Back)
{
    RichDocument document;
    std::vector<int> markers;
    for (const Entry& entry : entries) {
        RichItem marker;
        marker.styleNo = rvsListMarker;
        marker.listNo = entry.list;
        marker.listLevel = entry.level;
        // Noted before the append, when the count is the index the marker will get. A word follows
        // each marker, so the markers stand at 0, 2, 4 and so on.
        markers.push_back(document.itemCount());
        document.append(std::move(marker));
        RichItem text;
        // Keeps the word in the marker's paragraph.
        text.paragraphStart = false;
        text.text = QStringLiteral("Wort");
        document.append(std::move(text));
    }
    QStringList out;
    // Made only after the document is filled, and shared by all markers of the run, so the forward
    // way is tested with its counts carried from one marker to the next.
    RichListNumbers numbers(document, style);
    for (const int m : markers)
        out << (counting == Counting::Back ? listMarkerText(document, style, m) : numbers.markerText(m));
    return out.join(u' ').toStdString();
}

} // namespace

TEST(ListMarkerText, EachLevelNumbersItsOwnPlaceholderAndThoseAboveIt)
{
    RVStyle style;
    ListStyle outline; // as Word and LibreOffice write it: "1.", then "a)", then "1.1.i"
    outline.levels = {numbered(RVListKind::Decimal, QStringLiteral("%0:s.")),
                      numbered(RVListKind::LowerAlpha, QStringLiteral("%1:s)")),
                      numbered(RVListKind::LowerRoman, QStringLiteral("%0:s.%1:s.%2:s"))};
    ListStyle other;
    // Starts at 4, so the first label is "IV"; this shows that the start value is used and not a
    // fixed 1.
    other.levels = {numbered(RVListKind::UpperRoman, QStringLiteral("%0:s"), 4)};
    style.listStyles = {outline, other};

    // In the third case the last marker has two of level 0, two of level 1 and two of level 2
    // counted, which gives 2, b and ii. In the last case level 3 of a list with one level is taken
    // as level 0, so both markers count together: IV, then V.
    const struct {
        const char* name;
        std::vector<Entry> entries;
        const char* expected;
    } cases[] = {
        {"second level", {{0, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 1}},
         "1. a) b) 2. a)"},
        {"third level names the numbers above it", {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 2}, {0, 2}},
         "1. 2. a) b) 2.b.i 2.b.ii"},
        {"a level skipped starts at its start", {{0, 0}, {0, 2}}, "1. 1.a.i"},
        {"another list between does not count", {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {0, 0}},
         "1. IV a) V b) 2."},
        {"a deeper level between does not count", {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 0}},
         "1. a) 1.a.i b) 2."},
        {"level beyond the list's levels takes its last", {{1, 0}, {1, 3}}, "IV V"},
    };
    // The name goes into the failure message, as the labels alone do not tell which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(labels(style, c.entries), c.expected) << c.name;
        EXPECT_EQ(labels(style, c.entries, Counting::Forward), c.expected) << c.name;
    }
}

TEST(ListMarkerText, LongListsCountFromTheirFirstItem)
{
    // 3,000 items with a part each: the last ones stand far more than a few thousand items
    // behind the list's start.
    RVStyle style;
    ListStyle outline;
    outline.levels = {numbered(RVListKind::Decimal, QStringLiteral("%0:s.")),
                      numbered(RVListKind::LowerAlpha, QStringLiteral("%0:s.%1:s"))};
    ListStyle bullets;
    ListLevel dot;
    dot.kind = RVListKind::Bullet;
    dot.bulletText = QStringLiteral("-");
    bullets.levels = {dot};
    style.listStyles = {outline, bullets};
    std::vector<Entry> entries;
    // Each round adds a numbered item, its lettered part and a bullet of the other list. The
    // letter starts anew under every number, so it stays "a", and the bullets must not disturb
    // either count.
    for (int i = 0; i < 3000; ++i)
        entries.insert(entries.end(), {{0, 0}, {0, 1}, {1, 0}});
    for (const Counting counting : {Counting::Back, Counting::Forward}) {
        const std::string all = labels(style, entries, counting);
        // The first twelve characters cover one whole round and the number of the next, with the
        // space after it.
        EXPECT_EQ(all.substr(0, 12), "1. 1.a - 2. ");
        // The last 23 characters reach from the part of item 2999 to the final bullet, so a count
        // that stopped short of the list's start would show a smaller number here.
        EXPECT_EQ(all.substr(all.size() - 23), "2999.a - 3000. 3000.a -");
    }
}
