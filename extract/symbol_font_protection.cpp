#include "extract/symbol_font_protection.h"

#include "platform/richview/rich_view_editor.h"
#include "platform/richview/rv_style.h"

#include <QStringList>

#include <algorithm>

namespace {

bool isSymbolFont(const QString& fontName)
{
    static const QStringList kSymbolFonts = {
        QStringLiteral("Symbol"),
        QStringLiteral("Webdings"),
        QStringLiteral("Wingdings"),
        QStringLiteral("Wingdings 2"),
        QStringLiteral("Wingdings 3"),
    };
    return kSymbolFonts.contains(fontName, Qt::CaseSensitive);
}

// The style taken for the scratch style: s itself when equal, else the lowest equal one, else -1.
int findEqualStyle(const RVStyle& sheet, const TextStyle& scratch, int s)
{
    if (sheet.textStyles.at(s).isEqual(scratch))
        return s;
    for (int j = 0; j < sheet.textStyles.size(); ++j) {
        if (j != s && sheet.textStyles.at(j).isEqual(scratch))
            return j;
    }
    return -1;
}

bool needsProtection(const TextStyle& style)
{
    return !(style.protection & rvprDoNotAutoSwitch) && isSymbolFont(style.fontName);
}

// What the walk leaves behind when it changes nothing: the last item selected, and as the style
// typing takes, that of the last text item whose style may be taken.
void selectAsTheWalkEnds(RichViewEditor& RE)
{
    const RVStyle& sheet = RE.style();
    const int last = RE.itemCount() - 1;
    if (last < 0)
        return;
    for (int i = last; i >= 0; --i) {
        const int s = RE.itemStyle(i);
        if (s >= 0 && s < sheet.textStyles.size()
            && !(sheet.textStyles.at(s).protection & rvprDoNotAutoSwitch)) {
            if (i != last)
                RE.selectRange(i, RE.offsetBefore(i), i, RE.offsetAfter(i));
            break;
        }
    }
    RE.selectRange(last, RE.offsetBefore(last), last, RE.offsetAfter(last));
}

} // namespace

void ProtectSymbolFonts(RichViewEditor& RE)
{
    TextStyle scratch;
    RVStyle& sheet = RE.style();
    // Only a style in a symbol font without the protection can be changed, and the walk never
    // meets any other style than those of the sheet. Without one it would only select item after
    // item, and the document says where that ends.
    if (std::none_of(sheet.textStyles.cbegin(), sheet.textStyles.cend(), needsProtection)) {
        selectAsTheWalkEnds(RE);
        return;
    }
    // The count is taken once; applying a style may merge an item with its neighbour, so the
    // walk also stops at the items that still exist.
    const int count = RE.itemCount();
    for (int i = 0; i < count && i < RE.itemCount(); ++i) {
        RE.selectRange(i, RE.offsetBefore(i), i, RE.offsetAfter(i));
        const int s = RE.currentTextStyle();
        if (s < 0 || s >= sheet.textStyles.size())
            continue;
        scratch = sheet.textStyles.at(s);
        if (scratch.protection & rvprDoNotAutoSwitch)
            continue;
        if (!isSymbolFont(scratch.fontName))
            continue;
        scratch.protection |= rvprDoNotAutoSwitch;
        int taken = findEqualStyle(sheet, scratch, s);
        if (taken < 0) {
            scratch.standard = false;
            sheet.textStyles.append(scratch);
            taken = int(sheet.textStyles.size()) - 1;
        }
        RE.applyTextStyle(taken);
    }
}
