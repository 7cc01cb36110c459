/*
 * Works out the text that list markers show. One marker is answered by walking back through the
 * document from it; many are answered by a forward pass that stores the numbers of each numbered
 * marker it meets and looks them up later. Both ways share the helpers that settle the level, the
 * number style and the filling in of the format, and both have to count alike. Items the forward
 * pass stored no numbers for are handed to the backward one.
 */
#include "platform/richview/rich_list_marker.h"

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"

#include <algorithm>

namespace {

// Takes the largest value that still fits, again and again; the pairs such as "cm" and "iv" in the
// table make subtractive forms come out without special cases. 1994 gives m, cm, xc, iv. Numbers
// outside 1 to 3999 are clamped, so 0 shows as "i".
QString toRoman(int n, bool upper)
{
    static const std::pair<int, const char*> table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                        {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                        {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                        {1, "i"}};
    QString out;
    n = std::clamp(n, 1, 3999);
    for (const auto& [value, digits] : table) {
        while (n >= value) {
            out += QLatin1String(digits);
            n -= value;
        }
    }
    return upper ? out.toUpper() : out;
}

// Letters have no zero, so n is lowered by one before each digit is taken: 26 is "z", and 27 gives
// 'a' with 1 left over, then another 'a', so "aa". Numbers below 1 show as "a".
QString alpha(int n, bool upper)
{
    QString out;
    n = std::max(n, 1);
    while (n > 0) {
        --n;
        out.prepend(QChar(char16_t((upper ? u'A' : u'a') + n % 26)));
        n /= 26;
    }
    return out;
}

// A level deeper than the list has takes the last one. The list must have at least one level, or
// the bounds of the clamp would cross; callers check that first.
int ownLevel(const RichItem& item, const ListStyle& list)
{
    return std::clamp(item.listLevel, 0, int(list.levels.size()) - 1);
}

// A bullet or picture level has no number style, so a format that names one shows its count in
// decimal.
QString numberText(RVListKind kind, int number)
{
    switch (kind) {
    case RVListKind::LowerAlpha: return alpha(number, false);
    case RVListKind::UpperAlpha: return alpha(number, true);
    case RVListKind::LowerRoman: return toRoman(number, false);
    case RVListKind::UpperRoman: return toRoman(number, true);
    default: return QString::number(number);
    }
}

// The level a numbered marker shows, null for a bullet or a marker whose list style is missing.
const ListLevel* numberedLevel(const RichItem& item, const RVStyle& style)
{
    if (item.listNo < 0 || item.listNo >= style.listStyles.size())
        return nullptr;
    const ListStyle& list = style.listStyles[item.listNo];
    if (list.levels.isEmpty())
        return nullptr;
    const ListLevel& level = list.levels[ownLevel(item, list)];
    if (level.kind == RVListKind::Bullet || level.kind == RVListKind::Picture)
        return nullptr;
    return &level;
}

QString bulletText(const RichItem& item, const RVStyle& style)
{
    if (item.listNo < 0 || item.listNo >= style.listStyles.size())
        return QStringLiteral("\u2022");
    const ListStyle& list = style.listStyles[item.listNo];
    if (list.levels.isEmpty())
        return QStringLiteral("\u2022");
    return list.levels[ownLevel(item, list)].bulletText;
}

// A level's format names the numbers of its own level and of the levels above it ("%1:s)" for
// "a)" on the second level, "%0:s.%1:s" for "2.1"); numbers[l] is level l's.
QString formatted(const ListStyle& list, const ListLevel& level, const int* numbers, int levelCount)
{
    QString text = level.formatString;
    // Only levels below levelCount are filled in; a placeholder for a deeper level stays in the
    // text as it is.
    for (int l = levelCount - 1; l >= 0; --l)
        text.replace(u'%' + QString::number(l) + QLatin1String(":s"), numberText(list.levels[l].kind, numbers[l]));
    return text;
}

} // namespace

QString listMarkerText(const RichDocument& document, const RVStyle& style, int itemNo)
{
    const RichItem& item = document.item(itemNo);
    const ListLevel* level = numberedLevel(item, style);
    if (!level)
        return bulletText(item, style);
    const ListStyle& list = style.listStyles[item.listNo];
    // Each level is counted back to the nearest marker of a lower level, which is where the
    // level above was counted last.
    const int own = ownLevel(item, list);
    // Each level begins at its start value, which is what a level shows when no marker of it
    // precedes.
    QList<int> numbers(own + 1);
    for (int l = 0; l <= own; ++l)
        numbers[l] = list.levels[l].startFrom;
    int counting = own;
    // For levels 0, 0, 1, 1 and the last marker asked, numbers begin at 1, 1. The marker before it
    // makes level 1 a 2, the next one back switches the count to level 0 without adding to it, and
    // the first makes level 0 a 2: "2" and "b". At level 0 the walk runs on to the document's
    // start.
    for (int i = itemNo - 1; i >= 0 && counting >= 0; --i) {
        const RichItem& other = document.item(i);
        if (other.styleNo != rvsListMarker || other.listNo != item.listNo)
            continue;
        const int otherLevel = ownLevel(other, list);
        // Deeper markers neither count nor end the count, so "1. a) 2." goes on past its sub-item.
        if (otherLevel > counting)
            continue;
        if (otherLevel == counting) {
            ++numbers[counting];
            continue;
        }
        // A marker of a level above: the levels between it and the one counted start anew.
        counting = otherLevel;
    }
    return formatted(list, *level, numbers.constData(), own + 1);
}

RichListNumbers::RichListNumbers(const RichDocument& document, const RVStyle& style)
    : m_document(document), m_style(style), m_seen(std::size_t(style.listStyles.size()))
{
}

// Continues where the last call stopped; an item already passed costs nothing.
void RichListNumbers::countTo(int itemNo)
{
    for (; m_next <= itemNo; ++m_next) {
        const RichItem& item = m_document.item(m_next);
        if (item.styleNo != rvsListMarker || item.listNo < 0 || item.listNo >= m_style.listStyles.size())
            continue;
        const ListStyle& list = m_style.listStyles[item.listNo];
        if (list.levels.isEmpty())
            continue;
        std::vector<int>& seen = m_seen[std::size_t(item.listNo)];
        seen.resize(std::size_t(list.levels.size()));
        const int own = ownLevel(item, list);
        // Bullet levels count and reset the deeper levels too, though they store no numbers,
        // because listMarkerText() also counts markers whatever their kind.
        ++seen[std::size_t(own)];
        std::fill(seen.begin() + own + 1, seen.end(), 0);
        if (!numberedLevel(item, m_style))
            continue;
        m_markerItems.push_back(m_next);
        m_numbersFrom.push_back(int(m_numbers.size()));
        // The first marker of a level shows its start value, hence the minus one: with a start of
        // 4 the second shows 5. A skipped level has seen none, and the max keeps it at its start
        // rather than one below.
        for (int l = 0; l <= own; ++l)
            m_numbers.push_back(list.levels[l].startFrom + std::max(seen[std::size_t(l)] - 1, 0));
    }
}

QString RichListNumbers::markerText(int itemNo)
{
    countTo(itemNo);
    // Items are stored in document order, so the list is sorted and can be searched by halves.
    const auto found = std::lower_bound(m_markerItems.begin(), m_markerItems.end(), itemNo);
    const RichItem& item = m_document.item(itemNo);
    if (found == m_markerItems.end() || *found != itemNo)
        return listMarkerText(m_document, m_style, itemNo);
    const ListStyle& list = m_style.listStyles[item.listNo];
    const int own = ownLevel(item, list);
    const std::size_t k = std::size_t(found - m_markerItems.begin());
    return formatted(list, list.levels[own], m_numbers.data() + m_numbersFrom[k], own + 1);
}
