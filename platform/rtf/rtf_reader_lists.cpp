// RtfReader: the list and list override tables, list texts and old paragraph numbering (\pn).

#include "platform/rtf/rtf_reader_internal.h"

namespace {

// The level number is zero-based: level 0 gives "%0:s". finishListLevel and finishPn both write
// this form into formatString, so the two kinds of numbering share one notation.
QString levelPlaceholder(int level) { return u'%' + QString::number(level) + QStringLiteral(":s"); }

// A number format not listed here falls back to Decimal, so the level still counts instead of
// losing its numbers.
RtfListKind kindOfNfc(int nfc)
{
    switch (nfc) {
    case 0: return RtfListKind::Decimal;
    case 1: return RtfListKind::UpperRoman;
    case 2: return RtfListKind::LowerRoman;
    case 3: return RtfListKind::UpperAlpha;
    case 4: return RtfListKind::LowerAlpha;
    case 23: return RtfListKind::Bullet;
    case 255: return RtfListKind::None;
    default: return RtfListKind::Decimal;
    }
}

} // namespace

// Each word counts only in the destination where it belongs. Opening words also clear the fields
// their group fills, so nothing carries over from an earlier list, level or override;
// finishListLevel and finishPn later build the result from those fields.
void RtfReader::Private::listWord(const WordEntry* entry, State& s, Dest dest, bool, int param)
{
    switch (entry->cw) {
    case Cw::ListTable: setDest(Dest::ListTable); break;
    case Cw::ListOverrideTable: setDest(Dest::ListOverrideTable); break;
    case Cw::List:
        if (dest == Dest::ListTable) {
            setDest(Dest::List);
            currentList = RtfList{};
            currentListId = 0;
        }
        break;
    case Cw::ListLevel:
        if (dest == Dest::List) {
            setDest(Dest::ListLevel);
            currentLevel = RtfListLevel{};
            currentNfc = 0;
            levelText.clear();
            levelNumbers.clear();
            // finishListLevel reads the indents and font from this state once it is popped.
            // Without the reset, formatting inherited from the enclosing groups would pass for the
            // level's own.
            s.chr = RtfCharFormat{};
            s.fontSet = false;
            s.para = RtfParaFormat{};
        }
        break;
    case Cw::LevelText:
        if (dest == Dest::ListLevel) {
            setDest(Dest::LevelText);
            destText.clear();
        }
        break;
    case Cw::LevelNumbers:
        if (dest == Dest::ListLevel) {
            setDest(Dest::LevelNumbers);
            destText.clear();
        }
        break;
    case Cw::ListOverride:
        if (dest == Dest::ListOverrideTable) {
            setDest(Dest::ListOverride);
            overrideListId = 0;
            overrideLs = 0;
        }
        break;
    case Cw::ListText:
    case Cw::PnText:
        setDest(dest == Dest::Body ? Dest::ListText : Dest::Skip);
        destText.clear();
        break;
    case Cw::Pn:
        if (dest == Dest::Body) {
            setDest(Dest::Pn);
            pnLevel = RtfListLevel{};
            // Decimal stands unless a later word in the group names another kind.
            pnLevel.kind = RtfListKind::Decimal;
            pnLevelNo = 0;
            pnBefore.clear();
            pnAfter.clear();
            pnBullet = false;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::PnTxtb:
    case Cw::PnTxta:
        if (dest == Dest::Pn) {
            setDest(entry->cw == Cw::PnTxtb ? Dest::PnTextBefore : Dest::PnTextAfter);
            destText.clear();
        } else {
            setDest(Dest::Skip);
        }
        break;

    // --- lists ---
    case Cw::ListId:
        // The same word gives a list its own id inside \list, but names the list referred to
        // inside \listoverride.
        if (dest == Dest::List)
            currentListId = param;
        else if (dest == Dest::ListOverride)
            overrideListId = param;
        break;
    case Cw::LevelNfc: if (dest == Dest::ListLevel) currentNfc = param; break;
    case Cw::LevelStartAt: if (dest == Dest::ListLevel) currentLevel.startAt = std::clamp(param, 0, 32767); break;
    // The parameter counts from 1 and the stored level from 0: 1 becomes 0 and 9 becomes 8, while
    // 0 or 12 are clamped to 0 and 8.
    case Cw::PnLvl: if (dest == Dest::Pn) pnLevelNo = std::clamp(param - 1, 0, 8); break;
    // The bullet is a separate flag, so a kind word later in the group cannot undo it; finishPn
    // applies it last.
    case Cw::PnLvlBlt: if (dest == Dest::Pn) pnBullet = true; break;
    case Cw::PnLvlBody: if (dest == Dest::Pn) pnLevelNo = 0; break;
    case Cw::PnLvlCont: break;
    case Cw::PnDec: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::Decimal; break;
    case Cw::PnUcLtr: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::UpperAlpha; break;
    case Cw::PnLcLtr: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::LowerAlpha; break;
    case Cw::PnUcRm: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::UpperRoman; break;
    case Cw::PnLcRm: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::LowerRoman; break;
    case Cw::PnStart: if (dest == Dest::Pn) pnLevel.startAt = std::clamp(param, 0, 32767); break;
    case Cw::PnF:
        if (dest == Dest::Pn) {
            auto it = fonts.constFind(param);
            // A font number missing from the font table changes nothing. Charset 2 switches the
            // group to the symbol code page; other charsets leave the code page as it was.
            if (it != fonts.cend()) {
                pnLevel.fontName = it->name;
                s.chr.fontCharset = it->charset;
                s.codePage = it->charset == 2 ? RtfCodePage::kSymbol : s.codePage;
            }
        }
        break;
    default:
        break;
    }
}

// Returns the list's index in announced, or -1 once 4096 lists exist. Definitions go to root and
// not to output, because output may be a text box or object recording at that moment, and an
// object's recording can be dropped.
int RtfReader::Private::announce(const RtfList& list, bool shareEqual)
{
    // Old numbering (\pn) announces a list per paragraph: equal lists are found by a key. The
    // lists of the list table are lists of their own, however alike: each counts its own items.
    if (!shareEqual) {
        if (announced.size() >= 4096)
            return -1;
        announced.push_back(list);
        const int index = static_cast<int>(announced.size()) - 1;
        flushRun();
        root.listDefined(index, list);
        return index;
    }
    QString key;
    for (const RtfListLevel& l : list.levels)
        key += QString::number(static_cast<int>(l.kind)) + u'|' + QString::number(l.startAt) + u'|' + l.formatString
            + u'|' + l.fontName + u'|' + QString::number(l.leftIndent) + u'|' + QString::number(l.firstIndent) + u'\n';
    // The lookup comes before the limit check, so a list already known keeps its index even when
    // no new one can be added.
    if (auto it = announcedByKey.constFind(key); it != announcedByKey.cend())
        return *it;
    if (announced.size() >= 4096)
        return -1;
    announced.push_back(list);
    const int index = static_cast<int>(announced.size()) - 1;
    announcedByKey.insert(key, index);
    flushRun();
    root.listDefined(index, list);
    return index;
}

// Goes from the \ls number through its override to the list id and then the list. A list is
// announced at its first use, and its index is kept in the definition, so several overrides of one
// list share that index. Returns -1 if any link is missing or the list has no levels.
int RtfReader::Private::listIndexForLs(int ls)
{
    if (auto it = indexByLs.constFind(ls); it != indexByLs.cend())
        return *it;
    int index = -1;
    auto ov = overrides.constFind(ls);
    if (ov != overrides.cend()) {
        auto def = listsById.find(*ov);
        if (def != listsById.end() && !def->list.levels.isEmpty()) {
            if (def->index < 0)
                def->index = announce(def->list, false);
            index = def->index;
        }
    }
    if (index >= 0 && indexByLs.size() < 4096)
        indexByLs.insert(ls, index); // unknown numbers may still be defined later
    return index;
}

void RtfReader::Private::finishListLevel(const State& popped)
{
    RtfListLevel level = currentLevel;
    level.kind = kindOfNfc(currentNfc);
    level.leftIndent = popped.para.leftIndent;
    level.firstIndent = popped.para.firstIndent;
    if (popped.fontSet)
        level.fontName = popped.chr.fontName;
    // \leveltext: a length, then the text in which the characters at the positions listed by
    // \levelnumbers are the numbers of the levels they stand for.
    QString format;
    if (!levelText.isEmpty()) {
        // The first character is the stated length, capped by the characters really present.
        // Example: the characters 2, 0, "." with levelNumbers holding 1 give length 2, mark
        // position 1 and produce "%0:s.".
        const int length = std::min<int>(levelText.at(0).unicode(), static_cast<int>(levelText.size()) - 1);
        std::vector<bool> placeholder(static_cast<std::size_t>(std::max(length, 0)) + 1, false);
        for (const QChar c : levelNumbers) {
            const int pos = c.unicode();
            // Position 0 holds the length, so valid positions start at 1; those beyond the text
            // are ignored.
            if (pos >= 1 && pos <= length)
                placeholder[static_cast<std::size_t>(pos)] = true;
        }
        for (int i = 1; i <= length; ++i) {
            const QChar c = levelText.at(i);
            // Only the values 0 to 8 name a level. A marked character above that is treated as
            // ordinary text, and semicolons are left out.
            if (placeholder[static_cast<std::size_t>(i)] && c.unicode() < 9)
                format += levelPlaceholder(c.unicode());
            else if (c != u';')
                format += c;
        }
    }
    // For example, U+F0B7 becomes U+00B7. Only a font set within the level itself triggers this.
    if (popped.fontSet && popped.chr.fontCharset == 2) {
        // a Symbol-font bullet keeps its byte code, as text in such fonts does
        for (QChar& c : format)
            if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                c = QChar(static_cast<char16_t>(c.unicode() - 0xF000));
    }
    if (level.kind == RtfListKind::Bullet) {
        level.formatString = format.isEmpty() ? QStringLiteral("\u2022") : format;
    } else if (level.kind == RtfListKind::None) {
        level.formatString = format;
    } else {
        // The level is not yet appended, so the list's size is its own number: an empty text on
        // the third level gives "%2:s.".
        level.formatString = format.isEmpty() ? levelPlaceholder(static_cast<int>(currentList.levels.size())) + u'.' : format;
    }
    // Nine levels match the placeholders 0 to 8; further ones are dropped.
    if (currentList.levels.size() < 9)
        currentList.levels.append(level);
}

// Turns the finished \pn group into a list and stores it in the parent's paragraph format, since
// the group's own state ends with it.
void RtfReader::Private::finishPn(State& parent)
{
    RtfListLevel level = pnLevel;
    if (pnBullet) {
        level.kind = RtfListKind::Bullet;
        const QString text = pnBefore.isEmpty() ? pnAfter : pnBefore; // writers use either
        level.formatString = text.isEmpty() ? QStringLiteral("\u2022") : text;
    } else {
        // With "(" before and ")" after, level 0 gives "(%0:s)".
        level.formatString = pnBefore + levelPlaceholder(pnLevelNo) + pnAfter;
    }
    RtfList list;
    // The one known level is repeated from 0 up to pnLevelNo, so that listLevel is a valid index
    // into the list: level 2 needs three entries.
    for (int i = 0; i <= pnLevelNo; ++i)
        list.levels.append(level);
    // Sharing lets later paragraphs that repeat the same \pn settings get the same index, and so
    // belong to one list.
    parent.para.listIndex = announce(list, true);
    parent.para.listLevel = pnLevelNo;
}
