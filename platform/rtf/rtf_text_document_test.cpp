/*
 * Tests reading RTF into a QTextDocument and writing it out again. Most tests build RTF in memory,
 * read it with RtfTextDocumentBuilder and compare a digest of the document: a Summary, lines of
 * text, tagged fragments or a nesting depth. Round trips compare the documents before and after
 * RtfTextDocumentWriter rather than the RTF bytes, so the writer may word things differently as
 * long as they read back the same.
 */
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_writer.h"

#include "platform/rtf/ole1_stream.h"
#include "platform/testsupport/test_paths.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compared byte for byte with an object's pictureData, which shows that picture bytes pass through
// reading and writing unchanged.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==");

// One document with a bit of everything: fonts, a colour, a list, a link, a picture, an object and
// tables. The expectations in the tests below count its parts, so a change here has to be carried
// over to them.
QByteArray sampleRtf()
{
    Ole1Stream ole;
    ole.className = "Equation.3";
    // The length is given as 14, eight escaped bytes and the six letters of "native"; the first
    // test checks that size.
    ole.nativeData = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1native", 14);
    // The second cell of the last table row holds a nested table before its text B2. That makes
    // two tables in all, of which only the outer one appears among the top-level blocks.
    return R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}{\colortbl;\red255\green0\blue0;})"
           R"({\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}\li720}\listid5}})"
           R"({\*\listoverridetable{\listoverride\listid5\ls1}})"
           R"(\pard\qc\sb120 Gr\'fc\'dfe {\b fett} {\i\cf1 rot}{\f1 a}\par)"
           R"(\pard\ls1 eins\par\pard\ls1 zwei\par)"
           R"(\pard {\field{\*\fldinst HYPERLINK "http://example.org/"}{\fldrslt Link}}\tab x\line y\par)"
           R"(\pard {\pict\pngblip\picwgoal300\pichgoal300 )" + kPng.toHex() + R"(}\par)"
           R"(\pard an {\object\objemb{\*\objclass Equation.3}\objw600\objh300{\*\objdata )" + ole.serialize().toHex()
        + R"(}{\result{\pict\pngblip\picwgoal600\pichgoal300 )" + kPng.toHex() + R"(}}} object\par)"
           R"(\trowd\cellx2000\cellx4000\pard\intbl A1\cell A2\cell\row)"
           R"(\trowd\cellx2000\cellx4000\pard\intbl B1\cell\pard\intbl\itap2 N\nestcell{\*\nesttableprops\trowd\cellx1000\nestrow}\pard\intbl B2\cell\row)"
           R"(\pard Ende\par})";
}

// What the tests compare of a document. The counts add up over the whole walk, while object and
// href keep the last one met, so they suit documents with one of each.
struct Summary {
    QStringList blocks; // top-level block texts, tables as "[table RxC]"
    int images = 0;
    int objects = 0;
    int tables = 0;
    int listItems = 0;
    EmbeddedObject object;
    QString href;
    bool boldFound = false;
    bool symbolCharset = false;
};

// Walks the blocks and child frames of one frame and adds to the summary. Only the root frame is
// walked with top set, which keeps the text of nested tables out of blocks.
void summarizeFrame(const QTextFrame* frame, Summary& s, bool top)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                ++s.tables;
                if (top)
                    s.blocks << QStringLiteral("[table %1x%2]").arg(table->rows()).arg(table->columns());
                for (int r = 0; r < table->rows(); ++r)
                    for (int c = 0; c < table->columns(); ++c) {
                        QTextTableCell cell = table->cellAt(r, c);
                        // Looks only for frames inside the cell; text, pictures and list items
                        // that stand directly in the cells of this table are not counted. A nested
                        // frame is counted here because the call on it counts just the tables
                        // further in.
                        for (auto ci = cell.begin(); !ci.atEnd(); ++ci)
                            if (QTextFrame* nested = ci.currentFrame())
                                summarizeFrame(nested, s, false), ++s.tables;
                    }
            }
            // A child frame that is no table is passed over.
            continue;
        }
        const QTextBlock block = it.currentBlock();
        // Pictures and objects both stand in the text as the object replacement character, shown
        // as # to keep the expected strings readable.
        if (top)
            s.blocks << block.text().replace(QChar::ObjectReplacementCharacter, u'#');
        if (block.textList())
            ++s.listItems;
        for (auto bi = block.begin(); !bi.atEnd(); ++bi) {
            const QTextCharFormat f = bi.fragment().charFormat();
            if (f.isImageFormat())
                ++s.images;
            if (f.objectType() == kEmbeddedObjectFormatType) {
                ++s.objects;
                s.object = f.property(kEmbeddedObjectProperty).value<EmbeddedObject>();
            }
            if (f.isAnchor())
                s.href = f.anchorHref();
            if (f.fontWeight() == QFont::Bold)
                s.boldFound = true;
            // Charset 2 is what the sample's Symbol font declares with \fcharset2.
            if (f.intProperty(kFontCharsetProperty) == 2)
                s.symbolCharset = true;
        }
    }
}

Summary summarize(const QTextDocument& doc)
{
    Summary s;
    summarizeFrame(doc.rootFrame(), s, true);
    return s;
}

} // namespace

TEST(RtfTextDocument, BuildsBlocksFormatsListsPicturesObjectsAndTables)
{
    QTextDocument doc;
    RtfTextDocumentBuilder::read(sampleRtf(), doc);
    const Summary s = summarize(doc);
    // Runs of different formats join into one block text: "rot" and the Symbol "a" give "rota".
    // \line stays inside its block as U+2028, and \'fc and \'df are read as ü and ß.
    EXPECT_EQ(s.blocks, QStringList({"Grüße fett rota", "eins", "zwei", "Link\tx\u2028y", "#", "an # object",
                                     "[table 2x2]", "Ende"}));
    EXPECT_EQ(doc.firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(s.boldFound);
    EXPECT_TRUE(s.symbolCharset);
    EXPECT_EQ(s.listItems, 2);
    EXPECT_EQ(s.href, QStringLiteral("http://example.org/"));
    // The sample has two \pict groups, but the one in the object's \result belongs to the object
    // and is found in pictureData below.
    EXPECT_EQ(s.images, 1);
    EXPECT_EQ(s.objects, 1);
    EXPECT_EQ(s.object.className, QStringLiteral("Equation.3"));
    EXPECT_EQ(s.object.nativeData.size(), 14);
    EXPECT_EQ(s.object.pictureData, kPng);
    EXPECT_EQ(s.tables, 2);
}

// Reads, writes and reads again, then compares the two documents. The RTF written in between is
// printed when the blocks differ, as it shows which side lost something.
TEST(RtfTextDocument, ReadingWhatWasWrittenGivesTheDocumentBack)
{
    QTextDocument first;
    RtfTextDocumentBuilder::read(sampleRtf(), first);
    const QByteArray written = RtfTextDocumentWriter::write(first);
    QTextDocument second;
    RtfTextDocumentBuilder::read(written, second);
    const Summary a = summarize(first);
    const Summary b = summarize(second);
    EXPECT_EQ(a.blocks, b.blocks) << written.constData();
    EXPECT_EQ(a.images, b.images);
    EXPECT_EQ(a.objects, b.objects);
    EXPECT_EQ(a.tables, b.tables);
    EXPECT_EQ(a.listItems, b.listItems);
    EXPECT_EQ(a.href, b.href);
    // Checked on the second document alone, because the first test already proves these flags for
    // the first reading.
    EXPECT_TRUE(b.boldFound);
    EXPECT_TRUE(b.symbolCharset);
    EXPECT_EQ(b.object.className, a.object.className);
    EXPECT_EQ(b.object.nativeData, a.object.nativeData);
    // The OLE stream has to survive as a whole, beyond the class name and native data taken from
    // it.
    EXPECT_EQ(b.object.oleStream, a.object.oleStream);
    EXPECT_EQ(b.object.pictureData, a.object.pictureData);
    EXPECT_EQ(b.object.sizeTwips, a.object.sizeTwips);
    EXPECT_EQ(first.toPlainText(), second.toPlainText());
}

TEST(RtfTextDocument, EveryParagraphGetsItsOwnFormatWhateverTheOneBeforeHad)
{
    // Runs of equal paragraph formats, changes, a page break, a list, a table between them: each
    // block has exactly the format of its own paragraph.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                           "{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}}}"
                           "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                           "\\pard\\qc eins\\par zwei\\par\\pard\\qr\\sb120 drei\\par vier\\par\\page "
                           "f\\'fcnf\\par\\pard\\qr\\sb120 sechs\\par\\pard\\ls1\\li360 sieben\\par acht\\par"
                           "\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\qr\\sb120 a\\cell\\pard\\intbl b\\cell\\row"
                           "\\pard\\qr\\sb120 neun\\par\\pard\\qc zehn\\par"
                           "\\trowd\\cellx2000\\pard\\intbl\\qc c\\par\\qc d\\cell\\row"
                           "\\pard\\qc zw\\par\\qr\\sb120 elf}";
    QTextDocument doc;
    RtfTextDocumentBuilder::read(rtf, doc);
    struct Expected {
        const char* text;
        Qt::Alignment alignment;
        // In pixels, at 15 twips each: \sb120 gives 120 / 15 = 8.
        double topMargin;
        bool pageBreak; // before or after
        bool listed;
    };
    // In document order, with table cells among the paragraphs. "zwei" and "vier" keep the format
    // before them, as no \pard comes between, while the \pard before "b" drops the \qr\sb120 of
    // "a".
    const Expected expected[] = {
        {"eins", Qt::AlignHCenter, 0, false, false},   {"zwei", Qt::AlignHCenter, 0, false, false},
        {"drei", Qt::AlignRight, 8, false, false},     {"vier", Qt::AlignRight, 8, false, false},
        {"f\u00fcnf", Qt::AlignRight, 8, true, false}, {"sechs", Qt::AlignRight, 8, false, false},
        {"sieben", Qt::AlignLeft, 0, false, true},     {"acht", Qt::AlignLeft, 0, false, true},
        {"a", Qt::AlignRight, 8, false, false},        {"b", Qt::AlignLeft, 0, false, false},
        {"neun", Qt::AlignRight, 8, false, false},     {"zehn", Qt::AlignHCenter, 0, false, false},
        {"c", Qt::AlignHCenter, 0, false, false},
        {"d", Qt::AlignHCenter, 0, false, false},      {"zw", Qt::AlignHCenter, 0, false, false},
        {"elf", Qt::AlignLeft, 0, false, false}, // the last paragraph, without its end
    };
    std::size_t next = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // Empty blocks, such as those QTextDocument keeps around tables, are no paragraphs of the
        // list above.
        if (block.text().isEmpty())
            continue;
        // Stops at a surplus block, as the next line would read past the end of the array.
        ASSERT_LT(next, std::size(expected)) << block.text().toStdString();
        const Expected& e = expected[next++];
        const QTextBlockFormat f = block.blockFormat();
        EXPECT_EQ(block.text(), QString::fromUtf8(e.text));
        EXPECT_EQ(f.alignment() & Qt::AlignHorizontal_Mask, e.alignment) << e.text;
        EXPECT_DOUBLE_EQ(f.topMargin(), e.topMargin) << e.text;
        // Either side counts, because the break may sit on a block as one before it or after it.
        EXPECT_EQ(f.pageBreakPolicy() != QTextFormat::PageBreak_Auto, e.pageBreak) << e.text;
        EXPECT_EQ(block.textList() != nullptr, e.listed) << e.text;
    }
    // Catches paragraphs missing at the end, which the loop alone would not notice.
    EXPECT_EQ(next, std::size(expected));
}

// The object is made by hand and its oleStream is never set, unlike one read from RTF. The writer
// has to build the stream from class name and native data, and the reader has to get both back out
// of it.
TEST(RtfTextDocument, ObjectWithoutStreamIsWrittenAsOle1)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    EmbeddedObject object;
    object.className = QStringLiteral("Paint.Picture");
    object.nativeData = "abc";
    object.pictureFormat = "png";
    object.pictureData = kPng;
    // Has to come back as it is, which checks that the size passes through the RTF with the
    // picture.
    object.pictureSize = QSize(20, 10);
    QTextCharFormat f;
    // An embedded object is one object replacement character whose format carries the object type
    // and the EmbeddedObject itself; summarizeFrame looks for just these.
    f.setObjectType(kEmbeddedObjectFormatType);
    f.setProperty(kEmbeddedObjectProperty, QVariant::fromValue(object));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    QTextDocument back;
    RtfTextDocumentBuilder::read(RtfTextDocumentWriter::write(doc), back);
    const Summary s = summarize(back);
    // An assertion, since without an object the comparisons below would look at a default one.
    ASSERT_EQ(s.objects, 1);
    EXPECT_EQ(s.object.className, object.className);
    EXPECT_EQ(s.object.nativeData, object.nativeData);
    EXPECT_EQ(s.object.pictureData, kPng);
    EXPECT_EQ(s.object.pictureSize, QSize(20, 10));
}

TEST(RtfTextDocument, ReadsRealWorldSamplesCompletely)
{
    PULTIMP_SKIP_WITHOUT_SAMPLES();
    struct Case {
        const char* file;
        int tables;
        int images;
        int objects;
    } cases[] = {
        {"testRTFRegularImages.rtf", 0, 2, 0},
        {"test_embedded_package.rtf", 0, 0, 1},
        {"testRTF_npeFromWMFInTikaServer.rtf", 1, 0, 0}, // its picture is in the footer
        {"testBinControlWord.rtf", 0, 0, 1},    // a \\bin picture as an object's result
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        RtfTextDocumentBuilder::read(testpaths::readAll(testpaths::rtfSample(QString::fromLatin1(c.file))), doc);
        const Summary s = summarize(doc);
        // Lower bounds for tables and pictures, so finding more of them is no failure; the number
        // of objects has to be exact.
        EXPECT_GE(s.tables, c.tables) << c.file;
        EXPECT_GE(s.images, c.images) << c.file;
        EXPECT_EQ(s.objects, c.objects) << c.file;
    }
}

namespace {

// Gives the document as lines of plain text, to be held against a text export: one line for each
// block, table cells row by row. Numbers are put before list items at the top level only.
void renderBlocks(const QTextFrame* frame, QStringList& out)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) {
                for (int r = 0; r < table->rows(); ++r)
                    for (int c = 0; c < table->columns(); ++c) {
                        const QTextTableCell cell = table->cellAt(r, c);
                        // A frame inside the cell has no current block, so tables nested in cells
                        // add no lines.
                        for (auto ci = cell.begin(); !ci.atEnd(); ++ci)
                            if (ci.currentBlock().isValid())
                                out << ci.currentBlock().text();
                    }
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        QString text = block.text();
        text.remove(QChar::ObjectReplacementCharacter);
        // itemText() is the number as Qt shows it, with prefix and suffix. This way the comparison
        // also covers list starts and restarts.
        if (block.textList())
            text.prepend(block.textList()->itemText(block) + u' ');
        out << text;
    }
}

} // namespace

// Compares our text with LibreOffice's for two files. The steps before the comparison even out
// differences that lie in the export and not in the reading.
TEST(RtfTextDocument, PlainTextEqualsLibreOfficesTextExport)
{
    for (const char* name : {"lo_writer", "lo_word"}) {
        const QString base = testpaths::sourceDir() + QStringLiteral("/platform/rtf/testdata/") + QString::fromLatin1(name);
        QTextDocument doc;
        RtfTextDocumentBuilder::read(testpaths::readAll(base + QStringLiteral(".rtf")), doc);
        QStringList ours;
        renderBlocks(doc.rootFrame(), ours);
        while (!ours.isEmpty() && ours.last().isEmpty())
            ours.removeLast(); // QTextDocument keeps a block after a final table
        QString theirs = QString::fromUtf8(testpaths::readAll(base + QStringLiteral(".txt")));
        // The export may begin with a byte order mark and end its lines with CR LF; both are taken
        // out so that splitting at the line feed is enough.
        theirs.remove(QChar(0xFEFF)).remove(u'\r');
        QStringList lines = theirs.split(u'\n');
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QString& line : lines) {
            while (line.startsWith(u' '))
                line.remove(0, 1); // LibreOffice indents list numbers
            // Moves private-use characters down to their byte codes, for example U+F0B7 to U+00B7.
            for (QChar& c : line)
                if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                    c = QChar(static_cast<char16_t>(c.unicode() - 0xF000)); // Symbol fonts keep byte codes
        }
        // No-break spaces count as plain ones in this comparison.
        for (QString& line : ours)
            line.replace(u'\u00A0', u' ');
        // LibreOffice's text export leaves the footnote out; ours follows its paragraph.
        EXPECT_EQ(ours.removeAll(QStringLiteral("1 Text der Fußnote.")), 1) << name;
        // The joined text makes a missing, extra or misplaced line fail, and a failure prints both
        // texts in full.
        EXPECT_EQ(ours.join(u'\n').toStdString(), lines.join(u'\n').toStdString()) << name;
    }
}

// Qt deletes a QTextList that loses its last block. The QPointers in RtfTextDocumentLists turn
// null then, and listFor() makes a new list instead of using the old one.
TEST(RtfTextDocument, ListsThatQtDeletedAreNotUsedAgain)
{
    // Under the sanitizers this input showed a call on a list QTextDocument had destroyed.
    const QByteArray rtf = testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/platform/rtf/testdata/fuzz_list_deleted_by_qt.rtf"));
    // Tells a missing input file from a reader that found no lists.
    ASSERT_FALSE(rtf.isEmpty());
    QTextDocument doc;
    RtfTextDocumentBuilder::read(rtf, doc);
    // Calling count() on the list of each block touches the lists, so one that was already
    // destroyed would show up under the sanitizers.
    int listed = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (QTextList* list = b.textList())
            listed += list->count() > 0 ? 1 : 0;
    EXPECT_GT(listed, 0);
    // Writing goes through the lists once more; the result only has to read back as something.
    QTextDocument back;
    RtfTextDocumentBuilder::read(RtfTextDocumentWriter::write(doc), back);
    EXPECT_FALSE(back.isEmpty());
}

namespace {

// How many tables stand inside one another, at most, among the frames from `it` on.
int tableDepth(QTextFrame::iterator it)
{
    // Looks into each cell and takes the deepest result, plus one for the table itself: a table in
    // a cell of another gives 2, no table gives 0. Cells that are merged are visited more than
    // once, which does not change a maximum.
    int deepest = 0;
    for (; !it.atEnd(); ++it) {
        auto* table = qobject_cast<QTextTable*>(it.currentFrame());
        if (!table)
            continue;
        int inner = 0;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c)
                inner = std::max(inner, tableDepth(table->cellAt(r, c).begin()));
        deepest = std::max(deepest, 1 + inner);
    }
    return deepest;
}

// Tables nested `levels` deep, Word's way: the innermost text first, each level closed in turn.
QByteArray nestedTables(int levels)
{
    // For two levels this gives "tief" at \itap2, ended by \nestcell and \nestrow, then the outer
    // paragraph at \itap1, ended by \cell and \row. Only the innermost level has text.
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int k = levels; k >= 1; --k) {
        rtf += "\\pard\\intbl\\itap" + QByteArray::number(k) + (k == levels ? " tief" : " ");
        // Nested levels carry the row definition inside \nesttableprops, after the cell; the
        // outermost has its \trowd just before \row.
        rtf += k >= 2 ? "\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}" : "\\cell\\trowd\\cellx2000\\row";
    }
    return rtf + "\\pard danach\\par}";
}

} // namespace

TEST(RtfTextDocument, DeepTableNestingIsCutSoTheLayoutStaysQuick)
{
    // Qt lays out each level of nested tables again for every level around it; twenty levels
    // (Word allows more) would keep the source editor busy for minutes.
    QTextDocument doc;
    RtfTextDocumentBuilder::read(nestedTables(20), doc);
    const int depth = tableDepth(doc.rootFrame()->begin());
    // A range instead of the exact limit: nesting has to survive, but not beyond eight levels. The
    // limit can move within it without touching this test.
    EXPECT_GE(depth, 2);
    EXPECT_LE(depth, 8);
    // Cutting levels may not cost text: the innermost paragraph and the one after the table both
    // have to be there.
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("tief")));
    EXPECT_TRUE(doc.toPlainText().contains(QStringLiteral("danach")));
}

TEST(RtfTextDocument, PicturesStayCompressedUntilDrawnAndAreDrawnThen)
{
    // 40 by 30 pixels match the display size given below: 600 / 15 = 40 and 450 / 15 = 30. Both
    // pictures should therefore come out equally large.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // One picture with its display size, one that takes the size of its image.
    const QByteArray rtf = "{\\rtf1\\ansi {\\pict\\pngblip\\picwgoal600\\pichgoal450 " + png.toHex()
        + "}\\par {\\pict\\pngblip " + png.toHex() + "}\\par}";
    QTextDocument doc;
    RtfTextDocumentBuilder::read(rtf, doc);

    // Collects the picture formats in document order, so that index 0 is the picture with a size
    // of its own in the RTF and index 1 the one without.
    QList<QTextImageFormat> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images.append(it.fragment().charFormat().toImageFormat());
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(QSizeF(images[0].width(), images[0].height()), QSizeF(40, 30));
    EXPECT_EQ(QSizeF(images[1].width(), images[1].height()), QSizeF(40, 30));
    // Before drawing, the resource still has to be the PNG bytes. A QImage or QPixmap here would
    // mean that the picture was decoded while reading.
    for (const QTextImageFormat& image : images) {
        const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(image.name()));
        EXPECT_EQ(resource.typeId(), QMetaType::QByteArray);
        EXPECT_EQ(resource.toByteArray(), png);
    }

    doc.setTextWidth(200);
    // Large enough for both pictures, one below the other, 30 pixels high each.
    QImage page(200, 100, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is filled before red ones are counted.
    page.fill(Qt::white);
    QPainter painter(&page);
    doc.drawContents(&painter);
    // Drawing has to be finished before the pixels are read.
    painter.end();
    int redPixels = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            redPixels += QColor(page.pixel(x, y)) == QColor(Qt::red);
    // Two pictures have 2 * 40 * 30 = 2400 pixels; nine tenths of them, 2160, have to be red,
    // which leaves room for blurred edges.
    EXPECT_GE(redPixels, 2 * 40 * 30 * 9 / 10);
}

namespace {

// Each block as "|"-joined fragments; a fragment is its text with tags for what its format
// adds: *bold*, [anchor href], #image, @object.
QStringList fragments(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QStringList parts;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString text = it.fragment().text();
            // Pictures and objects get their sign in place of the replacement character they
            // share, so that the two can be told apart.
            if (f.isImageFormat())
                text = QStringLiteral("#");
            else if (f.objectType() == kEmbeddedObjectFormatType)
                text = QStringLiteral("@");
            if (f.fontWeight() == QFont::Bold)
                text = u'*' + text + u'*';
            // Comes after the bold marks, so a bold link reads "[href *text*]".
            if (f.isAnchor())
                text = u'[' + f.anchorHref() + u' ' + text + u']';
            parts << text;
        }
        blocks << parts.join(u'|');
    }
    return blocks;
}

} // namespace

// Checks where one fragment ends and the next begins, not only the text. A boundary may appear
// only where the format changes: "a\b0 b" stays one fragment, while the bold group in "a{\b
// b\tab}c" gives three, with the tab inside the bold one.
TEST(RtfTextDocument, TextRunsKeepTheirFormatsAndBoundaries)
{
    const QByteArray png = "{\\pict\\pngblip\\picwgoal300\\pichgoal300 " + kPng.toHex() + "}";
    // Its picture has no display size, and the data are a single byte; the cases need only the
    // object's place among the text.
    const QByteArray object = "{\\object\\objemb{\\*\\objclass Equation.3}\\objw600\\objh300{\\*\\objdata 00}"
                              "{\\result{\\pict\\pngblip " + kPng.toHex() + "}}}";
    struct Case {
        QByteArray body;
        QStringList blocks;
    } cases[] = {
        // The reader's runs of one format, split by control words, tabs and line breaks.
        {"a\\b0 b\\tab c\\line d\\par", {"ab\tc\u2028d"}},
        {"a{\\b b\\tab}c\\par", {"a|*b\t*|c"}},
        {"x{\\field{\\*\\fldinst HYPERLINK \"http://e/\"}{\\fldrslt y\\tab z}}w\\par", {"x|[http://e/ y\tz]|w"}},
        {"a" + png + "b" + object + "c\\par", {"a|#|b|@|c"}},
        {"a\\tab\\par b\\par\\pard c", {"a\t", "b", "c"}},
        {"\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\tab\\cell b\\cell\\row\\pard c\\par", {"", "a\t", "b", "c"}},
        // Characters QTextCursor would take as separators become U+FFFD wherever they fall in a
        // run; other characters above U+2000 stay.
        {"\\u8233?bcd\\u65532?\\u8364?\\u8222?\\u64976?e\\u64977?\\tab\\u8233?\\par",
         {"\ufffdbcd\ufffd\u20ac\u201e\ufffde\ufffd\t\ufffd"}},
        // CR and LF of two runs are two paragraph ends, as QTextCursor makes of them alone.
        {"a\\'0d{\\listtext 1.}\\'0ab\\par", {"a", "", "1.b"}},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        // The common head gives all cases the same default font, so that fragments differ only by
        // what the body sets.
        RtfTextDocumentBuilder::read("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + c.body + "}", doc);
        EXPECT_EQ(fragments(doc).join(u'\n').toStdString(), c.blocks.join(u'\n').toStdString()) << c.body.constData();
    }
}

// The level texts of a list table: a prefix ending in a tab or line break once gave the
// suffix a stray space (the escaping's word delimiter leaked), which cut the suffix off.
TEST(RtfTextDocument, ListNumberTextsReadBackWhateverTheirPrefixEndsIn)
{
    // The text before and after the number of a level, as QTextListFormat has them.
    struct Case {
        QString prefix;
        QString suffix;
    };
    const Case cases[] = {
        {QString(), QStringLiteral(".")},
        {QStringLiteral("\t"), QStringLiteral(".")},
        {QStringLiteral("(\n"), QStringLiteral(")")},
        {QStringLiteral("Nr. "), QStringLiteral(":")},
    };
    QTextDocument document;
    QTextCursor cursor(&document);
    for (const Case& c : cases) {
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDecimal);
        format.setNumberPrefix(c.prefix);
        format.setNumberSuffix(c.suffix);
        // insertList() starts a new block in a list of its own, and the plain block format further
        // down leads out of it again. Each case thus stays a separate list with its own format.
        cursor.insertList(format);
        cursor.insertText(QStringLiteral("item"));
        cursor.insertBlock(QTextBlockFormat());
    }
    QTextDocument again;
    RtfTextDocumentBuilder::read(RtfTextDocumentWriter::write(document), again);
    std::size_t n = 0;
    for (QTextBlock block = again.begin(); block.isValid(); block = block.next()) {
        // The blocks between the lists are empty and belong to none.
        if (!block.textList())
            continue;
        // Guards the index into cases should more list items come back than were written.
        ASSERT_LT(n, std::size(cases));
        EXPECT_EQ(block.textList()->format().numberPrefix(), cases[n].prefix) << n;
        EXPECT_EQ(block.textList()->format().numberSuffix(), cases[n].suffix) << n;
        ++n;
    }
    // Without this the test would pass if lists got lost on the way.
    EXPECT_EQ(n, std::size(cases));
}

TEST(RtfTextDocument, EmptyLastCellsKeepTheirParagraphFormat)
{
    // Rows are made ahead and the surplus removed at the table's end; an empty paragraph just
    // before the surplus must keep its own format, whatever the number of rows.
    const QByteArray row = "\\trowd\\cellx1000\\cellx2000\\pard\\intbl x\\cell y\\cell\\row ";
    // Both cells are empty and centred, while the rows before are left-aligned. A format taken
    // over from a neighbouring row would be seen at once.
    const QByteArray emptyCentred = "\\trowd\\cellx1000\\cellx2000\\pard\\intbl\\qc\\cell\\cell\\row ";
    for (const int rows : {1, 2, 3, 4, 5, 9}) {
        QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
        // Starts at 1 because the centred row is the last of the count: with rows = 1 it stands
        // alone.
        for (int r = 1; r < rows; ++r)
            rtf += row;
        rtf += emptyCentred + "\\pard b\\par}";
        QTextDocument doc;
        RtfTextDocumentBuilder::read(rtf, doc);
        // value(0) gives null when the document has no frame, which the assertion below reports
        // instead of a crash.
        const auto* table = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
        ASSERT_TRUE(table) << rows;
        ASSERT_EQ(table->rows(), rows);
        for (int c = 0; c < 2; ++c) {
            // An empty cell has no fragments to look at, so its block is found by the position at
            // which the cell begins.
            const QTextBlock block = doc.findBlock(table->cellAt(rows - 1, c).firstPosition());
            EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter)
                << rows << " rows, cell " << c;
        }
    }
}

// A font name beyond ASCII in a font of a double-byte code page: written as bytes of the
// Windows page, its last character was read back as a lead byte waiting for the next byte,
// which took the next font's first letter or the first character of the text.
TEST(RtfTextDocument, FontNamesOfDoubleBytePagesLeaveTheNamesAndTheTextAfterThemAlone)
{
    // Charsets 128, 134 and 136 belong to double-byte code pages, and é ends two of the names. In
    // the first document further fonts follow such a name; in the second it is the last of the
    // table, so the text itself comes next.
    const QByteArray cases[] = {
        R"({\rtf1{\fonttbl{\f0\fcharset128 X\u233 ?;}{\f1\fcharset128 Mincho;}{\f2\fcharset134 \u228 ?b\u233 ?;}{\f3 Arial;}{\f4\fcharset136 Ming;}})"
        R"(\f0 a\f1 b\f2 c\f3 d\f4 e\par})",
        R"({\rtf1{\fonttbl{\f0\fcharset128 Mincho;}{\f1\fcharset128 X\u233 ?;}}\f0 a\f1 b\par\f0 c\par})",
    };
    for (const QByteArray& rtf : cases) {
        // The first reading is the measure for the second, so the test does not depend on how a
        // name is shown, only on its staying the same.
        QTextDocument first;
        RtfTextDocumentBuilder::read(rtf, first);
        const QByteArray written = RtfTextDocumentWriter::write(first);
        QTextDocument second;
        RtfTextDocumentBuilder::read(written, second);
        EXPECT_EQ(second.toPlainText(), first.toPlainText()) << written.constData();
        // The first font family of each fragment, in document order. Comparing the lists finds a
        // damaged name as well as fragments that were split or joined.
        QStringList fontsBefore;
        QStringList fontsAfter;
        for (QTextBlock b = first.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                fontsBefore << it.fragment().charFormat().fontFamilies().toStringList().value(0);
        for (QTextBlock b = second.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                fontsAfter << it.fragment().charFormat().fontFamilies().toStringList().value(0);
        EXPECT_EQ(fontsAfter, fontsBefore) << written.constData();
    }
}
