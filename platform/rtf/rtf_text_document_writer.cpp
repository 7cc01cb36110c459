/*
 * Renders a QTextDocument as RTF bytes by acting as the sink of RtfTextDocumentWalk: the walk
 * settles content and order, and the Writer here appends the matching control words to the body of
 * one RtfWriter. Formats arrive ahead of the text and paragraphs that use them; each is rendered
 * once into a byte string kept by format index and then replayed wherever that index appears.
 * Fonts and colours get their table indexes while formats and rows are rendered, and the lists are
 * complete only when the walk ends, so the header parts depend on the body having been written
 * first.
 */
#include "platform/rtf/rtf_text_document_writer.h"

#include "platform/rtf/embedded_object.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_walk.h"
#include "platform/rtf/rtf_writer.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <vector>

namespace {

using Walk = RtfTextDocumentWalk;

// 15 twips a pixel is 1440 twips an inch at 96 pixels. lround rounds halves away from zero, so a
// negative indent mirrors a positive one: 10.5 gives 158 and -10.5 gives -158.
int twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

// Turns the walk into RTF.
class Writer : public RtfTextDocumentWalk::Sink {
public:
    explicit Writer(const QTextDocument& document) : m_document(document) {}

    QByteArray run()
    {
        // Room for a text that needs some escaping, so that a long document's body is not
        // copied as it grows; what stays unused is never touched.
        m_out.body().reserve(qsizetype(m_document.characterCount()) * 2 + 4096);
        // Nothing in this sink calls stopWalk, so documentEnd is reached and the list tables are
        // set before the document is taken.
        RtfTextDocumentWalk::walk(m_document, *this);
        return m_out.takeDocument();
    }

    void textFormat(int index, const QTextCharFormat& format) override;
    void blockFormat(int index, const QTextBlockFormat& format) override;
    void listText(const QString& number) override;
    void paragraphStart(int level, int blockFormatIndex, const Walk::ListItem* item) override;
    void text(QStringView text, int formatIndex) override;
    void hyperlinkStart(const QString& target) override;
    // Closes the three groups hyperlinkStart leaves open: the inner result group, \fldrslt and
    // \field. The two strings must be changed together.
    void hyperlinkEnd() override { m_out.raw("}}}"); }
    void picture(const Walk::Picture& picture) override;
    void object(const EmbeddedObject& object, const Walk::Object& written) override;
    void paragraphEnd(Walk::Ending ending, std::optional<int> markHalfPoints) override;
    void emptyCell(int level) override;
    void rowStart(int level, const Walk::Row& row) override;
    void rowEnd(int level, const Walk::Row& row) override;
    // RTF has no word for the end of a table; it ends where a paragraph outside any table follows.
    // The line break only separates the source.
    void tableEnd(int) override { m_out.newline(); }
    void documentEnd(const QList<QTextListFormat>& lists) override
    {
        m_out.setExtraHeader(RtfTextDocumentWriter::listTable(lists));
    }

private:
    void writeParagraphFormat(const QTextBlockFormat& f);
    void writeTabStops(const QTextBlockFormat& f);
    void writeCharFormat(const QTextCharFormat& f);
    void writeRowDefinition(const Walk::Row& row);

    // What a text format writes, by the format's index in the document: the same format
    // always gives the same words, since fonts and colours keep the table index they got
    // when first used.
    struct TextStyle {
        // Control words only, without braces or text, so that text() can replay them inside a new
        // group.
        QByteArray words;
        // Handed to RtfWriter::text with each run, because the text is written apart from the
        // words that chose its font.
        int charset = 0;
    };

    // Held by reference: the document must outlive the Writer.
    const QTextDocument& m_document;
    RtfWriter m_out;
    std::vector<TextStyle> m_textStyles;      // by char format index
    std::vector<QByteArray> m_paragraphWords; // by block format index
};

void Writer::writeTabStops(const QTextBlockFormat& f)
{
    // Both tables are indexed by the enum values of RtfTabStop, so their order must follow those
    // enums. A null entry is a kind or leader that needs no word.
    static const char* const kKinds[] = {nullptr, "tqr", "tqc", "tqdec"};
    static const char* const kLeaders[] = {nullptr, "tldot", "tlhyph", "tlul", "tlth", "tleq"};
    for (const RtfTabStop& t : RtfTextDocumentWalk::tabStops(f)) {
        if (const char* kind = kKinds[int(t.kind)])
            m_out.word(kind);
        if (const char* leader = kLeaders[int(t.leader)])
            m_out.word(leader);
        // \tx completes a tab stop, and the kind and leader words apply to the next \tx, so they
        // have to come before it.
        m_out.word("tx", t.position);
    }
}

void Writer::writeParagraphFormat(const QTextBlockFormat& f)
{
    // Left or unset alignment writes nothing, since left is RTF's default. The zero margins and
    // indents below are left out for the same reason.
    switch (f.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: m_out.word("qr"); break;
    case Qt::AlignHCenter: m_out.word("qc"); break;
    case Qt::AlignJustify: m_out.word("qj"); break;
    default: break;
    }
    if (f.leftMargin() != 0)
        m_out.word("li", twips(f.leftMargin()));
    if (f.rightMargin() != 0)
        m_out.word("ri", twips(f.rightMargin()));
    if (f.textIndent() != 0)
        m_out.word("fi", twips(f.textIndent()));
    if (f.topMargin() != 0)
        m_out.word("sb", twips(f.topMargin()));
    if (f.bottomMargin() != 0)
        m_out.word("sa", twips(f.bottomMargin()));
    // \slmult tells how \sl is meant. Proportional height counts in 240ths of a single line, so
    // 150 percent becomes \sl360 \slmult1. A minimum of 20 pixels becomes \sl300 \slmult0, and a
    // fixed height of 20 pixels becomes \sl-300, where the minus sign means exactly this height.
    // Other height types write nothing.
    if (f.hasProperty(QTextFormat::LineHeightType)) {
        switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            m_out.word("sl", static_cast<int>(std::lround(f.lineHeight() * 240.0 / 100.0)));
            m_out.word("slmult", 1);
            break;
        case QTextBlockFormat::MinimumHeight:
            m_out.word("sl", twips(f.lineHeight()));
            m_out.word("slmult", 0);
            break;
        case QTextBlockFormat::FixedHeight:
            m_out.word("sl", -twips(f.lineHeight()));
            m_out.word("slmult", 0);
            break;
        default: break;
        }
    }
    if (f.boolProperty(kKeepTogetherProperty))
        m_out.word("keep");
    if (f.boolProperty(kKeepWithNextProperty))
        m_out.word("keepn");
    writeTabStops(f);
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        m_out.word("pagebb");
    // One entry a side in the order left, top, right, bottom, each a list of style, width, colour
    // and space. A short list of sides is accepted.
    const QVariantList borders = f.property(kParagraphBordersProperty).toList();
    static const char* const kSides[] = {"brdrl", "brdrt", "brdrr", "brdrb"};
    static const char* const kStyles[] = {"brdrnone", "brdrs", "brdrdb", "brdrth", "brdrdot", "brdrdash"};
    for (int i = 0; i < 4 && i < borders.size(); ++i) {
        const QVariantList b = borders[i].toList();
        // Skipping a side leaves the others in their places. Only styles 1 to 5 pass, which keeps
        // the index into kStyles in range; its entry 0 is there so that index and style number
        // agree.
        if (b.size() < 4 || b[0].toInt() <= 0 || b[0].toInt() > 5)
            continue;
        m_out.word(kSides[i]);
        m_out.word(kStyles[b[0].toInt()]);
        m_out.word("brdrw", b[1].toInt());
        if (b[2].value<QColor>().isValid())
            m_out.word("brdrcf", m_out.colorIndex(b[2].value<QColor>()));
        if (b[3].toInt() > 0)
            m_out.word("brsp", b[3].toInt());
    }
    if (f.background().style() != Qt::NoBrush)
        m_out.word("cbpat", m_out.colorIndex(f.background().color()));
}

void Writer::writeCharFormat(const QTextCharFormat& f)
{
    const QStringList families = f.fontFamilies().toStringList();
    const int charset = f.intProperty(kFontCharsetProperty);
    // Only the first family is written; a format without one asks for the font of an empty name.
    // The call may add the font to the table, which is why the words can be reused later.
    m_out.word("f", m_out.fontIndex(families.isEmpty() ? QString() : families.first(), charset));
    const qreal size = f.fontPointSize();
    // \fs counts half points: 10.5 points gives \fs21. A format without a point size gets 24,
    // which is 12 points and RTF's own default.
    m_out.word("fs", size > 0 ? static_cast<int>(std::lround(size * 2)) : 24);
    // RTF's bold is on or off, so weights from DemiBold up become \b and lighter ones write
    // nothing.
    if (f.fontWeight() >= QFont::DemiBold)
        m_out.word("b");
    if (f.fontItalic())
        m_out.word("i");
    m_out.underline(Walk::underlineOf(f));
    if (f.fontStrikeOut())
        m_out.word("strike");
    if (f.fontCapitalization() == QFont::AllUppercase)
        m_out.word("caps");
    else if (f.fontCapitalization() == QFont::SmallCaps)
        m_out.word("scaps");
    if (f.boolProperty(kHiddenTextProperty))
        m_out.word("v");
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        m_out.word("super");
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        m_out.word("sub");
    const int offset = f.intProperty(kVerticalOffsetProperty);
    if (offset > 0)
        m_out.word("up", offset);
    else if (offset < 0)
        m_out.word("dn", -offset);
    if (f.foreground().style() != Qt::NoBrush)
        m_out.word("cf", m_out.colorIndex(f.foreground().color()));
    // The one background brush stands for two RTF properties; the highlight flag in the format
    // tells which word it is written with.
    if (f.background().style() != Qt::NoBrush)
        m_out.word(f.boolProperty(kHighlightProperty) ? "highlight" : "chcbpat", m_out.colorIndex(f.background().color()));
    // 100 is the normal width, and Qt uses 0 for a stretch that is not set; neither needs a word.
    if (f.hasProperty(QTextFormat::FontStretch) && f.fontStretch() != 100 && f.fontStretch() > 0)
        m_out.word("charscalex", f.fontStretch());
    // Percentage spacing depends on the width of each character and has no single \expndtw value,
    // so only absolute spacing is written.
    if (f.hasProperty(QTextFormat::FontLetterSpacing) && f.fontLetterSpacingType() == QFont::AbsoluteSpacing
        && f.fontLetterSpacing() != 0)
        m_out.word("expndtw", static_cast<int>(std::lround(f.fontLetterSpacing() * 20)));
}

} // namespace

// Builds one \list with nine levels for each format, then the override table that \lsN refers to.
// The id is the position plus one, which matches the number the walk gives the list's items.
QByteArray RtfTextDocumentWriter::listTable(const QList<QTextListFormat>& lists)
{
    if (lists.isEmpty())
        return {};
    // Each piece of a level text is escaped on its own: what comes before it ends in a hex
    // escape, which needs no space before plain text, and a space left over from a piece that
    // ended in a control word would become part of the level text.
    const auto escaped = [](const QString& piece) {
        RtfWriter text;
        text.text(piece);
        return text.body();
    };
    QByteArray out = "{\\*\\listtable";
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const QTextListFormat& f = lists[i];
        out += "{\\list\\listtemplateid" + QByteArray::number(i + 1) + "\\listsimple0";
        // The levels of a joined list each have their own format; any other list gives its one
        // format to every level.
        const QVariantList joined = f.property(kListLevelsProperty).toList();
        for (int level = 0; level < 9; ++level) {
            // A level that is missing from the joined list, or invalid there, falls back to the
            // list's own format.
            const QTextListFormat lf = level < joined.size() && joined[level].isValid()
                ? joined[level].value<QTextFormat>().toListFormat()
                : f;
            // 23 stands for a bullet and 255 for no number; the code below chooses the form of
            // \leveltext by these two values.
            int nfc = 0;
            QString bullet;
            switch (lf.style()) {
            case QTextListFormat::ListDecimal: nfc = 0; break;
            case QTextListFormat::ListUpperRoman: nfc = 1; break;
            case QTextListFormat::ListLowerRoman: nfc = 2; break;
            case QTextListFormat::ListUpperAlpha: nfc = 3; break;
            case QTextListFormat::ListLowerAlpha: nfc = 4; break;
            case QTextListFormat::ListCircle: nfc = 23; bullet = QStringLiteral("o"); break;
            case QTextListFormat::ListSquare: nfc = 23; bullet = QStringLiteral("\u25AA"); break;
            case QTextListFormat::ListStyleUndefined: nfc = 255; break;
            default: nfc = 23; bullet = QStringLiteral("\u2022"); break;
            }
            // A bullet kept from the source wins over the one derived from the style. It may be
            // longer than one character, so its size is counted below.
            if (nfc == 23 && lf.hasProperty(kListBulletProperty))
                bullet = lf.stringProperty(kListBulletProperty);
            const int start = lf.hasProperty(kListStartProperty) ? lf.intProperty(kListStartProperty) : 1;
            out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc)
                + "\\leveljc0\\levelfollow0\\levelstartat" + QByteArray::number(start) + "{\\leveltext";
            if (nfc == 23) {
                out += RtfWriter::levelByte(bullet.size()) + escaped(bullet)
                    + ";}{\\levelnumbers;}";
            } else if (nfc == 255) {
                out += "\\'00;}{\\levelnumbers;}";
            } else {
                const QString prefix = lf.numberPrefix();
                // An unset suffix means a full stop, while a suffix set to empty stays empty.
                const QString suffix = lf.hasProperty(QTextFormat::ListNumberSuffix) ? lf.numberSuffix() : QStringLiteral(".");
                // \leveltext starts with its length, in which the number's placeholder counts as
                // one character. For the prefix "(" and suffix ")" at level 2 the length is 3 and
                // the text becomes \'03(\'02).
                const int length = static_cast<int>(prefix.size() + 1 + suffix.size());
                out += RtfWriter::levelByte(length);
                out += escaped(prefix);
                out += RtfWriter::levelByte(level);
                out += escaped(suffix);
                // \levelnumbers gives the placeholder's position, counted with the length byte as
                // position 0: after a prefix of one character it is 2.
                out += ";}{\\levelnumbers" + RtfWriter::levelByte(prefix.size() + 1) + ";}";
            }
            // Each level hangs its number 360 twips to the left of its text: level 0 is indented
            // by 360, level 8 by 3240.
            const int indent = 360 * (level + 1);
            out += "\\fi-360\\li" + QByteArray::number(indent) + "}";
        }
        out += "\\listid" + QByteArray::number(i + 1) + "}";
    }
    out += "}\r\n" + RtfWriter::listOverrideTable(lists.size());
    return out;
}

namespace {

// Writes the whole definition of a row. Rows of the outermost table use it at their start, and
// rowEnd hands it on for rows of any level.
void Writer::writeRowDefinition(const Walk::Row& row)
{
    m_out.word("trowd");
    m_out.word("trgaph", 108);
    m_out.word("trleft", row.left);
    if (row.height != 0)
        m_out.word("trrh", row.height);
    for (const Walk::Cell& cell : row.cells) {
        // The vertical and horizontal merges are independent, so one cell can carry a word of
        // each.
        if (cell.verticalMergeFirst)
            m_out.word("clvmgf");
        else if (cell.verticalMerged)
            m_out.word("clvmrg");
        if (cell.mergeFirst)
            m_out.word("clmgf");
        else if (cell.merged)
            m_out.word("clmrg");
        if (row.borders)
            m_out.cellBorders(10);
        if (cell.shaded)
            m_out.word("clcbpat", m_out.colorIndex(cell.shading));
        if (cell.verticalAlignment != RtfCellAlignment::Top)
            m_out.word(cell.verticalAlignment == RtfCellAlignment::Center ? "clvertalc" : "clvertalb");
        // \cellx closes the definition of its cell, so every other word for the cell must already
        // be written.
        m_out.word("cellx", cell.rightEdge);
    }
}

void Writer::rowStart(int level, const Walk::Row& row)
{
    m_out.newline();
    // An outermost row is defined before its cells. A nested row gets its definition only at its
    // end, as RTF requires.
    if (level == 1)
        writeRowDefinition(row);
}

void Writer::rowEnd(int level, const Walk::Row& row)
{
    // Passed as a callback so that RtfWriter can place the definition among its own words for the
    // level. It refers to row, so it must run before rowEnd returns.
    m_out.rowEnd(level, [&] { writeRowDefinition(row); });
}

void Writer::emptyCell(int level) { m_out.emptyCell(level); }

void Writer::textFormat(int index, const QTextCharFormat& format)
{
    // Indexes belong to the document and may skip ahead; the slots in between stay empty until
    // their own format arrives.
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= m_textStyles.size())
        m_textStyles.resize(slot + 1);
    // The words are written into the real body and then cut off again, so that fonts and colours
    // are registered in the real tables. If the body holds 1000 bytes and the format adds 30,
    // those 30 go to the slot and the body returns to 1000.
    const qsizetype before = m_out.body().size();
    writeCharFormat(format);
    m_textStyles[slot].words = m_out.body().sliced(before);
    m_out.body().truncate(before);
    m_textStyles[slot].charset = format.intProperty(kFontCharsetProperty);
}

// Renders and cuts as textFormat does. It must come before the first paragraphStart with this
// index, which reads the slot without a check.
void Writer::blockFormat(int index, const QTextBlockFormat& format)
{
    const auto slot = static_cast<std::size_t>(index);
    if (slot >= m_paragraphWords.size())
        m_paragraphWords.resize(slot + 1);
    const qsizetype before = m_out.body().size();
    writeParagraphFormat(format);
    m_paragraphWords[slot] = m_out.body().sliced(before);
    m_out.body().truncate(before);
}

void Writer::listText(const QString& number)
{
    // The number as text first, for readers without list tables.
    m_out.groupStart();
    // Readers that know list tables skip this group and number the item from \ls.
    m_out.word("listtext");
    m_out.text(number);
    m_out.word("tab");
    m_out.groupEnd();
}

void Writer::paragraphStart(int level, int blockFormatIndex, const Walk::ListItem* item)
{
    m_out.paragraphStart(level);
    // The block's words come first, so that the list's indents below take effect after them.
    m_out.words(m_paragraphWords[static_cast<std::size_t>(blockFormatIndex)]);
    if (item) {
        m_out.word("ls", item->number);
        m_out.word("ilvl", item->level);
        // Written unconverted, so the walk must give these indents in twips.
        if (item->leftIndent)
            m_out.word("li", *item->leftIndent);
        if (item->firstIndent)
            m_out.word("fi", *item->firstIndent);
    }
}

void Writer::hyperlinkStart(const QString& target)
{
    m_out.raw("{\\field{\\*\\fldinst HYPERLINK \"");
    // Goes through text() so that backslashes and braces in the target are escaped and cannot end
    // the group early.
    m_out.text(target);
    m_out.raw("\"}{\\fldrslt{");
}

void Writer::text(QStringView text, int formatIndex)
{
    const TextStyle& style = m_textStyles[static_cast<std::size_t>(formatIndex)];
    // A group for each run confines its formatting: the next run does not have to switch anything
    // off.
    m_out.groupStart();
    m_out.words(style.words);
    m_out.text(text, style.charset);
    m_out.groupEnd();
}

void Writer::paragraphEnd(Walk::Ending ending, std::optional<int> markHalfPoints)
{
    // An empty paragraph has no run to carry a size, so the size is set directly before the mark.
    if (markHalfPoints)
        m_out.word("fs", *markHalfPoints);
    switch (ending) {
    case Walk::Ending::Par: m_out.word("par"); break;
    case Walk::Ending::Cell: m_out.word("cell"); break;
    case Walk::Ending::NestCell: m_out.word("nestcell"); break;
    }
    m_out.newline();
}

void Writer::picture(const Walk::Picture& picture)
{
    // Only the display size is converted, 100 by 50 pixels to 1500 by 750 twips; the source size
    // keeps the unit of its picture kind.
    m_out.picture(picture.format, picture.data, picture.source, picture.display * 15);
}

void Writer::object(const EmbeddedObject& object, const Walk::Object& written)
{
    m_out.groupStart();
    m_out.word("object");
    m_out.word(object.linked ? "objlink" : "objemb");
    if (!object.className.isEmpty()) {
        m_out.groupStart();
        m_out.starWord("objclass");
        m_out.text(object.className);
        m_out.groupEnd();
    }
    // QSize counts as empty when either side is zero or less, so width and height are written
    // together or not at all.
    if (!written.sizeTwips.isEmpty()) {
        m_out.word("objw", written.sizeTwips.width());
        m_out.word("objh", written.sizeTwips.height());
    }
    m_out.groupStart();
    m_out.starWord("objdata");
    m_out.hex(written.stream);
    m_out.groupEnd();
    // \result is what a reader shows when it cannot run the object; without a picture the group is
    // left out.
    if (written.picture) {
        m_out.groupStart();
        m_out.word("result");
        picture(*written.picture);
        m_out.groupEnd();
    }
    m_out.groupEnd();
}

} // namespace

QByteArray RtfTextDocumentWriter::write(const QTextDocument& document)
{
    Writer writer(document);
    return writer.run();
}
