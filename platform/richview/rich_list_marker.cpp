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
        --n;
        out.prepend(QChar(char16_t((upper ? u'A' : u'a') + n % 26)));
        n /= 26;
    }
    return out;
}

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
    // A level's format names the numbers of its own level and of the levels above it ("%1:s)"
    // for "a)" on the second level, "%0:s.%1:s" for "2.1"): each is counted back to the
    // nearest marker of a lower level, which is where the level above was counted last.
    const int lastLevel = int(list.levels.size()) - 1;
    const int ownLevel = std::clamp(item.listLevel, 0, lastLevel);
    QList<int> numbers(ownLevel + 1);
    for (int l = 0; l <= ownLevel; ++l)
        numbers[l] = list.levels[l].startFrom;
    int counting = ownLevel;
    for (int i = itemNo - 1; i >= std::max(0, itemNo - kListLookBack) && counting >= 0; --i) {
        const RichItem& other = document.item(i);
        if (other.styleNo != rvsListMarker || other.listNo != item.listNo)
            continue;
        const int otherLevel = std::clamp(other.listLevel, 0, lastLevel);
        if (otherLevel > counting)
            continue;
        if (otherLevel == counting) {
            ++numbers[counting];
            continue;
        }
        // A marker of a level above: the levels between it and the one counted start anew.
        counting = otherLevel;
    }
    QString text = level.formatString;
    for (int l = ownLevel; l >= 0; --l)
        text.replace(u'%' + QString::number(l) + QLatin1String(":s"), numberText(list.levels[l].kind, numbers[l]));
    return text;
}

