/*
 * Works out a list marker's label afresh from the document and the style sheet, storing no number
 * in the items. The item's list and level select the format, a backward walk over earlier items
 * gives the count, and the helpers spell it in letters or Roman digits. Edits therefore need no
 * renumbering, but every numbered label repeats the walk.
 */
#include "platform/richview/rich_list_marker.h"

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"

#include <algorithm>

namespace {

// Counting list numbers looks back this far at most: numbering is a display matter and must
// not make laying out one paragraph cost the whole document.
constexpr int kListLookBack = 5000;

QString toRoman(int n, bool upper)
{
    // Descending order matters, since the largest value that fits is taken first: 14 gives x, then
    // iv. Without the subtractive pairs 4 would become iiii.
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

QString alpha(int n, bool upper)
{
    QString out;
    n = std::max(n, 1);
    while (n > 0) {
        // Letters have no zero digit, hence the decrement before each division: 28 becomes 27,
        // giving b and 1, then 0, giving a, so "ab".
        --n;
        out.prepend(QChar(char16_t((upper ? u'A' : u'a') + n % 26)));
        n /= 26;
    }
    return out;
}

} // namespace

QString listMarkerText(const RichDocument& document, const RVStyle& style, int itemNo)
{
    const RichItem& item = document.item(itemNo);
    if (item.listNo < 0 || item.listNo >= style.listStyles.size())
        return QStringLiteral("\u2022");
    const ListStyle& list = style.listStyles[item.listNo];
    if (list.levels.isEmpty())
        return QStringLiteral("\u2022");
    const ListLevel& level = list.levels[std::clamp(item.listLevel, 0, int(list.levels.size()) - 1)];
    if (level.kind == RVListKind::Bullet || level.kind == RVListKind::Picture)
        return level.bulletText;
    int number = level.startFrom;
    for (int i = itemNo - 1; i >= std::max(0, itemNo - kListLookBack); --i) {
        const RichItem& other = document.item(i);
        if (other.styleNo != rvsListMarker || other.listNo != item.listNo)
            continue;
        // A shallower marker of the same list ends the run, so sublevels restart under each
        // parent; deeper ones are passed over uncounted.
        if (other.listLevel < item.listLevel)
            break;
        if (other.listLevel == item.listLevel)
            ++number;
    }
    QString numberText;
    switch (level.kind) {
    case RVListKind::LowerAlpha:
        numberText = alpha(number, false);
        break;
    case RVListKind::UpperAlpha:
        numberText = alpha(number, true);
        break;
    case RVListKind::LowerRoman:
        numberText = toRoman(number, false);
        break;
    case RVListKind::UpperRoman:
        numberText = toRoman(number, true);
        break;
    default:
        numberText = QString::number(number);
        break;
    }
    QString text = level.formatString;
    // A format of "%0:s." with number 3 yields "3."; one without the placeholder stays as it is.
    text.replace(QLatin1String("%0:s"), numberText);
    return text;
}

