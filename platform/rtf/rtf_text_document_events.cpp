#include "platform/rtf/rtf_text_document_events.h"

#include "platform/rtf/embedded_object.h"
#include "platform/rtf/ole1_stream.h"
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

// A sink of the walk RtfTextDocumentWriter writes from: where the writer writes control words
// for an event, this applies what RtfReader makes of them to a copy of the reader's state, and
// where the reader tells its builder something, this tells it too. This file and the writer's
// sink change together: the sameness test and the fuzz target compare both roads on every
// document they can make.

namespace {

int twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

// A length parameter as the reader bounds it.
int lengthParam(int value) { return std::clamp(value, -31680 * 4, 31680 * 4); }

// A colour as the colour table gives it back: its RGB, or none for index 0 ("automatic").
QColor tableColor(const QColor& color)
{
    if (!color.isValid())
        return QColor();
    const QRgb rgb = color.rgb();
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Unicode -> Windows-1252 byte as the writer finds it; 0 where the page has no byte.
const std::array<unsigned char, 65536>& cp1252Bytes()
{
    static const auto table = [] {
        auto t = std::make_unique<std::array<unsigned char, 65536>>();
        t->fill(0);
        const RtfCodePage& page = RtfCodePage::get(1252);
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

Escaped escaped(char16_t c, bool symbolFont, bool ansi)
{
    const auto& bytes = cp1252Bytes();
    if (!symbolFont) {
        if (c >= 0x20 && c < 0x80)
            return {Piece::Byte, c};
        if (ansi && c > 0xA0 && c < 0x100 && c != 0xAD && bytes[c] != 0)
            return {Piece::Byte, bytes[c]};
    }
    if (c == u'\t')
        return {Piece::Tab, c};
    if (c == u'\n' || c == 0x2028 || c == u'\v')
        return {Piece::Line, c};
    if (c == 0x2029)
        return {Piece::Par, c};
    if (symbolFont && (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF)))
        return {Piece::Byte, static_cast<char16_t>(c & 0xFF)};
    if (c < 0x80)
        return c < 0x20 ? Escaped{Piece::None, c} : Escaped{Piece::Byte, c};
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
    int lead = -1;

    // Appends what the byte decodes to, if anything yet.
    void put(unsigned char b, QString& out)
    {
        if (!page->isDoubleByte()) {
            out.append(QChar(b < 0x80 ? static_cast<char16_t>(b) : page->single(b)));
            return;
        }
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

// The key under which the reader finds equal lists (RtfReader announces each once).
QString listKey(const RtfList& list)
{
    QString key;
    for (const RtfListLevel& l : list.levels)
        key += QString::number(static_cast<int>(l.kind)) + u'|' + QString::number(l.startAt) + u'|' + l.formatString
            + u'|' + l.fontName + u'|' + QString::number(l.leftIndent) + u'|' + QString::number(l.firstIndent) + u'\n';
    return key;
}

// Takes what the reader tells about a small RTF made of one piece of the writer's header.
class Probe : public RtfBuilder {
public:
    void text(QStringView, const RtfCharFormat&) override {}
    void tab(const RtfCharFormat& format) override
    {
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

struct FontKey {
    QString name;
    int charset;
    bool operator==(const FontKey&) const = default;
};
size_t qHash(const FontKey& key, size_t seed) { return qHashMulti(seed, key.name, key.charset); }

// A font as the reader has it after its font table entry.
struct ReadFont {
    QString name;
    int charset = 0;
    const RtfCodePage* page = nullptr;
};

// What a text format writes, as the reader reads it.
struct TextStyle {
    RtfCharFormat format;
    const RtfCodePage* page = nullptr;
    bool symbolFont = false; // the writer writes byte codes
    bool ansi = true;        // the writer writes Windows-1252 bytes
    // Every character reads back as itself but controls, breaks and object characters.
    bool plain = false;
};

struct ReaderState {
    RtfCharFormat chr;
    RtfParaFormat para;
    bool inTable = false;
    int itap = 0;
};

struct TableLevel {
    bool rowOpen = false;
    bool cellOpen = false;
    int cells = 0;
};

constexpr int kMaxCellsPerRow = 256;
constexpr int kMaxTableDepth = 8;
constexpr std::size_t kMaxLists = 4096;

using Walk = RtfTextDocumentWalk;

// Finds the format of the first text the walk meets, and stops there.
class FirstTextFormat : public Walk::Sink {
public:
    void textFormat(int, const QTextCharFormat& format) override
    {
        m_format = format;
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

class EventSink : public Walk::Sink {
public:
    EventSink(const QTextDocument& document, RtfBuilder& builder) : m_document(document), m_builder(builder) {}

    void run()
    {
        startDocument();
        Walk::walk(m_document, *this);
    }

    // --- the walk's events, as the writer writes them ---
    void textFormat(int index, const QTextCharFormat& format) override;
    void blockFormat(int index, const QTextBlockFormat& format) override;
    void listText(const QString& number) override;
    void paragraphStart(int level, int blockFormatIndex, const Walk::ListItem* item) override;
    void text(QStringView text, int formatIndex) override
    {
        bodyText(text, m_styles[static_cast<std::size_t>(formatIndex)]);
    }
    void hyperlinkStart(const QString& target) override;
    void hyperlinkEnd() override { m_builder.hyperlinkEnd(); }
    void picture(const Walk::Picture& picture) override;
    void object(const EmbeddedObject& object, const Walk::Object& written) override;
    void paragraphEnd(Walk::Ending ending, std::optional<int> markHalfPoints) override;
    void emptyCell(int level) override;
    void rowStart(int level, const Walk::Row& row) override;
    void rowEnd(int level, const Walk::Row& row) override;
    void tableEnd(int) override {}
    void documentEnd(const QList<QTextListFormat>&) override { finish(); }

private:
    void rowDefinition(const Walk::Row& row, ReaderState& state);
    void paragraphFormat(const QTextBlockFormat& f, RtfParaFormat& p) const;
    void bodyText(QStringView text, const TextStyle& style);
    void ending(Walk::Ending ending);

    // --- what the reader makes of it ---
    void startDocument();
    const ReadFont& font(const QString& name, int charset);
    RtfCharFormat plainFormat() const;
    int listIndex(const Walk::ListItem& item);
    RtfList readList(const QTextListFormat& format);
    static RtfPicture pictureAsRead(const Walk::Picture& written);
    QString destinationText(QStringView text, const QString& suffix = QString()) const;

    int wantedTableLevel() const { return m_state.inTable ? std::clamp(m_state.itap, 1, kMaxTableDepth) : 0; }
    void beginContent()
    {
        const int level = wantedTableLevel();
        if (static_cast<std::size_t>(level) != m_tables.size() || (level > 0 && !m_tables.back().cellOpen))
            ensureTableLevel(level);
        m_paraPending = true;
    }
    void ensureTableLevel(int level);
    void closeTableLevel();
    void endParagraph();
    void emitParagraphEnd(int level);
    void cellEnd(int level);
    void closeRow(int level);
    void finish();
    RtfRowFormat& rowDef()
    {
        const std::size_t level = static_cast<std::size_t>(std::max(m_rowDefLevel, 0));
        if (m_rowDefs.size() <= level)
            m_rowDefs.resize(level + 1);
        return m_rowDefs[level];
    }

    const QTextDocument& m_document;
    RtfBuilder& m_builder;

    // font 0, the document's default: the writer numbers fonts as it meets them
    FontKey m_firstFont{QStringLiteral("Arial"), 0};
    ReadFont m_defaultFont;
    QHash<FontKey, ReadFont> m_fonts;
    std::vector<TextStyle> m_styles; // by char format index
    // What a block format's words make of the paragraph format after \pard, by format index.
    std::vector<RtfParaFormat> m_paraFormats;
    QHash<int, int> m_listIndex; // by the walk's list number
    std::vector<std::pair<QTextListFormat, RtfList>> m_readLists;
    QHash<QString, int> m_announced;

    ReaderState m_state; // the body's group
    bool m_paraPending = false;
    std::vector<TableLevel> m_tables;
    std::vector<RtfRowFormat> m_rowDefs = std::vector<RtfRowFormat>(1);
    int m_rowDefLevel = 0;
    bool m_inNestTableProps = false;
    QString m_text;
};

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
    m_defaultFont = font(m_firstFont.name, m_firstFont.charset);
    // The font table's end gives the body the default font.
    m_state.chr = plainFormat();
}

const ReadFont& EventSink::font(const QString& name, int charset)
{
    const FontKey key{name.isEmpty() ? QStringLiteral("Arial") : name, charset};
    auto it = m_fonts.constFind(key);
    if (it != m_fonts.cend())
        return *it;
    // The entry the writer writes for it, read by the reader itself: names pass its code page
    // and its rules for ';' and for the names of symbol fonts.
    RtfWriter out;
    out.fontIndex(key.name, key.charset);
    out.word("f", 0);
    out.word("tab");
    Probe probe;
    RtfReader reader(probe);
    reader.read(out.finish());
    ReadFont read;
    read.name = probe.m_format.fontName;
    read.charset = probe.m_format.fontCharset;
    const int page = RtfCodePage::forCharset(read.charset);
    read.page = &RtfCodePage::get(page != 0 ? page : 1252);
    return *m_fonts.insert(key, read);
}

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
    const int fs = size > 0 ? static_cast<int>(std::lround(size * 2)) : 24;
    f.fontSize = fs > 0 ? std::min(fs, 3276) : 24;
    f.bold = cf.fontWeight() >= QFont::DemiBold;
    f.italic = cf.fontItalic();
    if (cf.hasProperty(kUnderlineKindProperty)) {
        switch (static_cast<RtfUnderline>(cf.intProperty(kUnderlineKindProperty))) {
        case RtfUnderline::Double: f.underline = RtfUnderline::Double; break;
        case RtfUnderline::Thick: f.underline = RtfUnderline::Thick; break;
        case RtfUnderline::Dotted: f.underline = RtfUnderline::Dotted; break;
        case RtfUnderline::Dashed: f.underline = RtfUnderline::Dashed; break;
        case RtfUnderline::Wave: f.underline = RtfUnderline::Wave; break;
        case RtfUnderline::Words: f.underline = RtfUnderline::Words; break;
        default: f.underline = RtfUnderline::Single; break;
        }
    } else if (cf.underlineStyle() != QTextCharFormat::NoUnderline || cf.fontUnderline()) {
        switch (cf.underlineStyle()) {
        case QTextCharFormat::DotLine: f.underline = RtfUnderline::Dotted; break;
        case QTextCharFormat::DashUnderline: f.underline = RtfUnderline::Dashed; break;
        case QTextCharFormat::WaveUnderline: f.underline = RtfUnderline::Wave; break;
        default: f.underline = RtfUnderline::Single; break;
        }
    }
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
    if (cf.foreground().style() != Qt::NoBrush)
        f.color = tableColor(cf.foreground().color());
    if (cf.background().style() != Qt::NoBrush) {
        if (cf.boolProperty(kHighlightProperty))
            f.highlight = tableColor(cf.background().color());
        else
            f.background = tableColor(cf.background().color());
    }
    if (cf.hasProperty(QTextFormat::FontStretch) && cf.fontStretch() != 100 && cf.fontStretch() > 0)
        f.scale = std::clamp(cf.fontStretch(), 1, 600);
    if (cf.hasProperty(QTextFormat::FontLetterSpacing) && cf.fontLetterSpacingType() == QFont::AbsoluteSpacing
        && cf.fontLetterSpacing() != 0)
        f.spacing = std::clamp(static_cast<int>(std::lround(cf.fontLetterSpacing() * 20)), -16380, 16380);
    style.symbolFont = charset == 2;
    const int writerPage = RtfCodePage::forCharset(charset);
    style.ansi = writerPage == 0 || writerPage == 1252;
    style.plain = !style.symbolFont && style.ansi && read.charset != 2 && read.page->number() == 1252;
    if (static_cast<std::size_t>(formatIndex) >= m_styles.size())
        m_styles.resize(static_cast<std::size_t>(formatIndex) + 1);
    m_styles[static_cast<std::size_t>(formatIndex)] = std::move(style);
}

RtfList EventSink::readList(const QTextListFormat& format)
{
    for (const auto& [known, list] : m_readLists)
        if (known == format)
            return list;
    // The list table the writer writes for this list alone, read by the reader itself; its
    // level texts are read in the code page of the document's font 0, as in the document.
    RtfWriter out;
    out.fontIndex(m_firstFont.name, m_firstFont.charset);
    out.setExtraHeader(RtfTextDocumentWriter::listTable({format}));
    out.word("pard");
    out.word("ls", 1);
    out.word("tab");
    Probe probe;
    RtfReader reader(probe);
    reader.read(out.finish());
    m_readLists.emplace_back(format, probe.m_haveList ? probe.m_list : RtfList{});
    return m_readLists.back().second;
}

int EventSink::listIndex(const Walk::ListItem& item)
{
    if (auto it = m_listIndex.constFind(item.number); it != m_listIndex.cend())
        return *it;
    const RtfList read = readList(item.format);
    if (read.levels.isEmpty())
        return -1;
    const QString key = listKey(read);
    int index = -1;
    if (auto it = m_announced.constFind(key); it != m_announced.cend()) {
        index = *it;
    } else if (static_cast<std::size_t>(m_announced.size()) < kMaxLists) {
        index = static_cast<int>(m_announced.size());
        m_announced.insert(key, index);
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
    appendDestinationText(text, decoder, m_state.chr.fontCharset, out);
    for (const QChar c : suffix)
        decoder.put(static_cast<unsigned char>(c.unicode()), out);
    return out;
}

RtfPicture EventSink::pictureAsRead(const Walk::Picture& written)
{
    RtfPicture picture;
    picture.format = written.format;
    picture.data = written.data;
    picture.sourceWidth = std::max(0, written.source.width());
    picture.sourceHeight = std::max(0, written.source.height());
    picture.goalWidth = std::max(0, written.display.width() * 15);
    picture.goalHeight = std::max(0, written.display.height() * 15);
    return picture;
}

// --- the walk's events -----------------------------------------------------------------------

void EventSink::rowDefinition(const Walk::Row& row, ReaderState& state)
{
    // \trowd
    m_rowDefLevel = m_inNestTableProps ? std::max(1, state.itap - 1) : 0;
    rowDef() = RtfRowFormat{};
    RtfRowFormat& def = rowDef();
    def.gap = 108;
    def.left = 0;
    for (const Walk::Cell& cell : row.cells) {
        RtfTableCell pending;
        pending.verticalMergeFirst = cell.verticalMergeFirst;
        pending.verticalMerged = cell.verticalMerged;
        pending.mergeFirst = cell.mergeFirst;
        pending.merged = cell.merged;
        if (row.borders)
            def.borders = true;
        if (cell.shaded)
            pending.shading = tableColor(cell.shading);
        // \cellx
        if (def.cells.size() < 1000) {
            pending.rightEdge = std::clamp(cell.rightEdge, -31680, 31680 * 4);
            def.cells.push_back(pending);
        }
    }
}

void EventSink::emptyCell(int level)
{
    // \pard\intbl[\itapN]\cell or \nestcell
    m_state.para = RtfParaFormat{};
    m_state.inTable = true;
    m_state.itap = 1;
    if (level > 1)
        m_state.itap = std::clamp(level, 0, 64);
    ending(level == 1 ? Walk::Ending::Cell : Walk::Ending::NestCell);
}

void EventSink::rowStart(int level, const Walk::Row& row)
{
    if (level == 1)
        rowDefinition(row, m_state);
}

void EventSink::rowEnd(int level, const Walk::Row& row)
{
    if (level == 1) {
        // \row
        m_rowDefLevel = 0;
        closeRow(1);
        return;
    }
    // {\*\nesttableprops <row definition>\nestrow}{\nonesttables\par}
    ReaderState group = m_state;
    m_inNestTableProps = true;
    rowDefinition(row, group);
    m_rowDefLevel = std::max(1, group.itap - 1);
    closeRow(std::max(2, group.itap));
    m_inNestTableProps = false;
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
    if (f.topMargin() != 0)
        p.spaceBefore = std::max(0, lengthParam(twips(f.topMargin())));
    if (f.bottomMargin() != 0)
        p.spaceAfter = std::max(0, lengthParam(twips(f.bottomMargin())));
    if (f.hasProperty(QTextFormat::LineHeightType)) {
        switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            p.lineSpacing = lengthParam(static_cast<int>(std::lround(f.lineHeight() * 240.0 / 100.0)));
            p.lineSpacingMultiple = true;
            break;
        case QTextBlockFormat::MinimumHeight:
            p.lineSpacing = lengthParam(twips(f.lineHeight()));
            p.lineSpacingMultiple = false;
            break;
        case QTextBlockFormat::FixedHeight:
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

void EventSink::paragraphStart(int level, int blockFormatIndex, const Walk::ListItem* item)
{
    // \pard\plain[\intbl[\itapN]]
    m_state.inTable = false;
    m_state.itap = 0;
    m_state.chr = plainFormat();
    if (level > 0) {
        m_state.inTable = true;
        m_state.itap = 1;
        if (level > 1)
            m_state.itap = std::clamp(level, 0, 64);
    }
    m_state.para = m_paraFormats[static_cast<std::size_t>(blockFormatIndex)];
    if (item) {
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
        m_state.chr.fontSize = fs > 0 ? std::min(fs, 3276) : 24;
    }
    ending(e);
}

void EventSink::ending(Walk::Ending e)
{
    switch (e) {
    case Walk::Ending::Par: endParagraph(); break;
    case Walk::Ending::Cell: cellEnd(1); break;
    case Walk::Ending::NestCell: cellEnd(std::max(2, m_state.itap)); break;
    }
}

void EventSink::bodyText(QStringView text, const TextStyle& style)
{
    // Runs of characters that read back as themselves go out whole; the rest one by one.
    m_text.clear();
    bool begun = false;
    const auto content = [&] {
        if (!begun)
            beginContent();
        begun = true;
    };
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
            begun = false;
            break;
        }
    }
    flush();
}

void EventSink::picture(const Walk::Picture& written)
{
    const RtfPicture picture = pictureAsRead(written);
    beginContent();
    m_builder.picture(picture, m_state.chr);
}

void EventSink::object(const EmbeddedObject& o, const Walk::Object& written)
{
    EmbeddedObject read;
    read.linked = o.linked;
    if (!o.className.isEmpty())
        read.className = destinationText(o.className).trimmed();
    if (!written.sizeTwips.isEmpty())
        read.sizeTwips = QSize(std::max(0, written.sizeTwips.width()), std::max(0, written.sizeTwips.height()));
    read.oleStream = written.stream;
    if (written.picture) {
        const RtfPicture picture = pictureAsRead(*written.picture);
        read.pictureFormat = picture.format;
        read.pictureData = picture.data;
        read.pictureSize = picture.displaySize();
    }
    if (auto ole = Ole1Stream::parse(read.oleStream)) {
        if (read.className.isEmpty())
            read.className = QString::fromLatin1(ole->className);
        read.topic = QString::fromLatin1(ole->topic);
        read.item = QString::fromLatin1(ole->item);
        read.nativeData = ole->nativeData;
        if (ole->formatId == Ole1Stream::kFormatLinked)
            read.linked = true;
    }
    if (read.pictureSize.isEmpty() && read.sizeTwips.width() > 0 && read.sizeTwips.height() > 0)
        read.pictureSize = QSize(std::max(1, read.sizeTwips.width() / 15), std::max(1, read.sizeTwips.height() / 15));
    beginContent();
    m_builder.object(read, m_state.chr);
}

// --- the reader's body logic -------------------------------------------------------------------

void EventSink::emitParagraphEnd(int level)
{
    RtfParaFormat& format = m_state.para;
    const int saved = format.tableLevel;
    format.tableLevel = level;
    m_builder.paragraphEnd(format, false);
    format.tableLevel = saved;
}

void EventSink::endParagraph()
{
    ensureTableLevel(wantedTableLevel());
    emitParagraphEnd(static_cast<int>(m_tables.size()));
    m_paraPending = false;
}

void EventSink::ensureTableLevel(int level)
{
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(m_tables.size()) == level && (level == 0 || m_tables.back().cellOpen))
        return;
    if (m_paraPending && static_cast<int>(m_tables.size()) != level) {
        emitParagraphEnd(static_cast<int>(m_tables.size()));
        m_paraPending = false;
    }
    while (static_cast<int>(m_tables.size()) > level)
        closeTableLevel();
    for (int l = 1; l <= level; ++l) {
        if (static_cast<int>(m_tables.size()) < l) {
            m_builder.tableStart();
            m_tables.push_back(TableLevel{});
        }
        TableLevel& t = m_tables[static_cast<std::size_t>(l - 1)];
        if (!t.rowOpen) {
            m_builder.rowStart();
            t.rowOpen = true;
            t.cells = 0;
        }
        if (!t.cellOpen) {
            m_builder.cellStart();
            t.cellOpen = true;
            ++t.cells;
        }
    }
}

void EventSink::closeTableLevel()
{
    TableLevel& t = m_tables.back();
    if (t.cellOpen) {
        if (m_paraPending) {
            emitParagraphEnd(static_cast<int>(m_tables.size()));
            m_paraPending = false;
        }
        m_builder.cellEnd();
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t level = m_tables.size() - 1;
        m_builder.rowEnd(level < m_rowDefs.size() ? m_rowDefs[level] : RtfRowFormat{});
        t.rowOpen = false;
    }
    m_builder.tableEnd();
    m_tables.pop_back();
}

void EventSink::cellEnd(int level)
{
    level = std::min(level, kMaxTableDepth);
    ensureTableLevel(level);
    emitParagraphEnd(level);
    m_paraPending = false;
    m_builder.cellEnd();
    TableLevel& t = m_tables.back();
    t.cellOpen = false;
    if (t.cells >= kMaxCellsPerRow) {
        const std::size_t index = m_tables.size() - 1;
        m_builder.rowEnd(index < m_rowDefs.size() ? m_rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void EventSink::closeRow(int level)
{
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(m_tables.size()) < level)
        return;
    while (static_cast<int>(m_tables.size()) > level)
        closeTableLevel();
    TableLevel& t = m_tables.back();
    if (t.cellOpen) {
        if (m_paraPending) {
            emitParagraphEnd(level);
            m_paraPending = false;
        }
        m_builder.cellEnd();
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        m_builder.rowEnd(index < m_rowDefs.size() ? m_rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void EventSink::finish()
{
    if (m_paraPending) {
        emitParagraphEnd(static_cast<int>(m_tables.size()));
        m_paraPending = false;
    }
    while (!m_tables.empty())
        closeTableLevel();
}

} // namespace

qsizetype RtfTextDocumentEvents::sizeHint(const QTextDocument& document)
{
    return document.characterCount() / 40 + document.blockCount() + 16;
}

void RtfTextDocumentEvents::walk(const QTextDocument& document, RtfBuilder& builder)
{
    EventSink walker(document, builder);
    walker.run();
}
