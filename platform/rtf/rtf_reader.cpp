// RtfReader: the reading loop, control words and symbols, text in its code pages, character
// and paragraph properties. rtf_reader.h says where the other parts are read.

#include "platform/rtf/rtf_reader.h"

#include "platform/rtf/rtf_hex_digits.h"
#include "platform/rtf/rtf_reader_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const WordEntry* findWord(std::string_view name)
{
    // The index is built on the first call and then shared; C++ makes that initialisation
    // thread-safe. A word it does not hold gives null, which controlWord takes as unknown.
    static const WordIndex index;
    return index.find(name);
}

// Grows a byte array geometrically so that many small appends stay linear.
void reserveFor(QByteArray& bytes, qsizetype extra)
{
    // A full array with capacity 1000 that needs one more byte gets room for 2000, so the copying
    // is spread thinly over the appends that follow.
    const qsizetype needed = bytes.size() + extra;
    if (needed > bytes.capacity())
        bytes.reserve(std::max(needed, bytes.capacity() * 2));
}

void reserveFor(QString& text, qsizetype extra)
{
    const qsizetype needed = text.size() + extra;
    if (needed > text.capacity())
        text.reserve(std::max(needed, text.capacity() * 2));
}

// A format copy that leaves the font name alone when it is the same shared string: formats of
// consecutive runs mostly differ in bold or italic, and copying a string costs atomic counts.
void copyFormat(RtfCharFormat& to, const RtfCharFormat& from)
{
    // Stops a 64-bit build when the size of RtfCharFormat changes. A field added there but not
    // copied below would leave a run with the value of the run before it.
    static_assert(sizeof(void*) != 8 || sizeof(RtfCharFormat) == 104, "copy every field of RtfCharFormat here");
    if (to.fontName.constData() != from.fontName.constData() || to.fontName.size() != from.fontName.size())
        to.fontName = from.fontName;
    to.fontCharset = from.fontCharset;
    to.fontSize = from.fontSize;
    to.bold = from.bold;
    to.italic = from.italic;
    to.underline = from.underline;
    to.strike = from.strike;
    to.caps = from.caps;
    to.smallCaps = from.smallCaps;
    to.hidden = from.hidden;
    to.script = from.script;
    to.verticalOffset = from.verticalOffset;
    to.color = from.color;
    to.highlight = from.highlight;
    to.background = from.background;
    to.scale = from.scale;
    to.spacing = from.spacing;
}

} // namespace

void addTabStop(QList<RtfTabStop>& stops, const RtfTabStop& stop)
{
    if (stop.position <= 0 || stop.position > RtfTabStop::kMaxPosition)
        return;
    // lower_bound gives the first stop not left of the new one, which is the place that keeps the
    // list sorted: with stops at 720 and 1440, a stop at 1000 goes in at index 1.
    auto at = std::lower_bound(stops.begin(), stops.end(), stop.position,
        [](const RtfTabStop& t, int position) { return t.position < position; });
    // Equality is tested before the count, so a paragraph that already has kMaxCount stops can
    // still have one of them changed.
    if (at != stops.end() && at->position == stop.position)
        *at = stop;
    else if (stops.size() < RtfTabStop::kMaxCount)
        stops.insert(at, stop);
}

RtfReader::RtfReader(RtfBuilder& builder) : d(new Private(builder)) {}
RtfReader::~RtfReader() { delete d; }
int RtfReader::damageCount() const { return d->damage; }

void RtfReader::read(QByteArrayView rtf) { d->run_(rtf); }

void RtfReader::Private::run_(QByteArrayView rtf)
{
    // The stack holds a State for the document itself at the bottom and further ones for open
    // groups. Handlers work on top(), so what a control word sets ends with its group. The bottom
    // entry is not popped here, which keeps top() valid up to finish().
    stack.clear();
    stack.reserve(64);
    stack.push_back(State{});
    RtfTokenizer tokens(rtf.data(), static_cast<std::size_t>(rtf.size()));
    // The handlers reach the tokenizer through this pointer to read ahead of the current token
    // (takeDataRun, rest, advance). It points to a local, so it must be cleared before this method
    // returns.
    tokenizer = &tokens;
    for (;;) {
        const RtfTokenizer::Token token = tokens.next();
        if (token.type == RtfTokenizer::Type::End)
            break;
        if (top().dest == Dest::Skip) {
            // Fast path: only the group structure matters inside a skipped destination.
            if (token.type == RtfTokenizer::Type::GroupStart)
                groupStart();
            else if (token.type == RtfTokenizer::Type::GroupEnd)
                groupEnd();
            continue;
        }
        switch (token.type) {
        case RtfTokenizer::Type::GroupStart: groupStart(); break;
        case RtfTokenizer::Type::GroupEnd: groupEnd(); break;
        case RtfTokenizer::Type::ControlWord: controlWord(token.word, token.hasParameter, token.parameter); break;
        case RtfTokenizer::Type::ControlSymbol: controlSymbol(token.symbol); break;
        case RtfTokenizer::Type::HexByte: hexByte(token.symbol); break;
        case RtfTokenizer::Type::Binary: binary(token.word); break;
        case RtfTokenizer::Type::Text: textBytes(token.word.data(), token.word.size()); break;
        case RtfTokenizer::Type::End: break;
        }
    }
    // Counted once, however many braces are missing, and tested before the loop below empties the
    // stack.
    if (stack.size() > 1 || extraDepth > 0)
        ++damage; // missing closing braces
    // Missing braces are closed through groupEnd, the same way as real ones, so that what those
    // groups hold is ended in order, innermost first, before finish().
    while (stack.size() > 1)
        groupEnd();
    finish();
    tokenizer = nullptr;
}

// --- control words -------------------------------------------------------------------------

void RtfReader::Private::controlWord(std::string_view word, bool hasParam, int param)
{
    // The star of \* belongs to the next word alone, so it is taken and cleared before the method
    // can return early.
    const bool star = starPending;
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    const WordEntry* entry = findWord(word);
    if (!entry) {
        // An unknown word is ignored and the text after it still read, but with \* before it the
        // word names a destination that may be ignored, so the rest of the group is skipped.
        if (star)
            setDest(Dest::Skip);
        return;
    }
    State& s = top();
    const Dest dest = s.dest;
    const int pageBefore = s.codePage;
    // A toggle without a number or with a nonzero one switches on: \b and \b1 give bold, \b0 ends
    // it.
    const bool on = !hasParam || param != 0;
    // These words can change s.chr, so the state gets a fresh serial. bodyRun compares serials
    // instead of formats: a new word that changes s.chr has to be covered by this test, or its
    // effect is missed and the text joins the run in the old format. The test relies on the order
    // of the Cw enumerators from Plain to Cs.
    if ((entry->cw >= Cw::Plain && entry->cw <= Cw::Cs) || entry->cw == Cw::S || entry->cw == Cw::ListLevel
        || entry->cw == Cw::PnF)
        s.chrSerial = ++formatSerial;

    // The words of fields, pictures and objects, lists, tables and shapes are read in their
    // own files (see Cw); the switch below passes them by.
    if (entry->cw >= Cw::Field) {
        // The ranges are tested in ascending order, so the upper bound of a block is enough. This
        // relies on Cw keeping its blocks in the order Field, Pict, ListTable, NestTableProps,
        // Shp; an enumerator placed in the wrong block goes to the wrong reader.
        if (entry->cw < Cw::Pict)
            fieldWord(entry, s, dest, hasParam, param);
        else if (entry->cw < Cw::ListTable)
            pictureWord(entry, s, dest, hasParam, param);
        else if (entry->cw < Cw::NestTableProps)
            listWord(entry, s, dest, hasParam, param);
        else if (entry->cw < Cw::Shp)
            tableWord(entry, s, dest, hasParam, param);
        else
            shapeWord(entry, s, dest, hasParam, param);
    }
    switch (entry->cw) {
    // --- destinations ---
    case Cw::FontTable: setDest(Dest::FontTable); currentFont = Font{}; fontEntryPending = false; destText.clear(); break;
    case Cw::ColorTable: setDest(Dest::ColorTable); colors.clear(); red = green = blue = 0; colorComponents = false; break;
    case Cw::StyleSheet: setDest(Dest::StyleSheet); break;
    case Cw::Upr:
        setDest(Dest::Upr);
        break;
    case Cw::Ud:
        if (dest == Dest::Upr) {
            s.dest = stack.size() >= 3 ? stack[stack.size() - 3].dest : Dest::Body;
            s.destOwner = false;
        }
        break;
    case Cw::SkipDest:
        setDest(Dest::Skip);
        break;

    // --- document ---
    case Cw::Ansi: defaultCodePage = 1252; if (!s.fontSet) s.codePage = 1252; break;
    case Cw::Mac: defaultCodePage = 10000; if (!s.fontSet) s.codePage = 10000; break;
    case Cw::Pc: defaultCodePage = 437; if (!s.fontSet) s.codePage = 437; break;
    case Cw::Pca: defaultCodePage = 850; if (!s.fontSet) s.codePage = 850; break;
    case Cw::AnsiCpg:
        if (hasParam && param > 0) {
            // The number is taken back from the page that get() returns, so a page the decoder
            // does not know is stored as 1252, the page really used.
            defaultCodePage = RtfCodePage::get(param).number();
            // Outer groups are updated as well: when the current group closes, their state is in
            // force again and would still name the old page. States whose font was chosen keep the
            // page of that font.
            for (State& st : stack)
                if (!st.fontSet)
                    st.codePage = defaultCodePage;
        }
        break;
    // Kept as a bare number, because \deff stands in the header before the font table; \plain
    // looks the font up when it is needed.
    case Cw::Deff: defaultFont = param; break;
    case Cw::DefTab:
        if (hasParam && param > 0 && param <= RtfTabStop::kMaxPosition)
            root.defaultTabWidth(param);
        break;
    case Cw::Uc: s.uc = std::clamp(hasParam ? param : 1, 0, 16); break;
    case Cw::U: {
        int code = param;
        if (code < 0)
            code += 65536;
        if (code < 0 || code > 0xFFFF)
            code = 0xFFFD;
        char16_t c = static_cast<char16_t>(code);
        if (s.chr.fontCharset == 2 && c >= 0xF020 && c <= 0xF0FF)
            c = static_cast<char16_t>(c - 0xF000); // Symbol fonts keep their byte codes
        appendChar(c);
        // Set after appendChar, which would otherwise count the character itself as its own
        // fallback and drop it.
        ucSkip = s.uc;
        break;
    }

    // --- font and colour tables ---
    case Cw::FCharset:
        if (dest == Dest::FontTable) {
            currentFont.charset = param;
            const int cp = RtfCodePage::forCharset(param);
            // The page changes at once because the font's name follows in the same entry and is
            // written in that charset: after \fcharset128 the name is decoded with page 932.
            s.codePage = cp != 0 ? cp : defaultCodePage;
        }
        break;
    case Cw::Cpg:
        if (dest == Dest::FontTable && param > 0) {
            currentFont.codePage = param;
            s.codePage = RtfCodePage::get(param).number();
        }
        break;
    case Cw::Red: if (dest == Dest::ColorTable) { red = std::clamp(param, 0, 255); colorComponents = true; } break;
    case Cw::Green: if (dest == Dest::ColorTable) { green = std::clamp(param, 0, 255); colorComponents = true; } break;
    case Cw::Blue: if (dest == Dest::ColorTable) { blue = std::clamp(param, 0, 255); colorComponents = true; } break;

    // --- character properties ---
    case Cw::Plain:
        s.chr = RtfCharFormat{};
        // Set before applyFont, which returns without touching the page when the default font is
        // not in the table.
        s.codePage = defaultCodePage;
        applyFont(s, defaultFont);
        break;
    case Cw::B: s.chr.bold = on; break;
    case Cw::I: s.chr.italic = on; break;
    case Cw::Ul: s.chr.underline = on ? RtfUnderline::Single : RtfUnderline::None; break;
    case Cw::UlNone: s.chr.underline = RtfUnderline::None; break;
    case Cw::UlDotted: s.chr.underline = on ? RtfUnderline::Dotted : RtfUnderline::None; break;
    case Cw::UlDashed: s.chr.underline = on ? RtfUnderline::Dashed : RtfUnderline::None; break;
    case Cw::UlDouble: s.chr.underline = on ? RtfUnderline::Double : RtfUnderline::None; break;
    case Cw::UlThick: s.chr.underline = on ? RtfUnderline::Thick : RtfUnderline::None; break;
    case Cw::UlWords: s.chr.underline = on ? RtfUnderline::Words : RtfUnderline::None; break;
    case Cw::UlWave: s.chr.underline = on ? RtfUnderline::Wave : RtfUnderline::None; break;
    case Cw::Strike: s.chr.strike = on; break;
    case Cw::Caps: s.chr.caps = on; break;
    case Cw::SCaps: s.chr.smallCaps = on; break;
    case Cw::V: s.chr.hidden = on; break;
    case Cw::Super: s.chr.script = RtfScript::Superscript; break;
    case Cw::Sub: s.chr.script = RtfScript::Subscript; break;
    case Cw::NoSuperSub: s.chr.script = RtfScript::Normal; break;
    case Cw::Up: s.chr.verticalOffset = std::clamp(hasParam ? param : 6, -1000, 1000); break;
    case Cw::Dn: s.chr.verticalOffset = -std::clamp(hasParam ? param : 6, -1000, 1000); break;
    case Cw::F:
        if (dest == Dest::FontTable) {
            // A new \f inside the table also ends an entry that had no closing semicolon, so its
            // font is not lost when the fields are reset below.
            if (fontEntryPending)
                finishFontEntry();
            currentFont = Font{};
            currentFontNumber = param;
            fontEntryPending = true;
            destText.clear();
        } else {
            applyFont(s, param);
        }
        break;
    case Cw::Fs: s.chr.fontSize = hasParam && param > 0 ? std::min(param, 3276) : 24; break;
    case Cw::Cf: s.chr.color = colorAt(param); break;
    case Cw::Cb:
    case Cw::ChCbPat: s.chr.background = colorAt(param); break;
    case Cw::Highlight: s.chr.highlight = colorAt(param); break;
    case Cw::CharScaleX: s.chr.scale = hasParam ? std::clamp(param, 1, 600) : 100; break;
    // \expnd counts quarter points and a quarter point is 5 twips, so \expnd4 gives 20 twips, one
    // point. The limit 3276 * 5 = 16380 equals the one for \expndtw.
    case Cw::Expnd: s.chr.spacing = std::clamp(param, -3276, 3276) * 5; break;
    case Cw::ExpndTw: s.chr.spacing = std::clamp(param, -16380, 16380); break;
    case Cw::Cs:
        if (dest == Dest::StyleSheet) {
            styleNumber = param;
            styleIsChar = true;
        } else if (auto it = charStyles.constFind(param); it != charStyles.cend()) {
            // The style's whole format replaces the current one, including bold or colour set
            // before \cs. The font name comes with it, so applyFont(s, -1) has nothing to look up
            // but the code page.
            s.chr = it->chr;
            s.fontSet = true;
            applyFont(s, -1);
        }
        break;

    // --- paragraph properties ---
    case Cw::Pard:
        // The table level goes back to 0 too: a cell paragraph that follows \pard has to say
        // \intbl or \itap again, or it counts as standing outside the table.
        s.para = RtfParaFormat{};
        s.tab = RtfTabStop{};
        s.inTable = false;
        s.itap = 0;
        break;
    case Cw::S:
        if (dest == Dest::StyleSheet) {
            styleNumber = param;
            styleIsChar = false;
        } else if (auto it = paraStyles.constFind(param); it != paraStyles.cend()) {
            // A style without a list must not remove the list that \ls set before \s, so index and
            // level are saved and put back. A list of the style's own wins over the earlier one.
            const int listIndex = s.para.listIndex;
            const int listLevel = s.para.listLevel;
            s.para = it->para;
            if (s.para.listIndex < 0) {
                s.para.listIndex = listIndex;
                s.para.listLevel = listLevel;
            }
            s.chr = it->chr;
            applyFont(s, -1);
        }
        break;
    case Cw::Ql: s.para.alignment = RtfAlignment::Left; break;
    case Cw::Qr: s.para.alignment = RtfAlignment::Right; break;
    case Cw::Qc: s.para.alignment = RtfAlignment::Center; break;
    case Cw::Qj: s.para.alignment = RtfAlignment::Justify; break;
    case Cw::Li: s.para.leftIndent = lengthParam(hasParam, param); break;
    case Cw::Ri: s.para.rightIndent = lengthParam(hasParam, param); break;
    case Cw::Fi: s.para.firstIndent = lengthParam(hasParam, param); break;
    case Cw::Sb: s.para.spaceBefore = std::max(0, lengthParam(hasParam, param)); break;
    case Cw::Sa: s.para.spaceAfter = std::max(0, lengthParam(hasParam, param)); break;
    case Cw::Sl: s.para.lineSpacing = hasParam ? lengthParam(hasParam, param) : 0; break;
    case Cw::SlMult: s.para.lineSpacingMultiple = on; break;
    case Cw::Keep: s.para.keepTogether = on; break;
    case Cw::KeepN: s.para.keepWithNext = on; break;
    case Cw::PageBb: s.para.pageBreakBefore = on; break;
    // \intbl alone means the outermost table, level 1; a deeper level from an \itap written before
    // it is kept.
    case Cw::InTbl: s.inTable = on; if (s.itap < 1) s.itap = 1; break;
    case Cw::Itap:
        s.itap = std::clamp(param, 0, 64);
        if (s.itap == 0)
            s.inTable = false;
        else
            s.inTable = true;
        // Inside the properties of a nested row, \itap also selects the row definition the
        // following words change. Definitions count from 0, so \itap2 selects number 1.
        if (inNestTableProps)
            rowDefLevel = std::max(0, s.itap - 1);
        break;
    case Cw::Ls:
        if (dest == Dest::ListOverride)
            overrideLs = param;
        else if (dest == Dest::Body || dest == Dest::StyleSheet)
            s.para.listIndex = listIndexForLs(param);
        break;
    case Cw::Ilvl: s.para.listLevel = std::clamp(param, 0, 8); break;
    case Cw::BrdrL: s.borderSide = 1; break;
    case Cw::BrdrT: s.borderSide = 2; break;
    case Cw::BrdrR: s.borderSide = 3; break;
    case Cw::BrdrB: s.borderSide = 4; break;
    case Cw::Box: s.borderSide = 5; break;
    case Cw::ClBrdr: s.borderSide = 6; break;
    case Cw::TrBrdr: s.borderSide = 6; rowDef().borders = true; break;
    case Cw::BrdrS: setBorderStyle(1); break;
    case Cw::BrdrDb: setBorderStyle(2); break;
    case Cw::BrdrTh: setBorderStyle(3); break;
    case Cw::BrdrDot: setBorderStyle(4); break;
    case Cw::BrdrDash: setBorderStyle(5); break;
    case Cw::BrdrNone: setBorderStyle(0); break;
    case Cw::BrdrW:
        // borderOf gives null for a box (5) and for cell and row borders (6). A box sets its four
        // sides alike; for 6 the width is dropped, since the row format just records whether there
        // are borders.
        if (RtfBorder* b = borderOf(s))
            b->width = std::clamp(param, 0, 255);
        else if (s.borderSide == 5)
            for (RtfBorder* side : {&s.para.borderLeft, &s.para.borderTop, &s.para.borderRight, &s.para.borderBottom})
                side->width = std::clamp(param, 0, 255);
        break;
    case Cw::BrdrCf:
        if (RtfBorder* b = borderOf(s))
            b->color = colorAt(param);
        else if (s.borderSide == 5)
            for (RtfBorder* side : {&s.para.borderLeft, &s.para.borderTop, &s.para.borderRight, &s.para.borderBottom})
                side->color = colorAt(param);
        break;
    case Cw::BrSp:
        if (RtfBorder* b = borderOf(s))
            b->space = std::clamp(param, 0, 31680);
        break;
    case Cw::CbPat: s.para.shading = colorAt(param); break;
    case Cw::Tx:
        // \tx comes last and completes the stop: \tqr\tldot\tx9000 adds a right tab with dots at
        // 9000 twips. Resetting s.tab keeps that kind and leader from passing to the next stop.
        s.tab.position = lengthParam(hasParam, param);
        addTabStop(s.para.tabs, s.tab);
        s.tab = RtfTabStop{};
        break;
    case Cw::Tb: s.tab = RtfTabStop{}; break; // a bar drawn at a position, no stop for text
    case Cw::TqR: s.tab.kind = RtfTabKind::Right; break;
    case Cw::TqC: s.tab.kind = RtfTabKind::Center; break;
    case Cw::TqDec: s.tab.kind = RtfTabKind::Decimal; break;
    case Cw::TlDot: s.tab.leader = RtfTabLeader::Dot; break;
    case Cw::TlHyph: s.tab.leader = RtfTabLeader::Hyphen; break;
    case Cw::TlUl: s.tab.leader = RtfTabLeader::Underline; break;
    case Cw::TlTh: s.tab.leader = RtfTabLeader::ThickLine; break;
    case Cw::TlEq: s.tab.leader = RtfTabLeader::Equal; break;
    case Cw::ContextualSpace: s.para.contextualSpacing = on; break;

    // --- breaks and special characters ---
    case Cw::Par:
        // Unlike \sect there is no test of paraPending: \par with nothing before it is an empty
        // paragraph and must be kept.
        if ((dest == Dest::Body || (dest == Dest::Object && objectBodyText())) && !suppressed())
            endParagraph(false);
        break;
    case Cw::Sect:
        // Without paraPending the usual \par\sect would leave an extra empty paragraph at the end
        // of the section.
        if (dest == Dest::Body && !suppressed() && paraPending)
            endParagraph(false);
        break;
    case Cw::Page:
        if (dest == Dest::Body && !suppressed()) {
            // With a paragraph under way the break ends it. Otherwise there is nothing to end, and
            // the break is noted in nextPageBreakBefore for what follows, which avoids an empty
            // paragraph.
            if (paraPending)
                endParagraph(true);
            else
                nextPageBreakBefore = true;
        }
        break;
    case Cw::Line:
        if (dest == Dest::Body || (dest == Dest::Object && objectBodyText())) {
            if (!suppressed()) {
                beginContent();
                // The run gathered so far must reach the builder before the break does, or the
                // break would come ahead of text that stands in front of it.
                flushRun();
                ++contentSerial;
                output->lineBreak(s.chr);
            }
        } else {
            appendChar(u'\n');
        }
        break;
    case Cw::Tab:
        if (dest == Dest::Body || (dest == Dest::Object && objectBodyText())) {
            if (!suppressed()) {
                beginContent();
                flushRun();
                ++contentSerial;
                output->tab(top().chr);
            }
        } else {
            appendChar(u'\t');
        }
        break;
    case Cw::Char:
        appendChar(entry->ch);
        break;
    case Cw::Chftn:
        // The footnote's number where it is referred to, and again in front of its text.
        if (dest == Dest::Body && !suppressed()) {
            // The first reference raises the count from 0 to 1, the mark inside its footnote shows
            // 1 again, and the next reference in the body shows 2.
            const QString number = QString::number(s.inFootnote && footnoteCount > 0 ? footnoteCount : ++footnoteCount);
            for (const QChar c : number)
                appendChar(c.unicode());
        }
        break;
    default:
        break;
    }
    // A lead byte waits for its trail byte in the same destination and code page only.
    if (s.dest != dest || s.codePage != pageBefore)
        pendingLead = -1;
}

void RtfReader::Private::controlSymbol(unsigned char symbol)
{
    // \* is not counted against ucSkip, and the flag stays up until the next word, symbol, \'hh
    // byte or binary block takes it.
    if (symbol == '*') {
        starPending = true;
        return;
    }
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    switch (symbol) {
    case '\\':
    case '{':
    case '}': {
        // An escaped backslash or brace is plain text, so it goes where text of the current
        // destination goes, with the same decoding.
        const char c = static_cast<char>(symbol);
        textBytes(&c, 1);
        break;
    }
    case '~': appendChar(u'\u00A0'); break;
    case '_': appendChar(u'\u2011'); break;
    case '-': appendChar(u'\u00AD'); break;
    default: break; // \: \| and unknown symbols
    }
}

// --- text ------------------------------------------------------------------------------------

void RtfReader::Private::appendChar(char16_t c)
{
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    // A whole character ends the wait for a trail byte; a lead byte left over is dropped rather
    // than paired with a byte that comes after this character.
    pendingLead = -1;
    if (top().dest == Dest::Body || (top().dest == Dest::Object && objectBodyText())) {
        if (bodyRun())
            run.push(c);
    } else if (QString* sink = textSink()) {
        sink->append(QChar(c));
    }
}

// Body text goes to the run; false where body text is not shown (an object's result).
bool RtfReader::Private::bodyRun()
{
    const State& s = top();
    if (s.objectResult)
        return false;
    beginContent();
    // The same serial means the same format (see formatSerial): no comparison, no copy.
    if (s.chrSerial != runSerial) {
        // A new serial can still carry an equal format, as after \b\b0. Then the run goes on and
        // just the serial is taken over; the costly comparison is made once per change of serial.
        if (!run.isEmpty() && !(runFormat == s.chr))
            flushRun();
        if (run.isEmpty())
            copyFormat(runFormat, s.chr);
        runSerial = s.chrSerial;
    }
    return true;
}

char16_t* RtfReader::Private::decode(char16_t* out, const char* p, std::size_t n, const RtfCodePage& page)
{
    // The caller provides room for n units, which is enough since no byte gives more than one, and
    // gets back the end of what was written. A lead byte at the end of the input waits in
    // pendingLead for the next call: on page 932, \'82 gives nothing and the \'a0 after it gives
    // U+3042.
    const auto* in = reinterpret_cast<const unsigned char*>(p);
    const auto* end = in + n;
    if (!page.isDoubleByte()) {
#if defined(__SSE2__)
        // ASCII, the bulk of most text, widens 16 bytes a step.
        const __m128i zero = _mm_setzero_si128();
        while (end - in >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            // Bit i of the mask is the top bit of byte i. If the fourth byte is 0xE9 the lowest
            // set bit is 3: three bytes are widened, the fourth goes through the table, and the
            // loop goes on with the byte after it.
            const int high = _mm_movemask_epi8(v);
            if (high != 0) {
                // up to the first byte beyond ASCII, then that byte through the table
                const int ascii = __builtin_ctz(static_cast<unsigned>(high));
                for (int i = 0; i < ascii; ++i)
                    out[i] = in[i];
                out[ascii] = page.single(in[ascii]);
                in += ascii + 1;
                out += ascii + 1;
                continue;
            }
            // Interleaving with zero bytes turns 0x41 into 0x41 0x00, which is U+0041 in the
            // little-endian order of these processors.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            in += 16;
            out += 16;
        }
#endif
        while (in < end) {
            const unsigned char b = *in++;
            *out++ = b < 0x80 ? static_cast<char16_t>(b) : page.single(b);
        }
    } else {
        while (in < end) {
            const unsigned char b = *in++;
            // Whatever follows a lead byte is its trail, even a value below 0x80, so this test has
            // to come first. An undefined pair gives U+FFFD and uses up both bytes.
            if (pendingLead >= 0) {
                *out++ = page.pair(static_cast<unsigned char>(pendingLead), b);
                pendingLead = -1;
            } else if (b >= 0x80 && page.isLeadByte(b)) {
                pendingLead = b;
            } else {
                *out++ = b < 0x80 ? static_cast<char16_t>(b) : page.single(b);
            }
        }
    }
    return out;
}

void RtfReader::Private::appendDecoded(QString& sink, const char* p, std::size_t n, int codePageNumber)
{
    const RtfCodePage& page = codePage(codePageNumber);
    reserveFor(sink, static_cast<qsizetype>(n));
    const qsizetype start = sink.size();
    // Sized for the largest result and cut to the real end below; pairs on double-byte pages give
    // fewer units than bytes.
    sink.resize(start + static_cast<qsizetype>(n) + 1);
    char16_t* begin = reinterpret_cast<char16_t*>(sink.data()) + start;
    char16_t* end = decode(begin, p, n, page);
    sink.resize(start + (end - begin));
}

void RtfReader::Private::appendDecoded(TextRun& sink, const char* p, std::size_t n, int codePageNumber)
{
    const RtfCodePage& page = codePage(codePageNumber);
    sink.setEnd(decode(sink.room(n), p, n, page));
}

// Body text goes on, in the same format, through accented letters (\'hh), line ends and bytes
// beyond ASCII; this takes it straight from the bytes instead of token by token, and leaves
// the tokenizer at the next group or control word.
void RtfReader::Private::takeRunningText(const RtfCodePage& page)
{
    // Starts at the bytes after the current text token. It needs a page without lead bytes, which
    // textBytes checks, and an ucSkip of 0, which holds because textBytes goes on only after the
    // fallback is used up; neither is looked at here.
    const std::string_view bytes = tokenizer->rest();
    const auto* const start = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = start + bytes.size();
    const auto* in = start;
    constexpr std::size_t kChunk = 512;
    bool stop = false;
    while (!stop && in < end) {
        char16_t* out = run.room(kChunk);
        const char16_t* const limit = out + kChunk;
        // A round writes at most 17 units: 16 from the block copy and one from the byte handled
        // after it. With less room left the outer loop closes the chunk and asks for a new one.
        while (limit - out >= 17) {
#if defined(__SSE2__)
            if (end - in >= 16) {
                // Printable ASCII but backslash and braces is copied 16 bytes a step.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                // The comparison is signed, so bytes from 0x80 up count as negative and fail it
                // together with the control bytes. Both are left to the byte by byte part below.
                const __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
                const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
                const unsigned plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
                const __m128i zero = _mm_setzero_si128();
                // Sixteen units are written before it is known how many are plain; out moves on by
                // the plain ones alone, and the rest is overwritten or cut off by setEnd.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                if (plain == 0xFFFF) {
                    in += 16;
                    out += 16;
                    continue;
                }
                // The inverted mask has its lowest set bit at the first byte that is not plain.
                // For "text\par" that is 4: four letters are taken and the backslash goes to the
                // tests below. The unused upper bits are set after inverting, so the argument is
                // not zero.
                const int taken = __builtin_ctz(~plain);
                in += taken;
                out += taken;
            }
#endif
            if (in >= end) {
                stop = true;
                break;
            }
            const unsigned char c = *in;
            if (c >= 0x80) {
                *out++ = page.single(c);
                ++in;
            } else if (c == '\n' || c == '\r' || c == 0) {
                ++in; // not text, as the tokenizer has it
            } else if (c == '\\') {
                int hi = -1;
                int lo = -1;
                // \'hh needs four bytes. If fewer remain, or the digits are not hex, the backslash
                // is left unread and the tokenizer deals with it.
                if (end - in >= 4 && in[1] == '\'') {
                    hi = kHexDigit[in[2]];
                    lo = kHexDigit[in[3]];
                }
                if (hi < 0 || lo < 0) {
                    stop = true; // a control word or symbol: the tokenizer's
                    break;
                }
                // For \'e9 the digits are 14 and 9, so the byte is 14 * 16 + 9 = 233, which page
                // 1252 shows as U+00E9.
                const unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
                *out++ = byte < 0x80 ? static_cast<char16_t>(byte) : page.single(byte);
                starPending = false;
                in += 4;
            } else if (c == '{' || c == '}') {
                stop = true;
                break;
            } else {
                *out++ = c; // printable, or a control byte the tokenizer gives as text
                ++in;
            }
        }
        run.setEnd(out);
    }
    // Moves the tokenizer past what was taken here; without it the same text would arrive again as
    // tokens. It stops on the brace or backslash that ended the loop, or at the end of the input.
    tokenizer->advance(static_cast<std::size_t>(in - start));
}

void RtfReader::Private::appendHex(QByteArray& out, const char* p, std::size_t n)
{
    reserveFor(out, static_cast<qsizetype>(n / 2 + 1));
    const qsizetype start = out.size();
    // The extra byte covers a digit left waiting in nibble by the call before: with it, three more
    // digits make two bytes, and 3 / 2 + 1 = 2.
    out.resize(start + static_cast<qsizetype>(n / 2 + 1));
    char* begin = out.data() + start;
    char* end = RtfTokenizer::decodeHex(p, p + n, begin, nibble);
    out.resize(start + (end - begin));
}

void RtfReader::Private::splitTableText(const char* p, std::size_t n)
{
    // Font and colour table entries end at ';'.
    State& s = top();
    while (n > 0) {
        // A font name can be spread over several tokens, so its pieces gather in destText until a
        // semicolon ends the entry. One token can also hold several semicolons, hence the loop.
        const char* semicolon = static_cast<const char*>(memchr(p, ';', n));
        const std::size_t part = semicolon ? static_cast<std::size_t>(semicolon - p) : n;
        if (s.dest == Dest::FontTable && part > 0 && destText.size() < 4096)
            appendDecoded(destText, p, part, s.codePage);
        if (!semicolon)
            return;
        if (s.dest == Dest::FontTable) {
            finishFontEntry();
        } else {
            // An entry without components stays an invalid colour, which means automatic.
            // {\colortbl;\red255\green0\blue0;} gives an invalid colour at index 0 and red at
            // index 1, matching the numbers \cf uses.
            colors.push_back(colorComponents ? QColor(red, green, blue) : QColor());
            red = green = blue = 0;
            colorComponents = false;
        }
        p += part + 1;
        n -= part + 1;
    }
}

void RtfReader::Private::textBytes(const char* p, std::size_t n)
{
    if (ucSkip > 0) {
        const std::size_t skipped = std::min<std::size_t>(n, static_cast<std::size_t>(ucSkip));
        ucSkip -= static_cast<int>(skipped);
        p += skipped;
        n -= skipped;
        if (n == 0)
            return;
    }
    State& s = top();
    switch (s.dest) {
    case Dest::Picture:
    case Dest::ObjData: {
        QByteArray& out = s.dest == Dest::Picture ? picture.data : objectData;
        // Hex lines end at line ends, which end text tokens: the rest of the data up to the
        // next control word or group mostly follows these bytes directly, and is decoded with
        // them in one go.
        std::string_view rest = tokenizer ? tokenizer->takeDataRun() : std::string_view();
        if (!rest.empty() && rest.data() == p + n) {
            n += rest.size();
            rest = {};
        }
        appendHex(out, p, n);
        // A run that does not directly follow p + n cannot be joined to it, so it is decoded in a
        // second call, after the first to keep the byte order.
        if (!rest.empty())
            appendHex(out, rest.data(), rest.size());
        return;
    }
    case Dest::FontTable:
    case Dest::ColorTable:
        splitTableText(p, n);
        return;
    default:
        break;
    }
    if (s.dest == Dest::Body || (s.dest == Dest::Object && objectBodyText())) {
        if (!bodyRun())
            return;
        appendDecoded(run, p, n, s.codePage);
        const RtfCodePage& page = codePage(s.codePage);
        // Double-byte text stays with the tokens, because a lead byte has to be matched through
        // pendingLead in decode.
        if (tokenizer && !page.isDoubleByte())
            takeRunningText(page);
    } else if (QString* sink = textSink()) {
        appendDecoded(*sink, p, n, s.codePage);
    }
}

void RtfReader::Private::hexByte(unsigned char byte)
{
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    const Dest dest = top().dest;
    // The tokenizer has already turned the two digits into a byte, so it is added as it is and not
    // passed through appendHex.
    if (dest == Dest::Picture || dest == Dest::ObjData) {
        (dest == Dest::Picture ? picture.data : objectData).append(static_cast<char>(byte));
        return;
    }
    if (dest == Dest::FontTable || dest == Dest::ColorTable) {
        const char c = static_cast<char>(byte);
        if (c == ';') {
            // an escaped semicolon is part of the name
            if (dest == Dest::FontTable && destText.size() < 4096)
                destText.append(u';');
            return;
        }
        // Goes the way of table text so that a name written as \'hh pairs is joined by decode
        // through pendingLead, byte after byte.
        splitTableText(&c, 1);
        return;
    }
    const int cp = top().codePage;
    const char c = static_cast<char>(byte);
    if (dest == Dest::Body || (dest == Dest::Object && objectBodyText())) {
        if (!bodyRun())
            return;
        const RtfCodePage& page = codePage(cp);
        if (!page.isDoubleByte())
            run.push(byte < 0x80 ? static_cast<char16_t>(byte) : page.single(byte));
        else
            appendDecoded(run, &c, 1, cp);
    } else if (QString* sink = textSink()) {
        appendDecoded(*sink, &c, 1, cp);
    }
}

void RtfReader::Private::binary(std::string_view bytes)
{
    starPending = false;
    // A binary block counts as one fallback unit, however many bytes it has.
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    const Dest dest = top().dest;
    // Binary data has a meaning just in pictures and object data; in other destinations it is
    // dropped.
    if (dest == Dest::Picture)
        picture.data.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    else if (dest == Dest::ObjData)
        objectData.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// --- properties ------------------------------------------------------------------------------

void RtfReader::Private::applyFont(State& s, int number)
{
    // number < 0: the font is already in s.chr (a style was applied); only its page follows.
    int cp = 0;
    if (number >= 0) {
        auto it = fonts.constFind(number);
        // A number missing from the font table changes nothing: the font and page in force before
        // stay.
        if (it == fonts.cend())
            return;
        s.chr.fontName = it->name;
        s.chr.fontCharset = it->charset;
        s.fontSet = true;
        if (it->codePage != 0)
            cp = RtfCodePage::get(it->codePage).number();
    }
    // The font's own \cpg comes first, then its charset, then the document's page. A font with
    // charset 204 and no \cpg gets 1251; charset 0 has no page here and follows defaultCodePage.
    if (cp == 0)
        cp = RtfCodePage::forCharset(s.chr.fontCharset);
    s.codePage = cp != 0 ? cp : defaultCodePage;
}

RtfBorder* RtfReader::Private::borderOf(State& s)
{
    switch (s.borderSide) {
    case 1: return &s.para.borderLeft;
    case 2: return &s.para.borderTop;
    case 3: return &s.para.borderRight;
    case 4: return &s.para.borderBottom;
    default: return nullptr;
    }
}

void RtfReader::Private::setBorderStyle(int style)
{
    State& s = top();
    // For cells and rows no style is stored, just the fact that the row has some border. Style 0
    // does not clear it, since another side may have set it.
    if (s.borderSide == 6) {
        if (style != 0)
            rowDef().borders = true;
        return;
    }
    if (RtfBorder* b = borderOf(s)) {
        b->style = style;
        // \brdrs without \brdrw would give a border of width 0. 15 twips is one pixel at 96 dpi; a
        // width given earlier is kept, and a later \brdrw replaces this one.
        if (style != 0 && b->width == 0)
            b->width = 15;
    } else if (s.borderSide == 5) {
        for (RtfBorder* side : {&s.para.borderLeft, &s.para.borderTop, &s.para.borderRight, &s.para.borderBottom}) {
            side->style = style;
            if (style != 0 && side->width == 0)
                side->width = 15;
        }
    }
}

// --- body events -----------------------------------------------------------------------------

void RtfReader::Private::flushRun()
{
    // Cleared even when the run is empty: a lead byte may wait with no text before it, and must
    // not pair with a byte beyond the break that caused the flush.
    pendingLead = -1;
    if (run.isEmpty())
        return;
    ++contentSerial;
    output->text(run.view(), runFormat);
    // Cleared after the builder call, which reads the run's buffer through the view. runFormat and
    // runSerial stay, so text after a \tab in the same format goes on without copying the format
    // again.
    run.clear();
}
