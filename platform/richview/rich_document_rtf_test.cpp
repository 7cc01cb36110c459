/*
 * Checks the conversion between RTF and the rich document by reading small RTF texts and fixture
 * files and comparing items, styles, pictures, lists and plain text with what is expected. A read
 * fills the RVStyle passed to it as well as returning a document, so the style numbers in a
 * document make sense only with the sheet it was read into. Several tests go further than one
 * read: they write the result as RTF and read it again, or first pass the RTF through the source
 * editor's QTextDocument. Helpers turn a document into short strings or lines, so that one
 * comparison covers its whole structure.
 */
#include "platform/richview/rich_document_rtf.h"

#include "platform/richview/rich_list_marker.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/testsupport/test_paths.h"

#include <QHash>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char* name)
{
    return testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/platform/rtf/testdata/") + QString::fromLatin1(name));
}

// Item kinds and texts in order, one entry per item: "T:text" (text), "tab", "pic", "list",
// "table", with "|" before an item that starts a paragraph and "/" before a line break.
QStringList shape(const RichDocument& document)
{
    // An item that starts a paragraph gets "|" even if its line break flag is set too. A kind
    // without a name of its own here appears as its bare style number, so an unexpected item still
    // shows up in the comparison. An empty paragraph appears as "|T:".
    QStringList out;
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        QString s = item.paragraphStart ? QStringLiteral("|") : item.lineBreak ? QStringLiteral("/") : QString();
        if (item.isText())
            s += QStringLiteral("T:") + item.text;
        else if (item.styleNo == rvsTab)
            s += QStringLiteral("tab");
        else if (item.styleNo == rvsPicture)
            s += QStringLiteral("pic");
        else if (item.styleNo == rvsListMarker)
            s += QStringLiteral("list");
        else if (item.styleNo == rvsTable)
            s += QStringLiteral("table");
        else
            s += QString::number(item.styleNo);
        out << s;
    }
    return out;
}

} // namespace

// The checks after the first address items by their place in the expected list: 6 is the list
// marker, 8 the link, 11 the object's picture, 12 the table. Adding or removing content in the RTF
// shifts these numbers.
TEST(RichDocumentRtf, FormsItemsAsTheDesignGivesThem)
{
    RVStyle style;
    const QByteArray rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;})"
                           R"({\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}\li720\fi-360}\listid1}})"
                           R"({\*\listoverridetable{\listoverride\listid1\ls1}})"
                           R"(\pard\fs20 aufgabe=1 {\b fett}\tab x\line y\par\par)"
                           R"(\pard\ls1 eins\par)"
                           R"(\pard {\field{\*\fldinst HYPERLINK "http://x.org/"}{\fldrslt Link}} {\pict\pngblip\picwgoal150\pichgoal150 00}\par)"
                           R"(\pard {\object\objemb{\*\objclass Equation.3}{\result{\pict\wmetafile8\picwgoal300\pichgoal150 0102}}}\par)"
                           R"(\trowd\cellx1500\cellx3000\pard\intbl A\cell B\cell\row\pard Ende\par})";
    const RichDocument doc = rtfToRichDocument(rtf, style);
    // Joined into one string, so a failure prints both sequences in full. The second of the two
    // \par after "y" gives the empty text item "|T:".
    EXPECT_EQ(shape(doc).join(u' '), QStringList({"|T:aufgabe=1 ", "T:fett", "tab", "T:x", "/T:y", "|T:", "|list", "T:eins",
                                       "|T:Link", "T: ", "pic", "|pic", "|table", "|T:Ende"}).join(u' '));
    EXPECT_EQ(doc.item(0).styleNo, 0) << "Arial 10 pt is the sheet's own style";
    EXPECT_TRUE(style.textStyles[doc.item(1).styleNo].bold);
    EXPECT_TRUE(style.textStyles[doc.item(8).styleNo].jump);
    EXPECT_EQ(doc.item(8).jumpTarget(), QStringLiteral("http://x.org/"));
    // The embedded object comes through as the picture of its \result group, with \wmetafile8 read
    // as format "wmf".
    EXPECT_EQ(doc.item(11).picture()->format, QByteArray("wmf"));
    // Twips become pixels at 15 to one: the goal of 300 by 150 gives 20 by 10. By the same measure
    // \li720 gives the indent 48 and \cellx1500 the cell width 100 below.
    EXPECT_EQ(doc.item(11).picture()->size, QSize(20, 10));
    ASSERT_EQ(style.listStyles.size(), 1);
    EXPECT_EQ(style.listStyles[0].levels[0].kind, RVListKind::Decimal);
    EXPECT_EQ(style.listStyles[0].levels[0].leftIndent, 48);
    const RichTable& table = *doc.item(12).table;
    ASSERT_EQ(table.rows.size(), 1u);
    ASSERT_EQ(table.rows[0].size(), 2u);
    EXPECT_EQ(table.rows[0][1].document->plainText(), QStringLiteral("B"));
    EXPECT_EQ(table.rows[0][0].width, 100);
    // The list marker and the pictures add no characters here: "eins" stands without its number,
    // and the paragraph holding only the object's picture is the empty line before the table.
    // Cells of a row are parted by a tab.
    EXPECT_EQ(doc.plainText().toStdString(), QStringLiteral("aufgabe=1 fett\tx\ny\n\neins\nLink \n\nA\tB\nEnde").toStdString());
}

TEST(RichDocumentRtf, StyleModesReuseOrKeepTheSheet)
{
    const QByteArray rtf = R"({\rtf1{\fonttbl{\f0 Times New Roman;}}\f0\fs28\b Text\par\pard\qc Mitte\par})";
    RVStyle style;
    const auto textStyles = style.textStyles.size();
    rtfToRichDocument(rtf, style);
    const auto afterFirst = style.textStyles.size();
    const auto parasAfterFirst = style.paraStyles.size();
    // Makes sure the first read really appended a style. Without this, the equal counts after the
    // second read would also hold if nothing were ever added.
    EXPECT_GT(afterFirst, textStyles);
    rtfToRichDocument(rtf, style);
    EXPECT_EQ(style.textStyles.size(), afterFirst) << "equal styles are reused";
    EXPECT_EQ(style.paraStyles.size(), parasAfterFirst);

    // Each mode gets a new sheet, which begins with one text and one paragraph style. Bold 14
    // point text and a centred paragraph match neither, yet the counts must stay at 1 and the text
    // must arrive complete.
    for (RVReaderStyleMode mode : {RVReaderStyleMode::rvrsUseSpecified, RVReaderStyleMode::rvrsUseClosest}) {
        RVStyle fixed;
        const RichDocument doc = rtfToRichDocument(rtf, fixed, mode);
        EXPECT_EQ(fixed.textStyles.size(), 1);
        EXPECT_EQ(fixed.paraStyles.size(), 1);
        EXPECT_EQ(doc.plainText(), QStringLiteral("Text\nMitte"));
    }
}

// The second read uses a sheet of its own, so equal formatting may have different numbers in the
// two. Styles are therefore looked up in their own sheet and compared by content, not by number.
TEST(RichDocumentRtf, ReadingWhatWasWrittenGivesTheDocumentBack)
{
    RVStyle style;
    const QByteArray bytes = fixture("features.rtf");
    // Stops here when the fixture yields no bytes, so that a file problem isn't taken for a
    // conversion error.
    ASSERT_FALSE(bytes.isEmpty());
    const RichDocument first = rtfToRichDocument(bytes, style);
    const QByteArray written = richDocumentToRtf(first, style);
    RVStyle style2;
    const RichDocument second = rtfToRichDocument(written, style2);
    EXPECT_EQ(shape(first).join(u' '), shape(second).join(u' ')) << written.constData();
    EXPECT_EQ(first.plainText(), second.plainText());
    // Must end the test on a difference, because the loop uses the first document's indexes on the
    // second.
    ASSERT_EQ(first.itemCount(), second.itemCount());
    for (int i = 0; i < first.itemCount(); ++i) {
        const RichItem& a = first.item(i);
        const RichItem& b = second.item(i);
        if (a.isText()) {
            EXPECT_TRUE(style.textStyles[a.styleNo].isEqual(style2.textStyles[b.styleNo])) << i << " " << a.text.toStdString();
            EXPECT_EQ(a.jumpTarget(), b.jumpTarget());
        }
        EXPECT_TRUE(style.paraStyles[a.paraNo].isEqual(style2.paraStyles[b.paraNo])) << i;
        if (a.picture()) {
            EXPECT_EQ(a.picture()->data, b.picture()->data);
            EXPECT_EQ(a.picture()->format, b.picture()->format);
            EXPECT_EQ(a.picture()->size, b.picture()->size);
        }
        if (a.styleNo == rvsListMarker) {
            EXPECT_TRUE(style.listStyles[a.listNo].isEqual(style2.listStyles[b.listNo]));
        }
    }
}

// The byte B7 in a font of charset 2 is kept as the character U+00B7, with the font name and
// charset in the style telling how to show it. Writing must give the same \'b7 back, not a Unicode
// escape for some other character.
TEST(RichDocumentRtf, SymbolFontTextKeepsItsByteCodes)
{
    RVStyle style;
    const RichDocument doc = rtfToRichDocument(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}\f1 a\'b7\f0 b\par})", style);
    ASSERT_EQ(doc.itemCount(), 2);
    EXPECT_EQ(doc.item(0).text, QStringLiteral("a\u00B7"));
    EXPECT_EQ(style.textStyles[doc.item(0).styleNo].fontName, QStringLiteral("Symbol"));
    EXPECT_EQ(style.textStyles[doc.item(0).styleNo].charset, 2);
    const QByteArray written = richDocumentToRtf(doc, style);
    EXPECT_TRUE(written.contains("a\\'b7")) << written.constData();
}

namespace {

// Paragraphs as LibreOffice's text export writes them: list numbers in front, each table
// cell's paragraphs on lines of their own.
void renderParagraphs(const RichDocument& document, const RVStyle& style, QStringList& out, QHash<qint64, int>& counters)
{
    // The open flag tells an empty paragraph, which must give an empty line, from no paragraph at
    // all, which must give none. A paragraph with only a picture counts as open and so gives an
    // empty line.
    QString line;
    bool open = false;
    auto flush = [&] {
        if (open)
            out << line;
        line.clear();
        open = false;
    };
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        // Comes before the table branch, so that the paragraph in front of a table is put out
        // ahead of its cells.
        if (item.paragraphStart)
            flush();
        if (item.styleNo == rvsTable && item.table) {
            // Cells share out and counters with the caller, so their lines land in document order
            // and a list numbered in one cell goes on in the next. The table itself adds no line.
            for (const auto& row : item.table->rows)
                for (const RichTableCell& cell : row)
                    renderParagraphs(*cell.document, style, out, counters);
            continue;
        }
        open = true;
        if (item.isText()) {
            line += item.text;
        } else if (item.styleNo == rvsTab) {
            line += u'\t';
        } else if (item.styleNo == rvsListMarker) {
            const ListLevel& level = style.listStyles[item.listNo].levels[item.listLevel];
            // The key puts the list number above the low eight bits that hold the level: list 2,
            // level 1 gives 513. A key not seen before starts at 0, so the first item shows
            // startFrom itself, and the increment after use prepares the next.
            const int number = level.startFrom + counters[(qint64(item.listNo) << 8) | item.listLevel]++;
            QString label = level.kind == RVListKind::Bullet ? level.bulletText : level.formatString;
            // Only the placeholder of the item's own level is filled in: at level 0 the format
            // "%0:s." with number 3 becomes "3.". Bullet text without a placeholder passes
            // unchanged.
            label.replace(QStringLiteral("%") + QString::number(item.listLevel) + QStringLiteral(":s"), QString::number(number));
            line += label + u' ';
        }
    }
    flush();
}

QStringList libreOfficeLines(const QByteArray& text)
{
    QString s = QString::fromUtf8(text);
    if (s.startsWith(QChar(0xFEFF)))
        s.remove(0, 1);
    // Text ending in a newline splits into one part too many: "a\nb\n" gives "a", "b" and an empty
    // string. Only that last one is dropped; empty lines in between are paragraphs and must stay.
    QStringList lines = s.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        line.remove(u'\r');
        // LibreOffice indents list numbers with spaces and gives Symbol-font characters as
        // their private-use code points; the document keeps the byte codes.
        while (line.startsWith(u' '))
            line.remove(0, 1);
        // Shifts the private-use range down to the byte code, for instance U+F0B7 to U+00B7, the
        // form in which the document holds Symbol text.
        for (QChar& c : line)
            if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                c = QChar(static_cast<char16_t>(c.unicode() - 0xF000));
    }
    return lines;
}

} // namespace

TEST(RichDocumentRtf, PlainTextEqualsLibreOfficesTextExport)
{
    for (const char* name : {"lo_writer", "lo_word"}) {
        RVStyle style;
        const RichDocument document = rtfToRichDocument(fixture((std::string(name) + ".rtf").c_str()), style);
        QStringList ours;
        QHash<qint64, int> counters;
        renderParagraphs(document, style, ours, counters);
        const QStringList theirs = libreOfficeLines(fixture((std::string(name) + ".txt").c_str()));
        // LibreOffice's text export leaves the footnote out; ours follows its paragraph.
        EXPECT_EQ(ours.removeAll(QStringLiteral("1 Text der Fußnote.")), 1) << name;
        EXPECT_EQ(ours.join(u'\n').toStdString(), theirs.join(u'\n').toStdString()) << name;
    }
}


TEST(RichDocumentRtf, ShapesAndFormulasGiveTheirPicturesAndBoxParagraphsInBothBuilders)
{
    const QByteArray rtf = R"({\rtf1\ansi Vor{\shp{\*\shpinst\shpleft0\shptop0\shpright1500\shpbottom750{\sp{\sn pib}{\sv )"
                           R"({\pict\pngblip\picwgoal150\pichgoal150 00}}}{\shptxt \pard Im Kasten\par}}}nach\par)"
                           R"({\mmath{\*\moMath{\mr x}}{\mmathPict{\*\shppict{\pict\pngblip 00}}}}\par})";
    // the working editor's rich document
    RVStyle style;
    const RichDocument doc = rtfToRichDocument(rtf, style);
    // The box text stands inside the shape, before "nach" in the RTF, but its paragraph comes
    // after the one that holds the shape. The formula gives only its picture; its text "x" must
    // not appear.
    EXPECT_EQ(shape(doc), QStringList({"|T:Vor", "pic", "T:nach", "|T:Im Kasten", "|pic"}));
    // The size comes from the shape's edges, 1500 by 750 twips, and not from the picture's own
    // goal of 150 by 150, which would be 10 by 10 pixels.
    EXPECT_EQ(doc.item(1).picture()->size, QSize(100, 50));
    // the source editor's QTextDocument
    QTextDocument source;
    RtfTextDocumentBuilder::read(rtf, source);
    // QTextDocument puts U+FFFC in its plain text where an inline picture stands, so the order of
    // text, pictures and box paragraph can be checked here as well.
    EXPECT_EQ(source.toPlainText(), QStringLiteral("Vor\uFFFCnach\nIm Kasten\n\uFFFC"));
}

// Lists as they travel from the source editor into the working document: RTF read into the
// source editor's QTextDocument, written again, read into the rich document.
TEST(RichDocumentRtf, ListsFromTheSourceEditorNumberAndLookAsTheDocumentDoes)
{
    // Leaves the outer group open; each case adds its lists and items and then the closing brace.
    const QByteArray head = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset2 Wingdings;}{\f2 OpenSymbol;}})";
    // Level 0 counts in decimals as "1.", level 1 in small letters as "a)". Both lists below use
    // this same definition and differ only in their ids, so numbering must not run on from one
    // into the other merely because they look alike.
    const QByteArray numbered = R"({\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}\li360})"
                                R"({\listlevel\levelnfc4{\leveltext\'02\'01);}{\levelnumbers\'01;}\li720})";
    const QByteArray twoLists = "{\\*\\listtable{\\list" + numbered + "\\listid1}{\\list" + numbered + "\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}";
    // An empty shown leaves out the \listtext group, so the expected label has to come from
    // counting alone. With it, the shown number can also say whether a list starts anew or goes
    // on.
    const auto item = [](int ls, int level, const char* shown, const char* text) {
        // as the writers put it: the number shown first, then the paragraph's list
        const QByteArray number = *shown ? QByteArray("{\\listtext ") + shown + "\\tab}" : QByteArray();
        return "\\pard" + number + "\\ls" + QByteArray::number(ls) + "\\ilvl" + QByteArray::number(level) + " " + text + "\\par ";
    };
    // A list far longer than a screen: 3,000 items with a part each, as Word writes it.
    QByteArray longList = head + twoLists;
    QStringList longLabels;
    // Every pass adds a numbered item and one part below it, 6,000 labels in all. The part is "a)"
    // each time, since the second level begins again under each item.
    for (int n = 1; n <= 3000; ++n) {
        const QByteArray shown = QByteArray::number(n) + ".";
        longList += item(1, 0, shown.constData(), "Punkt") + item(1, 1, "a)", "Teil");
        longLabels << QString::fromLatin1(shown) << QStringLiteral("a)");
    }
    longList += "}";
    const struct {
        const char* what;
        QByteArray rtf;
        QStringList labels;
    } cases[] = {
        {"the second level starts anew under each item of the first",
         head + twoLists + item(1, 0, "", "Erstens") + item(1, 1, "", "a") + item(1, 1, "", "b") + item(1, 0, "", "Zweitens")
             + item(1, 1, "", "a") + "}",
         {"1.", "a)", "b)", "2.", "a)"}},
        {"two lists alike, as Word and LibreOffice write them, each with a definition of its own",
         head + twoLists + item(1, 0, "1.", "eins") + item(1, 0, "2.", "zwei") + "\\pard Text\\par " + item(2, 0, "1.", "neu")
             + item(2, 0, "2.", "neu") + "}",
         {"1.", "2.", "1.", "2."}},
        {"a list begun anew in the same list, and one that goes on, as the numbers shown say",
         head + twoLists + item(1, 0, " 1.", "eins") + item(1, 0, " 2.", "zwei") + "\\pard Text\\par " + item(1, 0, " 1.", "neu")
             + item(1, 0, " 2.", "neu") + "\\pard Text\\par " + item(1, 0, " 3.", "weiter") + item(1, 1, "b)", "b") + "}",
         {"1.", "2.", "1.", "2.", "3.", "b)"}},
        {"a list that starts at a number of its own",
         head + twoLists + item(1, 0, "4.", "vier") + item(1, 0, "5.", "f\\'fcnf") + "}", {"4.", "5."}},
        {"Wingdings' check mark and a ballot box stay what they are",
         head + R"({\*\listtable{\list{\listlevel\levelnfc23{\leveltext\'01\u-3844 ?;}\f1\li360})"
             R"({\listlevel\levelnfc23{\leveltext\'01\u9744 ?;}\f2\li720}\listid2}})"
             R"({\*\listoverridetable{\listoverride\listid2\ls2}})" + item(2, 0, "", "richtig") + item(2, 1, "", "ankreuzen") + "}",
         {QString::fromUtf8("✓"), QString::fromUtf8("☐")}},
        {"a long list counts from its first item to its last", longList, longLabels},
    };
    for (const auto& c : cases) {
        QTextDocument source;
        RtfTextDocumentBuilder::read(c.rtf, source);
        RVStyle style;
        // Reads the RTF written from the QTextDocument, not the case's own, so a list detail lost
        // in either the builder or the writer shows up in the labels.
        const RichDocument document = rtfToRichDocument(RtfTextDocumentWriter::write(source), style);
        QStringList labels;
        for (int i = 0; i < document.itemCount(); ++i)
            if (document.item(i).styleNo == rvsListMarker)
                labels << listMarkerText(document, style, i);
        EXPECT_EQ(labels, c.labels) << c.what;
        // Read again into the same sheet, as a second preparation does: the same styles serve.
        const qsizetype styles = style.listStyles.size();
        rtfToRichDocument(RtfTextDocumentWriter::write(source), style);
        EXPECT_EQ(style.listStyles.size(), styles) << c.what;
    }
}
