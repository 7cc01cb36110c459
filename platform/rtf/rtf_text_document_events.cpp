#include "platform/rtf/rtf_text_document_events.h"

#include "platform/rtf/embedded_object.h"
#include "platform/rtf/ole1_stream.h"
#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_code_page.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/rtf/rtf_writer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

// The walk follows RtfTextDocumentWriter step by step; where the writer writes control words,
// this applies what RtfReader makes of them to a copy of the reader's state, and where the
// reader tells its builder something, this tells it too. The two files change together: the
// sameness test and the fuzz target compare both roads on every document they can make.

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

// What a fragment's character format writes, as the reader reads it.
struct FragmentStyle {
    enum class Kind : unsigned char { Text, Image, Object } kind = Kind::Text;
    RtfCharFormat format;
    const RtfCodePage* page = nullptr;
    bool symbolFont = false; // the writer writes byte codes
    bool ansi = true;        // the writer writes Windows-1252 bytes
    // Every character reads back as itself but controls, breaks and object characters.
    bool plain = false;
    QString href;
    bool known = false;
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

enum class Ending : unsigned char { Par, Cell, NestCell };

class Walker {
public:
    Walker(const QTextDocument& document, RtfBuilder& builder) : m_document(document), m_builder(builder) {}

    void run()
    {
        startDocument();
        frame(m_document.rootFrame(), 0);
        finish();
    }

private:
    // --- the writer's walk ---
    void frame(const QTextFrame* frame, int level);
    void table(const QTextTable* table, int level);
    void block(const QTextBlock& block, int level, Ending ending);
    void rowDefinition(const QTextTable* table, int row, ReaderState& state);
    void paragraphFormat(const QTextBlockFormat& f);
    void fragment(const QTextFragment& fragment, const FragmentStyle& style);
    void image(const QTextImageFormat& format);
    void object(const EmbeddedObject& object);
    void bodyText(QStringView text, const FragmentStyle& style);
    void cellWithoutContent(int level);
    void ending(Ending ending);

    // --- what the reader makes of it ---
    void startDocument();
    const ReadFont& font(const QString& name, int charset);
    RtfCharFormat plainFormat() const;
    const FragmentStyle& fragmentStyle(int formatIndex, const QTextCharFormat& format);
    int listIndex(const QTextList* list);
    RtfList readList(const QTextListFormat& format);
    RtfPicture pictureAsRead(const QByteArray& format, const QByteArray& data, QSize displaySize, QSize sourceSize) const;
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
    void rowEnd(int level);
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
    std::vector<FragmentStyle> m_styles; // by char format index
    // What a block format's words make of the paragraph format after \pard, by format index.
    std::vector<std::optional<RtfParaFormat>> m_paraFormats;
    QHash<const QTextList*, int> m_listIndex;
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

// The fragments in the writer's order until f returns true.
template <typename F>
bool anyFragment(const QTextFrame* frame, F&& f);

template <typename F>
bool anyFragmentInBlock(const QTextBlock& block, F&& f)
{
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid() && f(it.fragment()))
            return true;
    return false;
}

template <typename F>
bool anyFragmentInTable(const QTextTable* table, F&& f)
{
    for (int r = 0; r < table->rows(); ++r)
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            std::vector<std::pair<QTextBlock, QTextTable*>> parts;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame* child = it.currentFrame())
                    parts.emplace_back(QTextBlock(), qobject_cast<QTextTable*>(child));
                else
                    parts.emplace_back(it.currentBlock(), nullptr);
            }
            const bool blocksWritten = !parts.empty() && !parts.back().second;
            for (auto& [block, nested] : parts) {
                if (nested) {
                    if (anyFragmentInTable(nested, f))
                        return true;
                } else if (blocksWritten && block.isValid() && anyFragmentInBlock(block, f)) {
                    return true;
                }
            }
        }
    return false;
}

template <typename F>
bool anyFragment(const QTextFrame* frame, F&& f)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(child)) {
                if (anyFragmentInTable(t, f))
                    return true;
            } else if (anyFragment(child, f)) {
                return true;
            }
        } else if (it.currentBlock().isValid() && anyFragmentInBlock(it.currentBlock(), f)) {
            return true;
        }
    }
    return false;
}

void Walker::startDocument()
{
    // Font 0 is the font of the first text the writer writes; without text it writes Arial.
    anyFragment(m_document.rootFrame(), [this](const QTextFragment& fragment) {
        const QTextCharFormat format = fragment.charFormat();
        if (format.objectType() == kEmbeddedObjectFormatType || format.isImageFormat())
            return false;
        const QStringList families = format.fontFamilies().toStringList();
        const QString name = families.isEmpty() ? QString() : families.first();
        m_firstFont = FontKey{name.isEmpty() ? QStringLiteral("Arial") : name, format.intProperty(kFontCharsetProperty)};
        return true;
    });
    m_defaultFont = font(m_firstFont.name, m_firstFont.charset);
    // The font table's end gives the body the default font.
    m_state.chr = plainFormat();
}

const ReadFont& Walker::font(const QString& name, int charset)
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

RtfCharFormat Walker::plainFormat() const
{
    RtfCharFormat f;
    f.fontName = m_defaultFont.name;
    f.fontCharset = m_defaultFont.charset;
    return f;
}

const FragmentStyle& Walker::fragmentStyle(int formatIndex, const QTextCharFormat& cf)
{
    FragmentStyle style;
    style.known = true;
    if (cf.objectType() == kEmbeddedObjectFormatType) {
        style.kind = FragmentStyle::Kind::Object;
    } else if (cf.isImageFormat()) {
        style.kind = FragmentStyle::Kind::Image;
    } else {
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
    }
    if (cf.isAnchor())
        style.href = cf.anchorHref();
    if (static_cast<std::size_t>(formatIndex) >= m_styles.size())
        m_styles.resize(static_cast<std::size_t>(formatIndex) + 1);
    return m_styles[static_cast<std::size_t>(formatIndex)] = std::move(style);
}

RtfList Walker::readList(const QTextListFormat& format)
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

int Walker::listIndex(const QTextList* list)
{
    if (auto it = m_listIndex.constFind(list); it != m_listIndex.cend())
        return *it;
    const RtfList read = readList(list->format());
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
        m_listIndex.insert(list, index);
    return index;
}

QString Walker::destinationText(QStringView text, const QString& suffix) const
{
    // Destinations in the body are read in the code page of the paragraph's \plain font.
    QString out;
    ByteDecoder decoder{m_defaultFont.page};
    appendDestinationText(text, decoder, m_state.chr.fontCharset, out);
    for (const QChar c : suffix)
        decoder.put(static_cast<unsigned char>(c.unicode()), out);
    return out;
}

RtfPicture Walker::pictureAsRead(const QByteArray& format, const QByteArray& data, QSize displaySize,
                                 QSize sourceSize) const
{
    RtfPicture picture;
    if (format == "png" || format == "jpeg" || format == "emf" || format == "wmf" || format == "dib" || format == "bmp")
        picture.format = format;
    else
        picture.format = "png";
    picture.data = data;
    const bool metafile = format == "wmf" || format == "emf";
    QSize source = sourceSize;
    if (!source.isValid() || source.isEmpty())
        source = metafile ? QSize(displaySize.width() * 2540 / 96, displaySize.height() * 2540 / 96) : displaySize;
    picture.sourceWidth = std::max(0, source.width());
    picture.sourceHeight = std::max(0, source.height());
    picture.goalWidth = std::max(0, displaySize.width() * 15);
    picture.goalHeight = std::max(0, displaySize.height() * 15);
    return picture;
}

// --- the walk --------------------------------------------------------------------------------

void Walker::frame(const QTextFrame* f, int level)
{
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(child))
                table(t, level + 1);
            else
                frame(child, level);
        } else {
            const QTextBlock b = it.currentBlock();
            if (b.isValid())
                block(b, level, Ending::Par);
        }
    }
}

void Walker::rowDefinition(const QTextTable* t, int r, ReaderState& state)
{
    // \trowd
    m_rowDefLevel = m_inNestTableProps ? std::max(1, state.itap - 1) : 0;
    rowDef() = RtfRowFormat{};
    RtfRowFormat& def = rowDef();
    def.gap = 108;
    def.left = 0;
    const int columns = t->columns();
    const QTextTableFormat format = t->format();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    const bool borders = format.border() > 0;
    int right = 0;
    for (int c = 0; c < columns; ++c) {
        RtfTableCell pending;
        const QTextTableCell cell = t->cellAt(r, c);
        if (cell.row() == r && cell.rowSpan() > 1)
            pending.verticalMergeFirst = true;
        else if (cell.row() != r)
            pending.verticalMerged = true;
        if (cell.column() == c && cell.columnSpan() > 1)
            pending.mergeFirst = true;
        else if (cell.column() != c)
            pending.merged = true;
        if (borders)
            def.borders = true;
        const QBrush background = cell.format().background();
        if (background.style() != Qt::NoBrush)
            pending.shading = tableColor(background.color());
        int width = 1440;
        if (c < widths.size() && widths[c].type() == QTextLength::FixedLength)
            width = std::max(15, twips(widths[c].rawValue()));
        else if (c < widths.size() && widths[c].type() == QTextLength::PercentageLength)
            width = std::max(15, static_cast<int>(9000 * widths[c].rawValue() / 100));
        else if (columns > 0)
            width = std::max(150, 9000 / columns);
        right += width;
        // \cellx
        if (def.cells.size() < 1000) {
            pending.rightEdge = std::clamp(right, -31680, 31680 * 4);
            def.cells.push_back(pending);
        }
    }
}

void Walker::cellWithoutContent(int level)
{
    // \pard\intbl[\itapN]\cell or \nestcell
    m_state.para = RtfParaFormat{};
    m_state.inTable = true;
    m_state.itap = 1;
    if (level > 1)
        m_state.itap = std::clamp(level, 0, 64);
    ending(level == 1 ? Ending::Cell : Ending::NestCell);
}

void Walker::table(const QTextTable* t, int level)
{
    const int rows = t->rows();
    const int columns = t->columns();
    for (int r = 0; r < rows; ++r) {
        if (level == 1)
            rowDefinition(t, r, m_state);
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            const Ending cellEnding = level == 1 ? Ending::Cell : Ending::NestCell;
            if (cell.row() != r || cell.column() != c) {
                cellWithoutContent(level);
                continue;
            }
            std::vector<std::pair<QTextBlock, QTextTable*>> parts;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame* child = it.currentFrame())
                    parts.emplace_back(QTextBlock(), qobject_cast<QTextTable*>(child));
                else
                    parts.emplace_back(it.currentBlock(), nullptr);
            }
            if (parts.empty() || parts.back().second) {
                for (auto& [b, nested] : parts)
                    if (nested)
                        table(nested, level + 1);
                cellWithoutContent(level);
                continue;
            }
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (parts[i].second)
                    table(parts[i].second, level + 1);
                else if (parts[i].first.isValid())
                    block(parts[i].first, level, i + 1 == parts.size() ? cellEnding : Ending::Par);
            }
        }
        if (level == 1) {
            // \row
            m_rowDefLevel = 0;
            rowEnd(1);
        } else {
            // {\*\nesttableprops <row definition>\nestrow}{\nonesttables\par}
            ReaderState group = m_state;
            m_inNestTableProps = true;
            rowDefinition(t, r, group);
            m_rowDefLevel = std::max(1, group.itap - 1);
            rowEnd(std::max(2, group.itap));
            m_inNestTableProps = false;
        }
    }
}

void Walker::paragraphFormat(const QTextBlockFormat& f)
{
    RtfParaFormat& p = m_state.para;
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
}

void Walker::block(const QTextBlock& b, int level, Ending blockEnding)
{
    QTextList* list = b.textList();
    if (list) {
        // {\listtext <number>\tab}
        m_builder.listText(destinationText(list->itemText(b), QString()) + u'\t', m_state.chr);
    }
    // \pard\plain[\intbl[\itapN]]
    m_state.para = RtfParaFormat{};
    m_state.inTable = false;
    m_state.itap = 0;
    m_state.chr = plainFormat();
    if (level > 0) {
        m_state.inTable = true;
        m_state.itap = 1;
        if (level > 1)
            m_state.itap = std::clamp(level, 0, 64);
    }
    const std::size_t paraSlot = static_cast<std::size_t>(b.blockFormatIndex());
    if (paraSlot >= m_paraFormats.size())
        m_paraFormats.resize(paraSlot + 1);
    if (!m_paraFormats[paraSlot]) {
        paragraphFormat(b.blockFormat());
        m_paraFormats[paraSlot] = m_state.para;
    } else {
        m_state.para = *m_paraFormats[paraSlot];
    }
    if (list) {
        const QTextBlockFormat format = b.blockFormat();
        m_state.para.listIndex = listIndex(list);
        m_state.para.listLevel = std::clamp(list->format().indent() - 1, 0, 8);
        if (format.leftMargin() == 0)
            m_state.para.leftIndent = 360 * std::clamp(list->format().indent(), 1, 9);
        if (format.textIndent() == 0)
            m_state.para.firstIndent = -360;
    }
    QString href;
    bool linkOpen = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid())
            continue;
        const int formatIndex = f.charFormatIndex();
        const std::size_t slot = static_cast<std::size_t>(formatIndex);
        // Valid until the next new format, which is not before the next fragment.
        const FragmentStyle& style = slot < m_styles.size() && m_styles[slot].known
            ? m_styles[slot]
            : fragmentStyle(formatIndex, f.charFormat());
        if (linkOpen && style.href != href) {
            m_builder.hyperlinkEnd();
            linkOpen = false;
        }
        if (!linkOpen && !style.href.isEmpty()) {
            // {\field{\*\fldinst HYPERLINK "<href>"}{\fldrslt{
            href = style.href;
            QString escapedHref = href;
            escapedHref.replace(u'\\', QStringLiteral("\\\\"));
            escapedHref.replace(u'"', QStringLiteral("%22"));
            const QString instruction
                = QStringLiteral("HYPERLINK \"") + destinationText(escapedHref, QStringLiteral("\""));
            m_builder.hyperlinkStart(RtfReader::hyperlinkTarget(instruction.trimmed()));
            linkOpen = true;
        }
        fragment(f, style);
    }
    if (linkOpen)
        m_builder.hyperlinkEnd();
    if (b.length() <= 1) {
        // An empty paragraph keeps the font size of its mark: \fsN before its end.
        const QTextCharFormat mark = b.charFormat();
        if (mark.fontPointSize() > 0) {
            const int fs = static_cast<int>(std::lround(mark.fontPointSize() * 2));
            m_state.chr.fontSize = fs > 0 ? std::min(fs, 3276) : 24;
        }
    }
    ending(blockEnding);
}

void Walker::ending(Ending e)
{
    switch (e) {
    case Ending::Par: endParagraph(); break;
    case Ending::Cell: cellEnd(1); break;
    case Ending::NestCell: cellEnd(std::max(2, m_state.itap)); break;
    }
}

void Walker::fragment(const QTextFragment& f, const FragmentStyle& style)
{
    switch (style.kind) {
    case FragmentStyle::Kind::Object: {
        const QString text = f.text();
        const EmbeddedObject o = f.charFormat().property(kEmbeddedObjectProperty).value<EmbeddedObject>();
        for (const QChar c : text)
            if (c == QChar::ObjectReplacementCharacter)
                object(o);
        return;
    }
    case FragmentStyle::Kind::Image: {
        const QString text = f.text();
        const QTextImageFormat format = f.charFormat().toImageFormat();
        for (const QChar c : text)
            if (c == QChar::ObjectReplacementCharacter)
                image(format);
        return;
    }
    case FragmentStyle::Kind::Text:
        break;
    }
    bodyText(f.text(), style);
}

void Walker::bodyText(QStringView text, const FragmentStyle& style)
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

void Walker::image(const QTextImageFormat& f)
{
    QSize size(static_cast<int>(std::lround(f.width())), static_cast<int>(std::lround(f.height())));
    QByteArray format = f.property(kPictureFormatProperty).toByteArray();
    QByteArray data = f.property(kPictureDataProperty).toByteArray();
    if (data.isEmpty()) {
        // As the writer: the drawn image as PNG.
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage drawn = resource.value<QImage>();
        if (drawn.isNull())
            drawn.loadFromData(resource.toByteArray());
        if (drawn.isNull())
            return;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        drawn.save(&buffer, "PNG");
        format = "png";
        if (size.isEmpty())
            size = drawn.size();
    }
    if (size.isEmpty())
        size = QSize(32, 32);
    const RtfPicture picture = pictureAsRead(format, data, size, f.property(kPictureSourceSizeProperty).toSize());
    beginContent();
    m_builder.picture(picture, m_state.chr);
}

void Walker::object(const EmbeddedObject& o)
{
    EmbeddedObject read;
    read.linked = o.linked;
    if (!o.className.isEmpty())
        read.className = destinationText(o.className).trimmed();
    QSize twipsSize = o.sizeTwips;
    if (twipsSize.isEmpty())
        twipsSize = o.pictureSize * 15;
    if (!twipsSize.isEmpty())
        read.sizeTwips = QSize(std::max(0, twipsSize.width()), std::max(0, twipsSize.height()));
    QByteArray stream = o.oleStream;
    if (stream.isEmpty()) {
        Ole1Stream ole;
        ole.formatId = o.linked ? Ole1Stream::kFormatLinked : Ole1Stream::kFormatEmbedded;
        ole.className = o.className.toLatin1();
        ole.topic = o.topic.toLatin1();
        ole.item = o.item.toLatin1();
        ole.nativeData = o.nativeData;
        stream = ole.serialize();
    }
    read.oleStream = stream;
    if (!o.pictureData.isEmpty()) {
        QSize size = o.pictureSize;
        if (size.isEmpty())
            size = twipsSize / 15;
        if (size.isEmpty())
            size = QSize(32, 32);
        const RtfPicture picture = pictureAsRead(o.pictureFormat, o.pictureData, size, QSize());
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

void Walker::emitParagraphEnd(int level)
{
    RtfParaFormat& format = m_state.para;
    const int saved = format.tableLevel;
    format.tableLevel = level;
    m_builder.paragraphEnd(format, false);
    format.tableLevel = saved;
}

void Walker::endParagraph()
{
    ensureTableLevel(wantedTableLevel());
    emitParagraphEnd(static_cast<int>(m_tables.size()));
    m_paraPending = false;
}

void Walker::ensureTableLevel(int level)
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

void Walker::closeTableLevel()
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

void Walker::cellEnd(int level)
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

void Walker::rowEnd(int level)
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

void Walker::finish()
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
    Walker walker(document, builder);
    walker.run();
}
