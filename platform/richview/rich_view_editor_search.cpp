#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_view_editor_private.h"

#include <QChar>
#include <QStringView>

#include <vector>

using namespace rveditor;

namespace {

// True when no character of the text has a case variant, so that a search without regard to
// case finds exactly what a case-sensitive one finds. A character is without variants when its
// upper, lower and folded forms are itself and no other character folds to it (U+1E9E folds to
// "ß", the Kelvin sign to "k"). Characters outside the basic plane go the slow way.
bool withoutCaseVariants(const QString& text)
{
    static const std::vector<bool> foldTargets = [] {
        std::vector<bool> targets(0x10000, false);
        for (char32_t c = 0; c < 0x10000; ++c) {
            const char32_t folded = QChar::toCaseFolded(c);
            if (folded != c && folded < 0x10000)
                targets[folded] = true;
        }
        return targets;
    }();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSurrogate() || foldTargets[u] || c.toUpper() != c || c.toLower() != c || c.toCaseFolded() != c)
            return false;
    }
    return true;
}

} // namespace

namespace {

// The first place of needle in text from `from` on, case-sensitive: the first character is looked
// for alone, which the vectorised character search does at memory speed, and the rest compared
// where it stands. Markers begin with a character that is rare in text.
qsizetype indexOfPlain(QStringView text, QStringView needle, qsizetype from)
{
    const QChar first = needle.front();
    const QStringView rest = needle.sliced(1);
    for (qsizetype q = text.indexOf(first, from); q >= 0 && q + needle.size() <= text.size();
         q = text.indexOf(first, q + 1)) {
        if (text.sliced(q + 1).startsWith(rest))
            return q;
    }
    return -1;
}

} // namespace

bool RichViewEditor::searchText(const QString& text)
{
    if (text.isEmpty() || d->count() == 0)
        return false;
    // The markers the pairing walk looks for have no letters: the plain search is much cheaper.
    const Qt::CaseSensitivity sensitivity = withoutCaseVariants(text) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    int itemNo = d->selection.endItem;
    qsizetype from = d->document.item(itemNo).isText() ? d->selection.endOffset - 1 : 0;
    if (!d->document.item(itemNo).isText())
        ++itemNo;
    for (; itemNo < d->count(); ++itemNo, from = 0) {
        const RichItem& item = d->document.item(itemNo);
        if (!item.isText() || item.text.size() - from < text.size())
            continue;
        const qsizetype found = sensitivity == Qt::CaseSensitive ? indexOfPlain(item.text, text, from)
                                                                 : item.text.indexOf(text, from, sensitivity);
        if (found >= 0) {
            selectRange(itemNo, int(found) + 1, itemNo, int(found + text.size()) + 1);
            return true;
        }
    }
    return false;
}
