/*
 * Replays a text document to an RtfBuilder as if it had been written to RTF and read back. A first
 * walk finds the default font; the main walk then hands over formats, lists and text. Character
 * and block formats are converted and stored by index, so each must arrive before the text or
 * paragraph that refers to it. Fonts and list definitions are settled by running a tiny RTF
 * through the real reader and caching the answer. Body text is escaped and then decoded in the
 * font's code page, while m_state tracks the current formats and table depth.
 */
#include "platform/rtf/rtf_text_document_events.h"

#include "platform/rtf/rtf_text_document_events_sink.h"
#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_code_page.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_walk.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/rtf/rtf_writer.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

// The sink's fonts, formats, lists and text; its class and where the rest of it is:
// rtf_text_document_events_sink.h.

namespace rtf_text_document_events_detail {
namespace {

// One pixel counts as 15 twips, and halves round away from zero: 10.5 pixels give 157.5, so 158.
int twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

// A length parameter as the reader bounds it.
int lengthParam(int value) { return std::clamp(value, -31680 * 4, 31680 * 4); }

// Unicode -> Windows-1252 byte as the writer finds it; 0 where the page has no byte.
const std::array<unsigned char, 65536>& cp1252Bytes()
{
    // Built on the first call and kept for the rest of the program. It lives on the heap because
    // 64 KB is a lot to put on the stack while it is being filled.
    static const auto table = [] {
        auto t = std::make_unique<std::array<unsigned char, 65536>>();
        t->fill(0);
        const RtfCodePage& page = RtfCodePage::get(1252);
        // Only the upper half of the page is entered, so a 0 for an ASCII character means nothing;
        // escaped() deals with ASCII without the table. The euro sign, byte 0x80, ends up as entry
        // 0x20AC.
        for (unsigned b = 0x80; b < 0x100; ++b)
            (*t)[page.single(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
        return t;
    }();
    return *table;
}

// What the writer's text escaping makes of one character, as the reader meets it.
enum class Piece : unsigned char { None, Byte, Char, UChar, Tab, Line, Par };

struct Escaped {
    Piece piece;
    char16_t value;
};

// The order of the tests matters: tabs and breaks are recognised before the symbol font rule, so
// they keep their meaning in a symbol font, and the special characters come before the table
// lookup.
Escaped escaped(char16_t c, bool symbolFont, bool ansi)
{
    const auto& bytes = cp1252Bytes();
    if (!symbolFont) {
        if (c >= 0x20 && c < 0x80)
            return {Piece::Byte, c};
        // A shortcut for Latin-1 letters. 0xA0 and 0xAD are left out because they must become
        // Piece::Char further down, although the page has bytes for them.
        if (ansi && c > 0xA0 && c < 0x100 && c != 0xAD && bytes[c] != 0)
            return {Piece::Byte, bytes[c]};
    }
    if (c == u'\t')
        return {Piece::Tab, c};
    if (c == u'\n' || c == 0x2028 || c == u'\v')
        return {Piece::Line, c};
    if (c == 0x2029)
        return {Piece::Par, c};
    // A symbol font's private-use codes fold to their low byte: U+F0B7 and U+00B7 both become byte
    // 0xB7.
    if (symbolFont && (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF)))
        return {Piece::Byte, static_cast<char16_t>(c & 0xFF)};
    if (c < 0x80)
        return c < 0x20 ? Escaped{Piece::None, c} : Escaped{Piece::Byte, c};
    // These go out as characters of their own and not as bytes, so no code page touches them on
    // the way back.
    if (c == 0x00A0 || c == 0x00AD || c == 0x2011)
        return {Piece::Char, c};
    if (c == QChar::ObjectReplacementCharacter)
        return {Piece::None, c};
    if (ansi && bytes[c] != 0)
        return {Piece::Byte, bytes[c]};
    return {Piece::UChar, c};
}

// The reader's decoding of bytes in a code page, with the lead byte of a double-byte page
// waiting for its trail byte.
struct ByteDecoder {
    const RtfCodePage* page;
    // -1 while no lead byte waits. Callers set it back to -1 when something other than a byte
    // comes between, so that a later byte is not paired across it.
    int lead = -1;

    // Appends what the byte decodes to, if anything yet.
    void put(unsigned char b, QString& out)
    {
        if (!page->isDoubleByte()) {
            out.append(QChar(b < 0x80 ? static_cast<char16_t>(b) : page->single(b)));
            return;
        }
        // Whatever follows a lead byte is taken as its trail byte, ASCII included: in a
        // double-byte page a lead byte and then 0x41 give one character, not a character and an
        // 'A'.
        if (lead >= 0) {
            out.append(QChar(page->pair(static_cast<unsigned char>(lead), b)));
            lead = -1;
        } else if (b >= 0x80 && page->isLeadByte(b)) {
            lead = b;
        } else {
            out.append(QChar(b < 0x80 ? static_cast<char16_t>(b) : page->single(b)));
        }
    }
};

char16_t unicodeAsRead(char16_t c, int readerCharset)
{
    // \uN in a Symbol font keeps the byte code.
    if (readerCharset == 2 && c >= 0xF020 && c <= 0xF0FF)
        return static_cast<char16_t>(c - 0xF000);
    return c;
}

// Text the writer writes with RtfWriter::text (charset 0) into a destination (names, list
// texts, field instructions), as the reader collects it.
void appendDestinationText(QStringView text, ByteDecoder& decoder, int readerCharset, QString& out)
{
    for (const QChar qc : text) {
        const Escaped e = escaped(qc.unicode(), false, true);
        switch (e.piece) {
        case Piece::None:
        case Piece::Par: break;
        case Piece::Byte: decoder.put(static_cast<unsigned char>(e.value), out); break;
        case Piece::Char: decoder.lead = -1; out.append(QChar(e.value)); break;
        case Piece::UChar: decoder.lead = -1; out.append(QChar(unicodeAsRead(e.value, readerCharset))); break;
        case Piece::Tab: decoder.lead = -1; out.append(u'\t'); break;
        case Piece::Line: decoder.lead = -1; out.append(u'\n'); break;
        }
    }
}

// Takes what the reader tells about a small RTF made of one piece of the writer's header.
class Probe : public RtfBuilder {
public:
    void text(QStringView, const RtfCharFormat&) override {}
    void tab(const RtfCharFormat& format) override
    {
        // Only the first tab counts; it carries the format that the probed font entry produced.
        if (!m_haveFormat)
            m_format = format;
        m_haveFormat = true;
    }
    void lineBreak(const RtfCharFormat&) override {}
    void paragraphEnd(const RtfParaFormat&, bool) override {}
    void picture(const RtfPicture&, const RtfCharFormat&) override {}
    void object(const EmbeddedObject&, const RtfCharFormat&) override {}
    void listDefined(int, const RtfList& list) override
    {
        if (!m_haveList)
            m_list = list;
        m_haveList = true;
    }
    void tableStart() override {}
    void rowStart() override {}
    void cellStart() override {}
    void cellEnd() override {}
    void rowEnd(const RtfRowFormat&) override {}
    void tableEnd() override {}

    RtfCharFormat m_format;
    bool m_haveFormat = false;
    RtfList m_list;
    bool m_haveList = false;
};

// Finds the format of the first text the walk meets, and stops there.
class FirstTextFormat : public Walk::Sink {
public:
    void textFormat(int, const QTextCharFormat& format) override
    {
        m_format = format;
        // One format is enough, so the rest of the document is not visited in this pass.
        stopWalk();
    }
    void blockFormat(int, const QTextBlockFormat&) override {}
    void listText(const QString&) override {}
    void paragraphStart(int, int, const Walk::ListItem*) override {}
    void text(QStringView, int) override {}
    void hyperlinkStart(const QString&) override {}
    void hyperlinkEnd() override {}
    void picture(const Walk::Picture&) override {}
    void object(const EmbeddedObject&, const Walk::Object&) override {}
    void paragraphEnd(Walk::Ending, std::optional<int>) override {}
    void emptyCell(int) override {}
    void rowStart(int, const Walk::Row&) override {}
    void rowEnd(int, const Walk::Row&) override {}
    void tableEnd(int) override {}
    void documentEnd(const QList<QTextListFormat>&) override {}

    std::optional<QTextCharFormat> m_format;
};

} // namespace

// --- fonts, formats, lists -------------------------------------------------------------------

void EventSink::startDocument()
{
    // Font 0 is the font of the first text the writer writes; without text it writes Arial.
    FirstTextFormat first;
    Walk::walk(m_document, first);
    if (first.m_format) {
        const QStringList families = first.m_format->fontFamilies().toStringList();
        const QString name = families.isEmpty() ? QString() : families.first();
        m_firstFont = FontKey{name.isEmpty() ? QStringLiteral("Arial") : name,
                              first.m_format->intProperty(kFontCharsetProperty)};
    }
    // A copy, because font() returns a reference into a hash that later insertions may move.
    m_defaultFont = font(m_firstFont.name, m_firstFont.charset);
    // The font table's end gives the body the default font.
    m_state.chr = plainFormat();
}

// The reference holds only until the next new font is inserted, so callers copy what they need
// from it.
const ReadFont& EventSink::font(const QString& name, int charset)
{
    // An empty name is replaced before the lookup, so it shares the cache entry of Arial with the
    // same charset.
    const FontKey key{name.isEmpty() ? QStringLiteral("Arial") : name, charset};
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.cend())
        return *it;
    // The entry the writer writes for it, read by the reader itself: names pass its code page
    // and its rules for ';' and for the names of symbol fonts.
    RtfWriter out;
    // Registering the font first makes it number 0, which the \f0 below selects. The tab is there
    // only to make the reader report the format it has by then.
    out.fontIndex(key.name, key.charset);
    out.word("f", 0);
    out.word("tab");
    Probe probe;
    RtfReader reader(probe);
    reader.read(out.finish());
    ReadFont read;
    read.name = probe.m_format.fontName;
    read.charset = probe.m_format.fontCharset;
    // A charset without a page of its own gives 0 and falls back to 1252, so read.page is never
    // null.
    const int page = RtfCodePage::forCharset(read.charset);
    read.page = &RtfCodePage::get(page != 0 ? page : 1252);
    return *m_fonts.insert(key, read);
}

// Only the font is filled in; size, weight and the rest keep the defaults of RtfCharFormat.
RtfCharFormat EventSink::plainFormat() const
{
    RtfCharFormat f;
    f.fontName = m_defaultFont.name;
    f.fontCharset = m_defaultFont.charset;
    return f;
}

void EventSink::textFormat(int formatIndex, const QTextCharFormat& cf)
{
    TextStyle style;
    // The words the writer writes for it, on top of the paragraph's \plain.
    RtfCharFormat& f = style.format;
    const QStringList families = cf.fontFamilies().toStringList();
    const int charset = cf.intProperty(kFontCharsetProperty);
    const ReadFont& read = font(families.isEmpty() ? QString() : families.first(), charset);
    f.fontName = read.name;
    f.fontCharset = read.charset;
    style.page = read.page;
    const qreal size = cf.fontPointSize();
    // Sizes are in half points: 10.5 pt gives 21. A missing size gives 24, which is 12 pt, and so
    // does one so small that it rounds to 0, such as 0.2 pt.
    const int fs = size > 0 ? static_cast<int>(std::lround(size * 2)) : 24;
    f.fontSize = fs > 0 ? std::min(fs, 3276) : 24;
    f.bold = cf.fontWeight() >= QFont::DemiBold;
    f.italic = cf.fontItalic();
    f.underline = Walk::underlineOf(cf);
    f.strike = cf.fontStrikeOut();
    f.caps = cf.fontCapitalization() == QFont::AllUppercase;
    f.smallCaps = !f.caps && cf.fontCapitalization() == QFont::SmallCaps;
    f.hidden = cf.boolProperty(kHiddenTextProperty);
    if (cf.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        f.script = RtfScript::Superscript;
    else if (cf.verticalAlignment() == QTextCharFormat::AlignSubScript)
        f.script = RtfScript::Subscript;
    const int offset = cf.intProperty(kVerticalOffsetProperty);
    if (offset > 0)
        f.verticalOffset = std::clamp(offset, -1000, 1000);
    else if (offset < 0)
        f.verticalOffset = -std::clamp(-offset, -1000, 1000);
    // NoBrush means the format sets no colour, which leaves the field at its default instead of
    // turning it black.
    if (cf.foreground().style() != Qt::NoBrush)
        f.color = tableColor(cf.foreground().color());
    if (cf.background().style() != Qt::NoBrush) {
        // One Qt background stands for two RTF notions; the property decides which field gets it,
        // and the other stays unset.
        if (cf.boolProperty(kHighlightProperty))
            f.highlight = tableColor(cf.background().color());
        else
            f.background = tableColor(cf.background().color());
    }
    // 100 is the normal width and 0 means no stretch was set, so neither is recorded.
    if (cf.hasProperty(QTextFormat::FontStretch) && cf.fontStretch() != 100 && cf.fontStretch() > 0)
        f.scale = std::clamp(cf.fontStretch(), 1, 600);
    // Only absolute spacing is taken over, at 20 units each: 1.5 gives 30. Percentage spacing is
    // skipped.
    if (cf.hasProperty(QTextFormat::FontLetterSpacing) && cf.fontLetterSpacingType() == QFont::AbsoluteSpacing
        && cf.fontLetterSpacing() != 0)
        f.spacing = std::clamp(static_cast<int>(std::lround(cf.fontLetterSpacing() * 20)), -16380, 16380);
    style.symbolFont = charset == 2;
    const int writerPage = RtfCodePage::forCharset(charset);
    style.ansi = writerPage == 0 || writerPage == 1252;
    // All four conditions are needed: the writer must escape to Windows-1252 and the reader must
    // decode in that same page. The reader's charset is tested apart from the writer's because it
    // may conclude from the name that the font is a symbol font.
    style.plain = !style.symbolFont && style.ansi && read.charset != 2 && read.page->number() == 1252;
    // Indexes may leave gaps, which hold default styles. text() looks up its style without a
    // bounds check and relies on this call having come first.
    if (static_cast<std::size_t>(formatIndex) >= m_styles.size())
        m_styles.resize(static_cast<std::size_t>(formatIndex) + 1);
    m_styles[static_cast<std::size_t>(formatIndex)] = std::move(style);
}

RtfList EventSink::readList(const QTextListFormat& format)
{
    // Equal formats share one reading. A linear search is used, comparing the whole format each
    // time.
    for (const auto& [known, list] : m_readLists)
        if (known == format)
            return list;
    // The list table the writer writes for this list alone, read by the reader itself; its
    // level texts are read in the code page of the document's font 0, as in the document.
    RtfWriter out;
    // The font goes in before the table so that it becomes font 0. As the table holds this list
    // alone, \ls1 below refers to it.
    out.fontIndex(m_firstFont.name, m_firstFont.charset);
    out.setExtraHeader(RtfTextDocumentWriter::listTable({format}));
    out.word("pard");
    out.word("ls", 1);
    out.word("tab");
    Probe probe;
    RtfReader reader(probe);
    reader.read(out.finish());
    // A failed reading is stored too, as a list without levels, so it is not tried again;
    // listIndex() turns it into -1.
    m_readLists.emplace_back(format, probe.m_haveList ? probe.m_list : RtfList{});
    return m_readLists.back().second;
}

int EventSink::listIndex(const Walk::ListItem& item)
{
    // Later items of a list reuse the index given to its first item, so the builder hears of each
    // list once.
    if (auto it = m_listIndex.constFind(item.number); it != m_listIndex.cend())
        return *it;
    const RtfList read = readList(item.format);
    if (read.levels.isEmpty())
        return -1;
    // Each list of the walk is one of its own, however alike, as the reader takes the lists of a
    // list table.
    int index = -1;
    // Indexes count up from 0 in the order lists are first used. Beyond kMaxLists nothing is
    // announced and the paragraph gets -1, so it never names a list the builder does not know.
    if (m_announcedLists < kMaxLists) {
        index = static_cast<int>(m_announcedLists++);
        m_builder.listDefined(index, read);
    }
    if (index >= 0)
        m_listIndex.insert(item.number, index);
    return index;
}

QString EventSink::destinationText(QStringView text, const QString& suffix) const
{
    // Destinations in the body are read in the code page of the paragraph's \plain font.
    QString out;
    ByteDecoder decoder{m_defaultFont.page};
    // The suffix passes through the same decoder right after the text, without a reset. If the
    // text ends on a lead byte, the first suffix character becomes its trail byte, as it would in
    // a real byte stream.
    appendDestinationText(text, decoder, m_state.chr.fontCharset, out);
    for (const QChar c : suffix)
        decoder.put(static_cast<unsigned char>(c.unicode()), out);
    return out;
}

void EventSink::blockFormat(int index, const QTextBlockFormat& f)
{
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= m_paraFormats.size())
        m_paraFormats.resize(slot + 1);
    RtfParaFormat p;
    paragraphFormat(f, p);
    m_paraFormats[slot] = p;
}

// Starts from the defaults of a fresh RtfParaFormat and changes just what the block format sets.
void EventSink::paragraphFormat(const QTextBlockFormat& f, RtfParaFormat& p) const
{
    switch (f.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: p.alignment = RtfAlignment::Right; break;
    case Qt::AlignHCenter: p.alignment = RtfAlignment::Center; break;
    case Qt::AlignJustify: p.alignment = RtfAlignment::Justify; break;
    default: break;
    }
    if (f.leftMargin() != 0)
        p.leftIndent = lengthParam(twips(f.leftMargin()));
    if (f.rightMargin() != 0)
        p.rightIndent = lengthParam(twips(f.rightMargin()));
    if (f.textIndent() != 0)
        p.firstIndent = lengthParam(twips(f.textIndent()));
    // Space before and after cannot be negative, unlike the indents above, so a negative margin
    // becomes 0.
    if (f.topMargin() != 0)
        p.spaceBefore = std::max(0, lengthParam(twips(f.topMargin())));
    if (f.bottomMargin() != 0)
        p.spaceAfter = std::max(0, lengthParam(twips(f.bottomMargin())));
    if (f.hasProperty(QTextFormat::LineHeightType)) {
        switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // 240 stands for single spacing, so 150 percent gives 360.
            p.lineSpacing = lengthParam(static_cast<int>(std::lround(f.lineHeight() * 240.0 / 100.0)));
            p.lineSpacingMultiple = true;
            break;
        case QTextBlockFormat::MinimumHeight:
            p.lineSpacing = lengthParam(twips(f.lineHeight()));
            p.lineSpacingMultiple = false;
            break;
        case QTextBlockFormat::FixedHeight:
            // The sign carries the meaning: a fixed height of 20 pixels gives -300, an exact
            // height, while a minimum of 20 pixels gives 300.
            p.lineSpacing = lengthParam(-twips(f.lineHeight()));
            p.lineSpacingMultiple = false;
            break;
        default: break;
        }
    }
    if (f.boolProperty(kKeepTogetherProperty))
        p.keepTogether = true;
    if (f.boolProperty(kKeepWithNextProperty))
        p.keepWithNext = true;
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        p.pageBreakBefore = true;
    const QVariantList borders = f.property(kParagraphBordersProperty).toList();
    // The property lists its sides in this order, each as style, width, colour and space. A side
    // that is missing, too short or has a style outside 1 to 5 is skipped without shifting the
    // others.
    RtfBorder* const sides[] = {&p.borderLeft, &p.borderTop, &p.borderRight, &p.borderBottom};
    for (int i = 0; i < 4 && i < borders.size(); ++i) {
        const QVariantList b = borders[i].toList();
        if (b.size() < 4 || b[0].toInt() <= 0 || b[0].toInt() > 5)
            continue;
        RtfBorder& border = *sides[i];
        border.style = b[0].toInt();
        if (border.width == 0)
            border.width = 15;
        border.width = std::clamp(b[1].toInt(), 0, 255);
        if (b[2].value<QColor>().isValid())
            border.color = tableColor(b[2].value<QColor>());
        if (b[3].toInt() > 0)
            border.space = std::clamp(b[3].toInt(), 0, 31680);
    }
    if (f.background().style() != Qt::NoBrush)
        p.shading = tableColor(f.background().color());
    p.tabs = RtfTextDocumentWalk::tabStops(f);
}

void EventSink::listText(const QString& number)
{
    // {\listtext <number>\tab}
    m_builder.listText(destinationText(number, QString()) + u'\t', m_state.chr);
}

// Starts each paragraph from a clean state, so nothing leaks in from the one before. Its
// blockFormat() call must already have stored the format.
void EventSink::paragraphStart(int level, int blockFormatIndex, const Walk::ListItem* item)
{
    // \pard\plain[\intbl[\itapN]]
    m_state.inTable = false;
    m_state.itap = 0;
    m_state.chr = plainFormat();
    if (level > 0) {
        m_state.inTable = true;
        m_state.itap = 1;
        // The nesting is capped at 64 here; wantedTableLevel() limits it further to kMaxTableDepth
        // when content is placed.
        if (level > 1)
            m_state.itap = std::clamp(level, 0, 64);
    }
    // A copy, so the list values set below do not leak into other paragraphs that share the block
    // format.
    m_state.para = m_paraFormats[static_cast<std::size_t>(blockFormatIndex)];
    if (item) {
        // May announce a new list to the builder, which thus happens before any content of the
        // paragraph that uses it.
        m_state.para.listIndex = listIndex(*item);
        m_state.para.listLevel = item->level;
        if (item->leftIndent)
            m_state.para.leftIndent = *item->leftIndent;
        if (item->firstIndent)
            m_state.para.firstIndent = *item->firstIndent;
    }
}

void EventSink::hyperlinkStart(const QString& target)
{
    // {\field{\*\fldinst HYPERLINK "<target>"}{\fldrslt{
    const QString instruction = QStringLiteral("HYPERLINK \"") + destinationText(target, QStringLiteral("\""));
    m_builder.hyperlinkStart(RtfReader::hyperlinkTarget(instruction.trimmed()));
}

void EventSink::paragraphEnd(Walk::Ending e, std::optional<int> markHalfPoints)
{
    if (markHalfPoints) {
        // An empty paragraph keeps the font size of its mark: \fsN before its end.
        const int fs = *markHalfPoints;
        // Must come before ending(), which closes the paragraph with the state as it stands. Here
        // too 0 falls back to 24.
        m_state.chr.fontSize = fs > 0 ? std::min(fs, 3276) : 24;
    }
    ending(e);
}

void EventSink::ending(Walk::Ending e)
{
    switch (e) {
    case Walk::Ending::Par: endParagraph(); break;
    case Walk::Ending::Cell: cellEnd(1); break;
    // A nested cell is at level 2 or deeper: itap 3 closes level 3, and an itap of 0 or 1 still
    // closes level 2 rather than the outer cell.
    case Walk::Ending::NestCell: cellEnd(std::max(2, m_state.itap)); break;
    }
}

void EventSink::bodyText(QStringView text, const TextStyle& style)
{
    // Runs of characters that read back as themselves go out whole; the rest one by one.
    m_text.clear();
    bool begun = false;
    // Opens the paragraph, and a table cell if needed, just before the first thing that is told.
    // Text that yields nothing therefore opens nothing.
    const auto content = [&] {
        if (!begun)
            beginContent();
        begun = true;
    };
    // Hands over the collected characters. It has to run before a tab, a break or a paragraph end,
    // or those would overtake the text in front of them.
    const auto flush = [&] {
        if (!m_text.isEmpty())
            m_builder.text(m_text, style.format);
        m_text.clear();
    };
    const qsizetype n = text.size();
    if (style.plain) {
        // Most fragments read back as they are: told whole, without a copy of their text.
        qsizetype j = 0;
        while (j < n) {
            const char16_t c = text[j].unicode();
            if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == QChar::ObjectReplacementCharacter)
                break;
            ++j;
        }
        if (j == n) {
            if (n > 0) {
                beginContent();
                m_builder.text(text, style.format);
            }
            return;
        }
    }
    // Reached when the style is not plain or a special character was found. The decoder lasts for
    // this fragment only, so no lead byte carries over to the next one.
    ByteDecoder decoder{style.page};
    for (qsizetype i = 0; i < n;) {
        if (style.plain) {
            qsizetype j = i;
            while (j < n) {
                const char16_t c = text[j].unicode();
                if (c < 0x20 || c == 0x2028 || c == 0x2029 || c == QChar::ObjectReplacementCharacter)
                    break;
                ++j;
            }
            // When j equals i, the character at i is a special one and falls through to escaped(),
            // which guarantees progress.
            if (j > i) {
                content();
                m_text.append(text.sliced(i, j - i));
                i = j;
                continue;
            }
        }
        const Escaped e = escaped(text[i].unicode(), style.symbolFont, style.ansi);
        ++i;
        switch (e.piece) {
        case Piece::None: break;
        case Piece::Byte:
            // Called even when the byte is a lead byte that adds no character yet, since the
            // paragraph has begun all the same.
            content();
            decoder.put(static_cast<unsigned char>(e.value), m_text);
            break;
        case Piece::Char:
            content();
            decoder.lead = -1;
            m_text.append(QChar(e.value));
            break;
        case Piece::UChar:
            content();
            decoder.lead = -1;
            m_text.append(QChar(unicodeAsRead(e.value, style.format.fontCharset)));
            break;
        case Piece::Tab:
            content();
            flush();
            decoder.lead = -1;
            m_builder.tab(style.format);
            break;
        case Piece::Line:
            content();
            flush();
            decoder.lead = -1;
            m_builder.lineBreak(style.format);
            break;
        case Piece::Par:
            flush();
            decoder.lead = -1;
            endParagraph();
            // A paragraph separator inside the fragment ends the paragraph, so the next character
            // has to open content again.
            begun = false;
            break;
        }
    }
    flush();
}

} // namespace rtf_text_document_events_detail

using rtf_text_document_events_detail::EventSink;

qsizetype RtfTextDocumentEvents::sizeHint(const QTextDocument& document)
{
    // A rough guess, with 16 to spare for small documents: 4000 characters in 100 blocks give 100
    // + 100 + 16 = 216.
    return document.characterCount() / 40 + document.blockCount() + 16;
}

void RtfTextDocumentEvents::walk(const QTextDocument& document, RtfBuilder& builder)
{
    EventSink walker(document, builder);
    walker.run();
}
