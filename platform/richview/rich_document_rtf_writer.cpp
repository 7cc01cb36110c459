/*
 * Turns a RichDocument and its style sheet into RTF bytes. The walk cuts the items into
 * paragraphs, writes each one's properties and runs, and goes one level deeper for each table,
 * whose cells hold documents of their own that are written the same way. Body, fonts and colours
 * gather in one RtfWriter. Paragraph starts note that list styles are in use, so the list table
 * can only be built once the body is written, and it must be handed over before the output is
 * finished.
 */
#include "platform/richview/rich_document_rtf.h"

#include "platform/richview/rich_document_rtf_shared.h"
#include "platform/richview/rich_table_layout.h"
#include "platform/rtf/rtf_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The rich document written as RTF; reading RTF into it: rich_document_rtf.cpp.

namespace {

// 96 dpi: 15 twips a pixel.
int twips(int pixels) { return pixels * 15; }

// As many cells as the RTF reader keeps in a row.
constexpr int kMaxTableColumns = 256;

// Holds the style sheet by reference, so the sheet must outlive the writer. The body and the used
// lists pile up in the members, which is why one object serves one document.
class RichDocumentWriter {
public:
    explicit RichDocumentWriter(const RVStyle& style) : m_style(style) {}

    QByteArray run(const RichDocument& document)
    {
        // Level 0 is text outside tables; writeTable passes its cells the level of the table they
        // stand in, from 1 up.
        writeDocument(document, 0, "par");
        // Has to come after the body, which fills m_usedLists, and before finish(), since a bullet
        // font may still be added to m_out here.
        m_out.setExtraHeader(listTable());
        return m_out.finish();
    }

private:
    // lastEnding is the control word that closes the last paragraph: "par" for the body, "cell" or
    // "nestcell" inside a table.
    void writeDocument(const RichDocument& document, int level, const char* lastEnding);
    void writeParagraphStart(int paraNo, int level, const RichItem* marker);
    void writeTextStyle(int styleNo);
    void writeTabStops(const QList<RVTabStop>& tabs);
    void writeText(const RichItem& item);
    void writePicture(const RichPicture& picture);
    void writeTable(const RichTable& table, int level);
    QByteArray listTable();

    const RVStyle& m_style;
    RtfWriter m_out;
    // Indexed by list style number and grown to the highest one met; listTable() only asks whether
    // it is empty.
    std::vector<bool> m_usedLists;
};

void RichDocumentWriter::writeTabStops(const QList<RVTabStop>& tabs)
{
    // Indexed by the enum's value; the null first entry stands for the default, which needs no
    // word. The clamp below keeps an unknown value inside the array.
    static const char* const kAligns[] = {nullptr, "tqr", "tqc", "tqdec"};
    static const char* const kLeaders[] = {nullptr, "tldot", "tlhyph", "tlul", "tlth", "tleq"};
    for (const RVTabStop& t : tabs) {
        if (t.position <= 0)
            continue;
        if (const char* align = kAligns[std::clamp(int(t.align), 0, 3)])
            m_out.word(align);
        if (const char* leader = kLeaders[std::clamp(int(t.leader), 0, 5)])
            m_out.word(leader);
        // \tx completes a tab stop, so the alignment and leader words have to stand before it. The
        // limit is applied in pixels, before multiplying, so the result cannot pass kMaxPosition.
        m_out.word("tx", twips(std::min(t.position, RtfTabStop::kMaxPosition / 15)));
    }
}

void RichDocumentWriter::writeTextStyle(int styleNo)
{
    // An unknown style number falls back to style 0, and the check for an empty sheet then keeps
    // style 0 from being read where there is none.
    if (styleNo < 0 || styleNo >= m_style.textStyles.size())
        styleNo = 0;
    if (m_style.textStyles.isEmpty())
        return;
    const TextStyle& s = m_style.textStyles[styleNo];
    // Charset 1 is passed on as 0, as in writeText(), so the font and its text are given the same
    // charset number.
    m_out.word("f", m_out.fontIndex(s.fontName, s.charset == 1 ? 0 : s.charset));
    // \fs counts half points: a size of 10.5 becomes \fs21.
    m_out.word("fs", static_cast<int>(std::lround(s.size * 2)));
    if (s.bold)
        m_out.word("b");
    if (s.italic)
        m_out.word("i");
    m_out.underline(rich_document_rtf_detail::rtfUnderlineOf(s.underline));
    if (s.strikeOut)
        m_out.word("strike");
    if (s.allCaps)
        m_out.word("caps");
    if (s.hidden)
        m_out.word("v");
    if (s.script == RVScript::Superscript)
        m_out.word("super");
    else if (s.script == RVScript::Subscript)
        m_out.word("sub");
    if (s.vshift != 0) {
        const int halfPoints = static_cast<int>(std::lround(s.vshift * s.size * 2 / 100.0));
        if (halfPoints > 0)
            m_out.word("up", halfPoints);
        else if (halfPoints < 0)
            m_out.word("dn", -halfPoints);
    }
    // Black gets no \cf, which leaves such text in the reader's default colour.
    if (s.color.isValid() && s.color != QColor(Qt::black))
        m_out.word("cf", m_out.colorIndex(s.color));
    if (s.backColor.isValid())
        m_out.word("highlight", m_out.colorIndex(s.backColor));
    if (s.charScale != 100 && s.charScale > 0)
        m_out.word("charscalex", s.charScale);
    if (s.charSpacing != 0)
        m_out.word("expndtw", s.charSpacing);
}

void RichDocumentWriter::writeText(const RichItem& item)
{
    const int charset = item.styleNo >= 0 && item.styleNo < m_style.textStyles.size()
        ? m_style.textStyles[item.styleNo].charset : 0;
    const bool link = !item.jumpTarget().isEmpty();
    if (link) {
        // A link is a field of two groups, the instruction with the quoted target and the result
        // with the visible text. Two groups are still open after this block: the result and the
        // field itself, closed by the "}}" at the end.
        m_out.raw("{\\field{\\*\\fldinst HYPERLINK \"");
        QString target = item.jumpTarget();
        // Inside a field instruction a backslash is an escape character, so it is doubled, and a
        // quote would end the target early, so it is percent-encoded.
        target.replace(u'\\', QStringLiteral("\\\\"));
        target.replace(u'"', QStringLiteral("%22"));
        m_out.text(target);
        m_out.raw("\"}{\\fldrslt");
    }
    // The group confines the character formatting to this run; without it bold or a colour would
    // carry on into the next one.
    m_out.groupStart();
    writeTextStyle(item.styleNo);
    m_out.text(item.text, charset == 1 ? 0 : charset);
    m_out.groupEnd();
    if (link)
        m_out.raw("}}");
}

void RichDocumentWriter::writePicture(const RichPicture& picture)
{
    const QByteArray& f = picture.format;
    // A width or height of zero or less makes the size empty, and 32 by 32 pixels stand in for it.
    const QSize size = picture.size.isEmpty() ? QSize(32, 32) : picture.size;
    const bool metafile = f == "wmf" || f == "emf";
    // Metafiles state their source size in hundredths of a millimetre, 2540 to the inch: 96 pixels
    // become 2540. Bitmaps state it in pixels. The displayed size is in twips for both.
    const QSize source = metafile ? QSize(size.width() * 2540 / 96, size.height() * 2540 / 96) : size;
    m_out.picture(f, picture.data, source, QSize(twips(size.width()), twips(size.height())));
}

void RichDocumentWriter::writeParagraphStart(int paraNo, int level, const RichItem* marker)
{
    // Only a list number the sheet has is noted; the same test guards \ls below, so no paragraph
    // refers to a list that listTable() does not write.
    if (marker && marker->listNo >= 0 && marker->listNo < m_style.listStyles.size()) {
        if (m_usedLists.size() <= static_cast<std::size_t>(marker->listNo))
            m_usedLists.resize(static_cast<std::size_t>(marker->listNo) + 1, false);
        m_usedLists[static_cast<std::size_t>(marker->listNo)] = true;
    }
    m_out.paragraphStart(level);
    if (paraNo >= 0 && paraNo < m_style.paraStyles.size()) {
        const ParaStyle& p = m_style.paraStyles[paraNo];
        switch (p.alignment) {
        case RVAlignment::Left: break;
        case RVAlignment::Right: m_out.word("qr"); break;
        case RVAlignment::Center: m_out.word("qc"); break;
        case RVAlignment::Justify: m_out.word("qj"); break;
        }
        if (p.leftIndent)
            m_out.word("li", twips(p.leftIndent));
        if (p.rightIndent)
            m_out.word("ri", twips(p.rightIndent));
        if (p.firstIndent)
            m_out.word("fi", twips(p.firstIndent));
        if (p.spaceBefore)
            m_out.word("sb", twips(p.spaceBefore));
        if (p.spaceAfter)
            m_out.word("sa", twips(p.spaceAfter));
        // A line height in pixels takes precedence over the percentage. With \slmult0 the sign of
        // \sl matters: a positive value is a minimum height, a negative one an exact height, so
        // the sign is kept, as in 20 to 300 and -20 to -300.
        if (p.lineHeight != 0) {
            m_out.word("sl", p.lineHeight > 0 ? twips(p.lineHeight) : -twips(-p.lineHeight));
            m_out.word("slmult", 0);
        } else if (p.lineSpacing != 100 && p.lineSpacing > 0) {
            // With \slmult1, 240 means single spacing: 150 percent becomes 360.
            m_out.word("sl", p.lineSpacing * 240 / 100);
            m_out.word("slmult", 1);
        }
        if (p.keepLinesTogether)
            m_out.word("keep");
        if (p.keepWithNext)
            m_out.word("keepn");
        writeTabStops(p.tabs);
        static const char* const kSides[] = {"brdrl", "brdrt", "brdrr", "brdrb"};
        static const char* const kStyles[] = {"brdrnone", "brdrs", "brdrdb", "brdrth", "brdrdot", "brdrdash"};
        // Style 0 draws nothing, and the upper bound is the last index of kStyles.
        if (p.border.style > 0 && p.border.style <= 5) {
            for (unsigned i = 0; i < 4; ++i) {
                // Bit i of the sides mask belongs to kSides[i]: 1 is left, 2 top, 4 right and 8
                // bottom. The style, width and colour words apply to the side named just before
                // them, so they are repeated for each.
                if (!(p.border.sides & (1u << i)))
                    continue;
                m_out.word(kSides[i]);
                m_out.word(kStyles[p.border.style]);
                m_out.word("brdrw", twips(std::max(1, p.border.width)));
                m_out.word("brdrcf", m_out.colorIndex(p.border.color));
            }
        }
        if (p.background.isValid())
            m_out.word("cbpat", m_out.colorIndex(p.background));
    }
    if (marker && marker->listNo >= 0 && marker->listNo < m_style.listStyles.size()) {
        // List numbers count from 0 here and from 1 in the file, as in the \listid values of
        // listTable(). RTF has nine levels, so \ilvl stays within 0 to 8.
        m_out.word("ls", marker->listNo + 1);
        m_out.word("ilvl", std::clamp(marker->listLevel, 0, 8));
    }
}

// A table as rows of the grid's columns: a cell spanning columns is a first cell (\clmgf) and
// empty cells merged into it (\clmrg), one spanning rows starts a merge down (\clvmgf) that the
// cells it covers continue (\clvmrg). Every row has the same edges, so a reader finds the grid.
void RichDocumentWriter::writeTable(const RichTable& table, int level)
{
    // RTF closes the cells of an outermost table with \cell and those of tables within it with
    // \nestcell.
    const char* ending = level == 1 ? "cell" : "nestcell";
    const RichTableLayout layout(table, kMaxTableColumns);
    // An indented table's text stands a gap right of its row's left.
    const int left = table.leftIndent > 0 ? std::max(1, twips(table.leftIndent) - 108) : 0;
    // \cellx takes the right edge of a column, not its width, so the widths are summed up from the
    // row's left. A column without a given width gets 1440 twips, one inch: with left at 0, widths
    // of 100 and 0 pixels give edges 1500 and 2940.
    std::vector<int> edges;
    int right = left;
    for (const int width : layout.givenWidths(table)) {
        right += width > 0 ? twips(width) : 1440;
        edges.push_back(right);
    }
    // An outer row has its definition written before its cells and again through rowEnd(). A
    // nested row gets it through rowEnd() only, since RTF places the properties of nested rows
    // after their contents.
    auto rowDefinition = [&](std::size_t r) {
        m_out.word("trowd");
        m_out.word("trgaph", 108);
        if (left > 0)
            m_out.word("trleft", left);
        // 2112 pixels are 31680 twips, or 22 inches; taller rows are held to that.
        if (table.rowHeight(r) > 0)
            m_out.word("trrh", twips(std::min(table.rowHeight(r), 2112)));
        for (std::size_t c = 0; c < layout.row(r).size(); ++c) {
            const RichTableLayout::Place& place = layout.row(r)[c];
            const RichTableCell& cell = table.rows[r][c];
            // One definition per grid column, not per cell. A cell at column 1 that spans two
            // columns writes \clmgf up to edges[1] and \clmrg up to edges[2], with borders,
            // background and alignment repeated for both.
            for (int k = 0; k < place.columnSpan; ++k) {
                if (place.covered)
                    m_out.word("clvmrg");
                else if (place.rowSpan > 1)
                    m_out.word("clvmgf");
                if (place.columnSpan > 1)
                    m_out.word(k == 0 ? "clmgf" : "clmrg");
                if (table.borderWidth > 0)
                    m_out.cellBorders(twips(table.borderWidth));
                if (cell.background.isValid())
                    m_out.word("clcbpat", m_out.colorIndex(cell.background));
                if (cell.verticalAlignment != RichCellAlignment::Top)
                    m_out.word(cell.verticalAlignment == RichCellAlignment::Center ? "clvertalc" : "clvertalb");
                // \cellx closes the definition, so every property of the cell has to be written
                // before it.
                m_out.word("cellx", edges[std::size_t(place.column + k)]);
            }
        }
    };
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        m_out.newline();
        if (level == 1)
            rowDefinition(r);
        for (std::size_t c = 0; c < layout.row(r).size(); ++c) {
            const RichTableCell& cell = table.rows[r][c];
            // writeDocument() writes nothing for a document without items, so such a cell needs
            // its end written here; otherwise the later cells of the row would move one column to
            // the left.
            if (cell.document && cell.document->itemCount() > 0) {
                writeDocument(*cell.document, level, ending);
            } else {
                m_out.emptyCell(level);
            }
            // The definition counted each spanned column as a cell, so the row needs as many cell
            // ends: a span of 3 adds two empty ones.
            for (int k = 1; k < layout.row(r)[c].columnSpan; ++k)
                m_out.emptyCell(level);
        }
        m_out.rowEnd(level, [&] { rowDefinition(r); });
    }
    m_out.newline();
}

void RichDocumentWriter::writeDocument(const RichDocument& document, int level, const char* lastEnding)
{
    const int count = document.itemCount();
    int i = 0;
    // The item at i opens a paragraph whatever its own flag says, so the loop moves on by at least
    // one item each time.
    while (i < count) {
        // One paragraph: items up to the next paragraph start.
        int end = i + 1;
        while (end < count && !document.item(end).paragraphStart)
            ++end;
        const RichItem& first = document.item(i);
        const bool last = end >= count;
        // A table that opens a paragraph is written as rows straight away, without a paragraph
        // start in front of it.
        if (first.styleNo == rvsTable && first.table) {
            writeTable(*first.table, level + 1);
            if (last && level > 0) {
                // a cell that ends with a table still needs its own cell end
                m_out.emptyCell(level);
            }
            i = end;
            continue;
        }
        const RichItem* marker = first.styleNo == rvsListMarker ? &first : nullptr;
        writeParagraphStart(first.paraNo, level, marker);
        if (marker) {
            // \listtext holds the marker as plain text for readers that do not know list tables;
            // others number from \ls and \ilvl and skip it.
            m_out.raw("{\\listtext\\tab}");
        }
        for (int k = i; k < end; ++k) {
            const RichItem& item = document.item(k);
            // A break on the first item is left out, as the paragraph already begins a new line
            // there.
            if (k > i && item.lineBreak)
                m_out.word("line");
            if (item.isText()) {
                writeText(item);
            } else if (item.styleNo == rvsTab) {
                m_out.word("tab");
            } else if ((item.styleNo == rvsPicture || item.styleNo == rvsHotPicture || item.styleNo == rvsBullet)
                       && item.picture()) {
                writePicture(*item.picture());
            } else if (item.styleNo == rvsTable && item.table) {
                // a table inside a paragraph: it ends the paragraph before it
                m_out.word("par");
                writeTable(*item.table, level + 1);
                // The text after the table takes the paragraph's style again, but no marker, so
                // the list item is not numbered a second time.
                writeParagraphStart(first.paraNo, level, nullptr);
            }
        }
        // In a cell the last paragraph ends with the cell's own word instead of \par, which would
        // add an empty paragraph to it.
        m_out.word(last ? lastEnding : "par");
        m_out.newline();
        i = end;
    }
}

QByteArray RichDocumentWriter::listTable()
{
    if (m_usedLists.empty())
        return {};
    // A scratch writer used only to encode single characters; its body is cleared before each.
    // Fonts are looked up in m_out, whose font table goes into the file.
    RtfWriter text;
    QByteArray out = "{\\*\\listtable";
    // Once one list is used, each style of the sheet is written, so style n keeps the id n + 1
    // that paragraphs refer to.
    for (qsizetype n = 0; n < m_style.listStyles.size(); ++n) {
        const ListStyle& list = m_style.listStyles[n];
        out += "{\\list\\listtemplateid" + QByteArray::number(n + 1);
        for (qsizetype l = 0; l < list.levels.size() && l < 9; ++l) {
            const ListLevel& level = list.levels[l];
            // \levelnfc codes: 0 decimal, 1 and 2 upper and lower Roman, 3 and 4 upper and lower
            // letters, 23 a bullet. Kinds without a number format keep 23.
            int nfc = 23;
            switch (level.kind) {
            case RVListKind::Decimal: nfc = 0; break;
            case RVListKind::UpperRoman: nfc = 1; break;
            case RVListKind::LowerRoman: nfc = 2; break;
            case RVListKind::UpperAlpha: nfc = 3; break;
            case RVListKind::LowerAlpha: nfc = 4; break;
            default: nfc = 23; break;
            }
            out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelstartat"
                + QByteArray::number(level.startFrom) + "{\\leveltext";
            QString display;
            // Positions of the level codes within the text, counted from 1, which the size gives
            // right after appending. "%0:s.%1:s" becomes code 0, a dot and code 1, so the length
            // is 3 and the positions are 1 and 3.
            QByteArray numbers;
            if (nfc == 23) {
                display = level.bulletText;
            } else {
                // "%N:s" placeholders become the level codes \'0N of \leveltext
                const QString& f = level.formatString;
                for (qsizetype i = 0; i < f.size(); ++i) {
                    // The length is tested first, so a percent sign near the end is not read past
                    // and stays literal.
                    if (f[i] == u'%' && i + 3 < f.size() && f[i + 1].isDigit() && f[i + 2] == u':' && f[i + 3] == u's') {
                        display += QChar(static_cast<char16_t>(f[i + 1].digitValue()));
                        numbers += RtfWriter::levelByte(display.size());
                        i += 3;
                    } else {
                        display += f[i];
                    }
                }
            }
            out += RtfWriter::levelByte(std::min<qsizetype>(display.size(), 255));
            for (const QChar c : display) {
                // Values below 9 are the level codes set above and go out as raw bytes; other
                // characters pass through the scratch writer to be encoded.
                if (c.unicode() < 9) {
                    out += RtfWriter::levelByte(c.unicode());
                } else {
                    text.body().clear();
                    text.text(QString(c));
                    out += text.body();
                }
            }
            out += ";}{\\levelnumbers" + numbers + ";}";
            if (nfc == 23 && !level.fontName.isEmpty()) {
                text.body().clear();
                out += "\\f" + QByteArray::number(m_out.fontIndex(level.fontName, level.fontName.compare(u"Symbol", Qt::CaseInsensitive) == 0 ? 2 : 0));
            }
            // \fi is relative to \li, so a marker left of its text gives a negative value: a
            // marker at 24 and text at 48 pixels write \fi-360\li720.
            out += "\\fi" + QByteArray::number(twips(level.markerIndent - level.leftIndent)) + "\\li"
                + QByteArray::number(twips(level.leftIndent)) + "}";
        }
        out += "\\listid" + QByteArray::number(n + 1) + "}";
    }
    // \ls in a paragraph refers to the override table, not to the list table itself, so it has to
    // cover the same number of styles.
    out += "}\r\n" + RtfWriter::listOverrideTable(m_style.listStyles.size());
    return out;
}

} // namespace

QByteArray richDocumentToRtf(const RichDocument& document, const RVStyle& style)
{
    RichDocumentWriter writer(style);
    return writer.run(document);
}
