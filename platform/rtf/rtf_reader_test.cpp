/*
 * Feeds small RTF texts and sample documents to RtfReader and checks the calls it makes on an
 * RtfBuilder. A recording builder turns those calls into one ordered event list, a plain-text
 * rendering and copies of the formats, pictures, objects, lists and rows passed along. readRtf
 * runs one document through a fresh reader and hands back that record. Tests about content compare
 * the plain text, while tests about order and nesting compare the event list after merged has
 * joined split text runs. Tests that depend on sample documents start with the skip macro.
 */
#include "platform/rtf/rtf_reader.h"

#include "platform/rtf/ole1_stream.h"
#include "platform/testsupport/test_paths.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Writes every event as a short line, so a test can state what a document holds.
class RecordingBuilder : public RtfBuilder {
public:
    QStringList events;
    QString plain; // paragraphs separated by \n, tabs as \t, cells by |
    // Grows by one entry per text call, not per tab, line break or paragraph. An index into it
    // therefore counts raw text events before merged joins them.
    std::vector<RtfCharFormat> formats;
    // Filled at the end of a paragraph, so paras[0] belongs to the first paragraph that ended,
    // whichever cell, box or body it was in.
    std::vector<RtfParaFormat> paras;
    std::vector<RtfPicture> pictures;
    std::vector<EmbeddedObject> objects;
    std::vector<RtfList> lists;
    // Filled when a row ends, so the rows of a nested table come before the outer row that holds
    // them.
    std::vector<RtfRowFormat> rows;

    void text(QStringView t, const RtfCharFormat& f) override
    {
        events << QStringLiteral("text:") + t.toString();
        plain += t;
        formats.push_back(f);
    }
    void tab(const RtfCharFormat&) override { events << QStringLiteral("tab"); plain += u'\t'; }
    // A vertical tab keeps a line break within a paragraph apart from the \n that ends one.
    void lineBreak(const RtfCharFormat&) override { events << QStringLiteral("line"); plain += u'\v'; }
    void paragraphEnd(const RtfParaFormat& f, bool pageBreak) override
    {
        // The page break is part of the paragraph's end, not an event of its own, so a test can
        // tell \page from \par by this line alone.
        events << (pageBreak ? QStringLiteral("par+page") : QStringLiteral("par"));
        plain += u'\n';
        paras.push_back(f);
    }
    void picture(const RtfPicture& p, const RtfCharFormat&) override
    {
        events << QStringLiteral("picture:") + QString::fromLatin1(p.format);
        pictures.push_back(p);
    }
    void object(const EmbeddedObject& o, const RtfCharFormat&) override
    {
        events << QStringLiteral("object:") + o.className;
        objects.push_back(o);
    }
    void hyperlinkStart(const QString& target) override { events << QStringLiteral("link:") + target; }
    void hyperlinkEnd() override { events << QStringLiteral("/link"); }
    void listDefined(int index, const RtfList& list) override
    {
        events << QStringLiteral("list:%1").arg(index);
        lists.push_back(list);
    }
    // Numbering text goes to the events but not to plain, so expected plain texts of lists hold
    // just the paragraphs themselves.
    void listText(const QString& t, const RtfCharFormat&) override { events << QStringLiteral("listtext:") + t; }
    void tableStart() override { events << QStringLiteral("table"); }
    void rowStart() override { events << QStringLiteral("row"); }
    void cellStart() override { events << QStringLiteral("cell"); }
    // The bar follows the cell's closing paragraph, so a cell holding "a" reads "a\n|" in plain.
    void cellEnd() override { events << QStringLiteral("/cell"); plain += u'|'; }
    void rowEnd(const RtfRowFormat& f) override { events << QStringLiteral("/row"); rows.push_back(f); }
    void tableEnd() override { events << QStringLiteral("/table"); }
};

// Reads a whole document with a new reader, so no fonts, styles or lists carry over between cases.
// The builder is declared before the reader that is given it and therefore outlives it.
RecordingBuilder readRtf(const QByteArray& rtf)
{
    RecordingBuilder builder;
    RtfReader reader(builder);
    reader.read(rtf);
    return builder;
}

// Joins consecutive text events, which the reader may split where formats change.
QStringList merged(const QStringList& events)
{
    QStringList out;
    for (const QString& e : events) {
        // The prefix "text:" has five characters, which mid(5) drops from the later event:
        // "text:s" and "text:7" become "text:s7". A tab, line break or any other event in between
        // keeps the texts apart.
        if (e.startsWith(u"text:") && !out.isEmpty() && out.last().startsWith(u"text:"))
            out.last() += e.mid(5);
        else
            out << e;
    }
    return out;
}

} // namespace

TEST(RtfReader, DecodesTextInCodePagesUnicodeAndSpecialCharacters)
{
    struct Case {
        const char* rtf;
        QString text;
    } cases[] = {
        {R"({\rtf1\ansi Gr\'fc\'dfe\par})", QStringLiteral("Grüße\n")},
        {R"({\rtf1\ansi\ansicpg1250 za\'bf\'f3\'b3\'e6\par})", QStringLiteral("zażółć\n")},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset204 Arial;}}\f0 \'cf\'f0\'e8\par})", QStringLiteral("При\n")},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 MS Gothic;}}\f0 \'94\'4e\par})", QStringLiteral("年\n")},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset2 Symbol;}}\f0 a\'b7\par})", QStringLiteral("a\u00B7\n")},
        {R"({\rtf1\ansi\uc1 \u8364?x\uc2\u8364\'80\'80y\par})", QStringLiteral("€x€y\n")},
        {R"({\rtf1\ansi \u-3913?\par})", QStringLiteral("\uF0B7\n")},
        {R"({\rtf1\ansi a\emdash b\endash c\bullet\lquote\rquote\ldblquote\rdblquote\~\_\-\{\}\\\par})",
         QStringLiteral("a—b–c•‘’“”\u00A0\u2011\u00AD{}\\\n")},
        {R"({\rtf1\ansi a\tab b\line c\par d})", QStringLiteral("a\tb\vc\nd\n")},
        {R"({\rtf1\ansi\ansicpg99999 \'e4\par})", QStringLiteral("ä\n")},
        {"no rtf at all", QStringLiteral("no rtf at all\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readRtf(c.rtf).plain, c.text) << c.rtf;
}

// A double-byte page takes a lead byte (\'95, \'b7, \'e4: Windows letters in the bytes of list
// texts, class names and the like) as the first half of a character. Such a byte left over at
// the end of a destination or font entry must not take the first byte of what follows.
TEST(RtfReader, LeadBytesOfDoubleBytePagesStayInTheirDestination)
{
    struct Case {
        const char* rtf;
        QString text;
        // Left empty, this skips the font check below. The cases that set it have a stray lead
        // byte at the end of one font entry and select the next entry, whose name must arrive with
        // its first letter.
        QString font = {}; // of the first text, where it matters
    } cases[] = {
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0{\listtext 1.\'95}abc\par})", QStringLiteral("abc\n")},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset134 SimSun;}}\f0{\pntext \'b7}abc\par})", QStringLiteral("abc\n")},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset136 MingLiU;}}\f0{\object{\*\objclass Gr\'e4}abc}\par})",
         QStringLiteral("abc\n")},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0{\object{\*\objclass X\'95}}abc\par})",
         QStringLiteral("abc\n")},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset128 MS Mincho;}})"
         R"({\*\listtable{\list{\listlevel\levelnfc23{\leveltext\'01\'95}}\listid1}}\f0 abc\par})",
         QStringLiteral("abc\n")},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0{\field{\*\fldinst PAGE \'95}{\fldrslt abc}}\par})",
         QStringLiteral("abc\n")},
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0{\shp{\*\shpinst{\sp{\sn wzName}{\sv \'95}}}}abc\par})",
         QStringLiteral("abc\n")},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 A\'95;}}\f0 abc\par})", QStringLiteral("abc\n")},
        {R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 A\'95;}{\f1\fcharset128 Mincho;}}\f1 abc\par})", QStringLiteral("abc\n"),
         QStringLiteral("Mincho")},
        {R"({\rtf1\ansi{\fonttbl\f0\fcharset128 A\'95;\f1\fcharset128 Mincho;}\f1 abc\par})", QStringLiteral("abc\n"),
         QStringLiteral("Mincho")},
        // a lead and its trail byte in one destination stay one character
        {R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset128 MS Mincho;}}\f0{\listtext \'94\'4e}\'94\'4e\par})",
         QStringLiteral("\u5E74\n")},
    };
    for (const Case& c : cases) {
        const RecordingBuilder b = readRtf(c.rtf);
        EXPECT_EQ(b.plain, c.text) << c.rtf;
        if (!c.font.isEmpty()) {
            // front() on an empty vector is undefined, so a document that gave no text must stop
            // the test here.
            ASSERT_FALSE(b.formats.empty()) << c.rtf;
            EXPECT_EQ(b.formats.front().fontName, c.font) << c.rtf;
        }
    }
}

TEST(RtfReader, RunningTextKeepsEveryLetterWhereverEscapesAndLineEndsFall)
{
    // Running text is taken many bytes a step: escapes, line ends, raw bytes beyond ASCII and
    // control symbols at every offset of a step must give the same letters.
    for (int offset = 0; offset < 40; ++offset) {
        // Shifts what follows by 0 to 39 bytes, so that the special bytes land at differing places
        // of whatever block size the reader uses.
        const QByteArray lead(offset, 'a');
        // The line end between \'fc and \'dfe is no text. The raw byte 0xE4 reads as ä and the raw
        // tab as a tab. \'4 and 0x join to \'40, which is @, followed by a plain x. Near the end
        // come a hex escape with one digit, \'e before a backslash, and one with none, \'zz.
        QByteArray rtf = "{\\rtf1\\ansi " + lead + "Gr\\'fc\r\n\\'dfe " + lead + "\xe4\t\\'4" + "0x\\{" + lead
            + "\\'e\\b b\\b0\\'zz\\par}";
        const QString l = QString::fromLatin1(lead);
        const QString expected = l + QStringLiteral("Grüße ") + l + QStringLiteral("ä\t@x{") + l + QStringLiteral("\u000Eb")
            + QChar(u'\0') + QStringLiteral("zz\n");
        EXPECT_EQ(readRtf(rtf).plain, expected) << offset;
    }
}

TEST(RtfReader, UnicodeSkipCountsHexBytesAndEndsAtGroupEnd)
{
    PULTIMP_SKIP_WITHOUT_SAMPLES();
    const QByteArray sample = testpaths::readAll(testpaths::rtfSample("testRTFUnicodeUCNControlWordCharacterDoubling.rtf"));
    // An unreadable or empty sample fails here with a clear cause instead of as a text mismatch
    // further down.
    ASSERT_FALSE(sample.isEmpty());
    EXPECT_EQ(readRtf(sample).plain.trimmed(), QStringLiteral("0 \u5E74 abc \u5FF5"));
    EXPECT_EQ(readRtf(R"({\rtf1 {\uc3\u8364 a}bc\par})").plain, QStringLiteral("€bc\n"));
}

TEST(RtfReader, ResolvesCharacterPropertiesAndStyles)
{
    // Colour 0 is the empty entry before the first semicolon, which makes \cf1 red and \cf2 blue.
    // The title names its style by \s1 alone, so its bold, size and centring have to come from the
    // stylesheet entry. The character style \cs2 likewise brings italic and blue to the letter e.
    const QByteArray rtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}{\f1\froman Times New Roman;}})"
                           R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
                           R"({\stylesheet{\s0 Normal;}{\s1\qc\b\fs40 Heading;}{\*\cs2\i\cf2 Emph;}})"
                           R"(\pard\plain\s1 Title\par)"
                           R"(\pard\plain plain {\b\i\ul\strike\f1\fs32\cf1\highlight2 x}{\cs2 e}{\super s}{\up6 u}{\v h}{\scaps c}{\uldb d}{\expndtw20\charscalex80 w}\par})";
    // Entries of formats follow the runs in the source: 0 is "Title", 1 is "plain ", 2 is x, then
    // e, s, u, h, c, d and w up to 9. The checks below rest on the reader giving each of these
    // runs in a single text call.
    RecordingBuilder b = readRtf(rtf);
    ASSERT_EQ(b.paras.size(), 2u);
    EXPECT_EQ(b.paras[0].alignment, RtfAlignment::Center);
    EXPECT_EQ(b.paras[0].styleName, QStringLiteral("Heading"));
    EXPECT_TRUE(b.formats[0].bold);
    // The size is kept in the half-points that \fs uses, so 40 means 20 points.
    EXPECT_EQ(b.formats[0].fontSize, 40);
    // Neither the paragraph nor its style names a font, so this one comes from \deff0.
    EXPECT_EQ(b.formats[0].fontName, QStringLiteral("Arial"));
    // \pard drops the centring that the heading style had set for the paragraph before.
    EXPECT_EQ(b.paras[1].alignment, RtfAlignment::Left);
    const RtfCharFormat& x = b.formats[2];
    EXPECT_TRUE(x.bold && x.italic && x.strike);
    EXPECT_EQ(x.underline, RtfUnderline::Single);
    EXPECT_EQ(x.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(x.fontSize, 32);
    EXPECT_EQ(x.color, QColor(255, 0, 0));
    EXPECT_EQ(x.highlight, QColor(0, 0, 255));
    EXPECT_TRUE(b.formats[3].italic);
    EXPECT_EQ(b.formats[3].color, QColor(0, 0, 255));
    EXPECT_EQ(b.formats[4].script, RtfScript::Superscript);
    EXPECT_EQ(b.formats[5].verticalOffset, 6);
    EXPECT_TRUE(b.formats[6].hidden);
    EXPECT_TRUE(b.formats[7].smallCaps);
    EXPECT_EQ(b.formats[8].underline, RtfUnderline::Double);
    EXPECT_EQ(b.formats[9].spacing, 20);
    EXPECT_EQ(b.formats[9].scale, 80);
}

TEST(RtfReader, ReadsParagraphPropertiesAndBreaks)
{
    const QByteArray rtf = R"({\rtf1\pard\qj\li720\ri360\fi-360\sb120\sa240\sl360\slmult1\keep\keepn)"
                           R"(\brdrb\brdrs\brdrw30 a\par\pard b\page c\sect d\par})";
    RecordingBuilder b = readRtf(rtf);
    // Both \page and \sect end the paragraph they stand in, though just \page marks it as a page
    // break. The last letter, d, is closed by its own \par, so no empty paragraph follows.
    EXPECT_EQ(merged(b.events), QStringList({"text:a", "par", "text:b", "par+page", "text:c", "par", "text:d", "par"}));
    const RtfParaFormat& p = b.paras[0];
    EXPECT_EQ(p.alignment, RtfAlignment::Justify);
    EXPECT_EQ(p.leftIndent, 720);
    EXPECT_EQ(p.rightIndent, 360);
    EXPECT_EQ(p.firstIndent, -360);
    EXPECT_EQ(p.spaceBefore, 120);
    EXPECT_EQ(p.spaceAfter, 240);
    // With \slmult1 the value counts in 240ths of a line, so 360 stands for one and a half lines.
    // The number is passed on unconverted together with the flag.
    EXPECT_EQ(p.lineSpacing, 360);
    EXPECT_TRUE(p.lineSpacingMultiple && p.keepTogether && p.keepWithNext);
    EXPECT_EQ(p.borderBottom.style, 1);
    EXPECT_EQ(p.borderBottom.width, 30);
    // The indent of 720 must not leak into the paragraph after the second \pard.
    EXPECT_EQ(b.paras[1].leftIndent, 0);
}

TEST(RtfReader, SkipsDestinationsThatAreNotBody)
{
    const QByteArray rtf = R"({\rtf1{\info{\title T}{\author A}}{\header H}{\footer F})"
                           R"({\*\unknowndest U}{\*\bkmkstart b}xy{\annotation a}{\unknownword z}\par})";
    EXPECT_EQ(readRtf(rtf).plain, QStringLiteral("xyz\n"));
}

TEST(RtfReader, GivesHyperlinksTheirTargetAndOtherFieldsTheirResult)
{
    // The doubled backslashes in the raw strings are RTF escapes, so the field code reads \l
    // "mark". This switch names a place in the same document and comes out as the target #mark.
    const QByteArray rtf = R"({\rtf1 a{\field{\*\fldinst{HYPERLINK "http://example.org/x"}}{\fldrslt{\ul link}}}b)"
                           R"({\field{\*\fldinst HYPERLINK \\l "mark"}{\fldrslt m}})"
                           R"({\field{\*\fldinst SYMBOL 183 \\f "Symbol"}{\fldrslt s}}{\field{\*\fldinst PAGE}{\fldrslt 7}}\par})";
    RecordingBuilder b = readRtf(rtf);
    // Fields other than hyperlinks leave no event of their own. The results s and 7 are ordinary
    // text and merge into one run, even though one is the result of a SYMBOL field and the other
    // of PAGE.
    EXPECT_EQ(merged(b.events), QStringList({"text:a", "link:http://example.org/x", "text:link", "/link", "text:b",
                                             "link:#mark", "text:m", "/link", "text:s7", "par"}));
}

TEST(RtfReader, ReadsPicturesInHexAndBinary)
{
    // The first picture has a space amid its hex digits, which must not end the data. The
    // \nonshppict group repeats the picture before it in another format and has to be skipped, so
    // three pictures are expected in all.
    QByteArray rtf = R"({\rtf1{\pict\pngblip\picw10\pich20\picwgoal300\pichgoal600 89504e47 0d0a}x)"
                     R"({\*\shppict{\pict\jpegblip\picscalex50\picscaley50\picwgoal1500\pichgoal1500 ffd8}}{\nonshppict{\pict\wmetafile8 0102}})"
                     R"({\pict\wmetafile8\picw2540\pich1270\bin3 )";
    // Raw data after \bin3, with a closing brace as its middle byte. The reader has to count off
    // three bytes here: taking the brace as the end of the group would cut the picture short and
    // unbalance the document.
    rtf += QByteArray("\x01}\x02", 3);
    rtf += R"(}\par})";
    RecordingBuilder b = readRtf(rtf);
    EXPECT_EQ(merged(b.events), QStringList({"picture:png", "text:x", "picture:jpeg", "picture:wmf", "par"}));
    EXPECT_EQ(b.pictures[0].data, QByteArray("\x89PNG\r\n"));
    // At 96 pixels per inch a pixel is 1440 / 96 = 15 twips, so goals of 300 and 600 twips give 20
    // by 40 pixels. These win over the 10 by 20 pixels of \picw and \pich.
    EXPECT_EQ(b.pictures[0].displaySize(), QSize(20, 40));
    // 1500 twips at 50 percent are 750 twips, or 50 pixels.
    EXPECT_EQ(b.pictures[1].displaySize(), QSize(50, 50));
    EXPECT_EQ(b.pictures[2].data, QByteArray("\x01}\x02", 3));
    // Without goal sizes the metafile's own extent counts, in hundredths of a millimetre: 2540 is
    // one inch, or 96 pixels, and 1270 is half of that.
    EXPECT_EQ(b.pictures[2].displaySize(), QSize(96, 48));
}

TEST(RtfReader, CroppedBitmapsAreCutAsTheDocumentShowsThem)
{
    // 40 x 20 pixels shown at 600 x 300 twips: red on the left half, blue on the right.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Takes png by reference, so it must not be called before the image is saved. The space before
    // the hex digits ends the last control word. Without it the first digits would be read as part
    // of that word's number.
    const auto rtf = [&](const char* words, const char* blip = "\\pngblip") {
        return "{\\rtf1{\\pict" + QByteArray(blip) + "\\picw40\\pich20\\picwgoal600\\pichgoal300" + words + " " + png.toHex()
            + "}\\par}";
    };
    // pixels is the size of the decoded image data, shown the size the document gives it. first is
    // the colour of the top left pixel and tells which side was cut. With 15 twips a pixel,
    // \piccropl300 removes 20 columns and the image starts in blue. Cutting 150 left and right and
    // 75 above and below leaves 20 by 10 pixels, starting in red at column 10, and 200 percent
    // shows them at 40 by 20.
    const struct {
        const char* what;
        QByteArray rtf;
        QSize pixels;
        QSize shown;
        QRgb first;
    } cases[] = {
        {"the left half cut away, as Word writes it", rtf("\\piccropl300"), QSize(20, 20), QSize(20, 20), qRgb(0, 0, 255)},
        {"a quarter off each side, scaled to 200 percent",
         rtf("\\piccropl150\\piccropr150\\piccropt75\\piccropb75\\picscalex200\\picscaley200"), QSize(20, 10), QSize(40, 20),
         qRgb(255, 0, 0)},
        {"no cut", rtf(""), QSize(40, 20), QSize(40, 20), qRgb(255, 0, 0)},
        {"a cut outward is a margin, not a cut", rtf("\\piccropl-300"), QSize(40, 20), QSize(40, 20), qRgb(255, 0, 0)},
        {"a metafile stays whole", rtf("\\piccropl300", "\\wmetafile8"), QSize(40, 20), QSize(40, 20), qRgb(255, 0, 0)},
    };
    for (const auto& c : cases) {
        const RecordingBuilder b = readRtf(c.rtf);
        ASSERT_EQ(b.pictures.size(), 1u) << c.what;
        EXPECT_EQ(b.pictures[0].displaySize(), c.shown) << c.what;
        // The metafile case carries PNG bytes as well, so the same decoding shows that its data
        // came through uncut.
        const QImage read = QImage::fromData(b.pictures[0].data);
        EXPECT_EQ(read.size(), c.pixels) << c.what;
        // A null image has no pixel to ask for; the size check above has already reported the
        // failure.
        if (!read.isNull()) {
            EXPECT_EQ(read.pixel(0, 0), c.first) << c.what;
        }
    }
}

TEST(RtfReader, LongHexDataDecodesWhateverItsLinesAndCase)
{
    // Long runs are decoded many digits a step: every byte value, both cases, lines of odd
    // lengths (a byte split across a line end), stray spaces and a non-digit must come out
    // as a digit-by-digit reading gives them.
    QByteArray bytes;
    // i * 131 alone would repeat after 256 bytes. Adding i / 7 breaks that repetition, so a block
    // that is lost, doubled or moved shows up in the comparison.
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 131 + i / 7) & 0xFF);
    const QByteArray hex = bytes.toHex();
    // At 37 digits a line, bytes are split across line ends; at 1 digit a line, each byte is. The
    // lengths 128 and 16 give long and short runs of whole bytes.
    for (const int line : {128, 37, 16, 1}) {
        QByteArray rtf = "{\\rtf1{\\pict\\pngblip ";
        for (qsizetype i = 0; i < hex.size(); i += line) {
            QByteArray part = hex.mid(i, line);
            // Changes to upper case on one line in three and, below, to a space with a CRLF on one
            // line in five. The two patterns drift against each other, so they occur both together
            // and apart.
            if ((i / line) % 3 == 1)
                part = part.toUpper();
            rtf += part + ((i / line) % 5 == 2 ? " \r\n" : "\n");
        }
        // The two z are no hex digits and must add nothing. The second picture mixes cases within
        // its bytes and has seven digits, the last of which has no partner and is dropped, leaving
        // three bytes.
        rtf += "zz}{\\pict\\pngblip 0A1b2C3}}";
        RecordingBuilder b = readRtf(rtf);
        ASSERT_EQ(b.pictures.size(), 2u) << line;
        EXPECT_EQ(b.pictures[0].data, bytes) << line;
        EXPECT_EQ(b.pictures[1].data, QByteArray("\x0a\x1b\x2c", 3)) << line;
    }
}

TEST(RtfReader, DecodesObjectsWithTheirOle1StreamAndResultPicture)
{
    Ole1Stream ole;
    ole.className = "Equation.3";
    // The length is given outright: eight raw bytes and the four letters of "rest".
    ole.nativeData = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", 12);
    const QByteArray rtf = R"({\rtf1 a{\object\objemb\objw1200\objh600{\*\objclass Equation.3}{\*\objdata )"
        + ole.serialize().toHex() + R"(}{\result{\pict\wmetafile8\picwgoal1200\pichgoal600 0102}text}}b\par})";
    RecordingBuilder b = readRtf(rtf);
    // The picture and the word "text" inside \result leave no events of their own. The picture
    // travels within the object, and the text is dropped because the object itself stands for it.
    EXPECT_EQ(merged(b.events), QStringList({"text:a", "object:Equation.3", "text:b", "par"}));
    ASSERT_EQ(b.objects.size(), 1u);
    const EmbeddedObject& o = b.objects[0];
    EXPECT_EQ(o.nativeData, ole.nativeData);
    // oleStream is the decoded \objdata as a whole, while nativeData above is the part cut out of
    // it.
    EXPECT_EQ(o.oleStream, ole.serialize());
    EXPECT_EQ(o.sizeTwips, QSize(1200, 600));
    EXPECT_EQ(o.pictureFormat, QByteArray("wmf"));
    EXPECT_EQ(o.pictureData, QByteArray("\x01\x02"));
    // The picture's size is in pixels, 1200 / 15 = 80 by 600 / 15 = 40, whereas the object's own
    // size above stays in twips.
    EXPECT_EQ(o.pictureSize, QSize(80, 40));
}

TEST(RtfReader, EmbeddedPackageSampleGivesOneObject)
{
    PULTIMP_SKIP_WITHOUT_SAMPLES();
    RecordingBuilder b = readRtf(testpaths::readAll(testpaths::rtfSample("test_embedded_package.rtf")));
    ASSERT_EQ(b.objects.size(), 1u);
    EXPECT_EQ(b.objects[0].className, QStringLiteral("Package"));
    EXPECT_FALSE(b.objects[0].nativeData.isEmpty());
    EXPECT_FALSE(b.objects[0].pictureData.isEmpty());
}

TEST(RtfReader, ReadsListTablesAndOldParagraphNumbering)
{
    // In \leveltext the first byte is the length of the text. A byte within it that is smaller
    // than the level count stands for the number of that level, so \'02\'00. means two characters,
    // the number of level 0 and a dot. Paragraphs refer to the list by \ls1, which the override
    // table leads to list id 77.
    const QByteArray rtf = R"({\rtf1{\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat3{\leveltext\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720}{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;}}\listid77}})"
                           R"({\*\listoverridetable{\listoverride\listid77\listoverridecount0\ls1}})"
                           R"({\listtext 3.\tab}\pard\ls1 one\par\pard\ls1\ilvl1 two\par)"
                           R"({\pntext\'b7\tab}{\*\pn\pnlvlblt{\pntxtb\'b7}}old\par})";
    RecordingBuilder b = readRtf(rtf);
    // One list comes from the table; the second is made from the old \pn description of the last
    // paragraph.
    ASSERT_EQ(b.lists.size(), 2u);
    ASSERT_EQ(b.lists[0].levels.size(), 2);
    EXPECT_EQ(b.lists[0].levels[0].kind, RtfListKind::Decimal);
    EXPECT_EQ(b.lists[0].levels[0].startAt, 3);
    // %0:s is the place of level 0's number, with the dot kept after it.
    EXPECT_EQ(b.lists[0].levels[0].formatString, QStringLiteral("%0:s."));
    EXPECT_EQ(b.lists[0].levels[0].leftIndent, 720);
    EXPECT_EQ(b.lists[0].levels[1].kind, RtfListKind::Bullet);
    EXPECT_EQ(b.lists[0].levels[1].formatString, QStringLiteral("\u2022"));
    EXPECT_EQ(b.paras[0].listIndex, 0);
    EXPECT_EQ(b.paras[1].listLevel, 1);
    EXPECT_EQ(b.paras[2].listIndex, 1);
    EXPECT_EQ(b.lists[1].levels[0].kind, RtfListKind::Bullet);
    // The tab in a numbering text is a character of that text, not a tab event of the paragraph.
    EXPECT_TRUE(merged(b.events).contains(QStringLiteral("listtext:3.\t")));
    EXPECT_EQ(b.plain, QStringLiteral("one\ntwo\nold\n"));
}

TEST(RtfReader, ReadsTablesAndNestedTables)
{
    // The inner row's edges come in \nesttableprops, after its cells have been read, while the
    // outer rows state theirs up front. The \par in \nonesttables is meant for readers without
    // nested tables and must not give a paragraph.
    const QByteArray rtf = R"({\rtf1 before\par\trowd\cellx1000\cellx2000\pard\intbl a\cell b\cell\row)"
                           R"(\trowd\cellx1000\cellx3000\pard\intbl c\cell)"
                           R"(\pard\intbl\itap2 n1\nestcell n2\nestcell{\*\nesttableprops\trowd\cellx500\cellx900\nestrow}{\nonesttables\par})"
                           R"(\pard\intbl after nested\cell\row\pard after\par})";
    RecordingBuilder b = readRtf(rtf);
    // A \cell ends the paragraph it stands in, hence "par" before "/cell" although the source has
    // no \par there. The two outer rows share one table. The inner table is closed before "after
    // nested", which still belongs to the second outer cell.
    EXPECT_EQ(merged(b.events),
        QStringList({"text:before", "par", "table", "row", "cell", "text:a", "par", "/cell", "cell", "text:b", "par", "/cell", "/row",
                     "row", "cell", "text:c", "par", "/cell", "cell", "table", "row", "cell", "text:n1", "par", "/cell", "cell",
                     "text:n2", "par", "/cell", "/row", "/table", "text:after nested", "par", "/cell", "/row", "/table",
                     "text:after", "par"}));
    ASSERT_EQ(b.rows.size(), 3u);
    EXPECT_EQ(b.rows[0].cells.size(), 2);
    // Inner and outer rows must not mix up their edges: rows[1] is the nested row with 900, and
    // rows[2] the outer row around it with 3000, whose edges were read before the nested ones.
    EXPECT_EQ(b.rows[0].cells[1].rightEdge, 2000);
    EXPECT_EQ(b.rows[1].cells[1].rightEdge, 900);
    EXPECT_EQ(b.rows[2].cells[1].rightEdge, 3000);
}

TEST(RtfReader, SurvivesDamagedInput)
{
    // Two hundred thousand open groups around one letter, with no header and no closing brace. A
    // reader that called itself once per group could run out of stack here.
    QByteArray deep(200000, '{');
    deep += "x";
    // A control word of 100000 letters whose number is far too large for an integer. Neither may
    // show up as text; the space after the number ends the word, which leaves just y.
    QByteArray longWord = "{\\rtf1 \\" + QByteArray(100000, 'a') + "123456789012345678901234567890 y}";
    const QByteArray cases[] = {
        "{\\rtf1 a}}}}b\\par}",
        "{\\rtf1 {{{ a",
        "{\\rtf1 {\\pict\\pngblip\\bin99999 abc",
        "{\\rtf1 \\'4",
        "{\\rtf1 \\",
        "{\\rtf1 \\u",
        "{\\rtf1 \\uc99999999999\\u-99999999999 x}",
        "{\\rtf1 \\cell\\row\\nestrow\\nestcell\\cell}",
        "{\\rtf1 {\\object{\\result{\\object{\\result x}}}}}",
        "{\\rtf1 {\\field{\\fldrslt{\\field{\\*\\fldinst HYPERLINK}}}}}",
        deep,
        longWord,
    };
    for (const QByteArray& rtf : cases) {
        RecordingBuilder b;
        RtfReader reader(b);
        reader.read(rtf);
        // Whatever the input, tables must open before they close, and each must be closed when
        // reading ends.
        int depth = 0;
        for (const QString& e : b.events) {
            if (e == u"table")
                ++depth;
            if (e == u"/table")
                --depth;
            EXPECT_GE(depth, 0);
        }
        // Cut to 60 bytes, as two of the inputs are over 100000 bytes long.
        EXPECT_EQ(depth, 0) << rtf.left(60).constData();
    }
    EXPECT_EQ(readRtf(deep).plain, QStringLiteral("x\n"));
    // An object that starts in a text box's own group, or twice in one group, still ends with
    // its group: what follows is the body's again.
    EXPECT_EQ(readRtf("{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt b\\object c\\par}}}d\\par e\\par}").plain,
              QStringLiteral("ad\nbc\ne\n"));
    // The object holds no data, so its text belongs to the body and joins the letters around it.
    EXPECT_EQ(readRtf("{\\rtf1 a{\\object\\object x}b\\par c\\par}").plain, QStringLiteral("ab\nc\n"));
    EXPECT_EQ(readRtf(longWord).plain, QStringLiteral(" y\n").mid(1));
}

TEST(RtfReader, ReadsRealWorldSamples)
{
    PULTIMP_SKIP_WITHOUT_SAMPLES();
    // expected is looked for anywhere in the text, so a case states one passage and not the whole
    // document. Line ends within it pin the order of the paragraphs as well.
    struct Case {
        const char* file;
        QString expected;
    } cases[] = {
        {"testRTFWindowsCodepage1250.rtf", QStringLiteral("zażółć gęślą jaźń")},
        {"testRTFHyperlinkAndStyles.rtf", QStringLiteral("Dip, Caesar.doc")},
        {"testRTF-ms932.rtf", QStringLiteral("こんにちは\nTest\nテスト")},
        {"testRTFWord2010CzechCharacters.rtf", QStringLiteral("\u010C")},
        {"testRTFVarious.rtf", QStringLiteral("Footnote appears here")},
        {"testRTFVarious.rtf", QStringLiteral("Footnote appears here1\nHere is a text box\n")},
        // The footnote after the paragraph that refers to it, behind the text box anchored there.
        {"testRTFVarious.rtf", QStringLiteral("Footnote appears here1\nHere is a text box\n1 This is a footnote.\n")},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = testpaths::readAll(testpaths::rtfSample(QString::fromLatin1(c.file)));
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        RecordingBuilder b = readRtf(bytes);
        EXPECT_TRUE(b.plain.contains(c.expected)) << c.file << "\n" << b.plain.left(2000).toStdString();
    }
    // Word writes its text box twice, as a shape and as its result for older readers.
    EXPECT_EQ(readRtf(testpaths::readAll(testpaths::rtfSample("testRTFVarious.rtf"))).plain.count(u"Here is a text box"), 1);
}

TEST(RtfReader, SymbolFontBulletsKeepTheirByteCodes)
{
    PULTIMP_SKIP_WITHOUT_SAMPLES();
    // Word writes the Symbol bullet as \u-3913 (U+F0B7) with the level's font \f3 after it.
    RecordingBuilder b = readRtf(testpaths::readAll(testpaths::rtfSample("testRTFVarious.rtf")));
    // Nothing below could be indexed if the sample gave no lists.
    ASSERT_FALSE(b.lists.empty());
    EXPECT_EQ(b.lists[0].levels[0].kind, RtfListKind::Bullet);
    EXPECT_EQ(b.lists[0].levels[0].formatString, QStringLiteral("\u00B7"));
    EXPECT_EQ(b.lists[0].levels[0].fontName, QStringLiteral("Symbol"));
    EXPECT_EQ(b.lists[0].levels[1].formatString, QStringLiteral("o"));
}

TEST(RtfReader, RowsOfThousandsOfCellsAreBrokenIntoRows)
{
    // There is no \trowd, so the cells have no edges, and \intbl alone has to open the table.
    QByteArray rtf = "{\\rtf1 \\intbl ";
    for (int i = 0; i < 1000; ++i)
        rtf += "x\\cell ";
    rtf += "\\row}";
    RecordingBuilder b = readRtf(rtf);
    EXPECT_EQ(b.events.count(QStringLiteral("/cell")), 1000);
    // Four rows for 1000 cells fit a limit of 250 to 333 cells a row. The closing \row must end
    // the fourth row and not add an empty fifth one, and all the rows stay within one table.
    EXPECT_EQ(b.events.count(QStringLiteral("row")), 4);
    EXPECT_EQ(b.events.count(QStringLiteral("/row")), 4);
    EXPECT_EQ(b.events.count(QStringLiteral("table")), 1);
}

// Checks which of several renderings of the same thing is reported. A shape's picture or text
// comes first and its result is read just when there is neither, except for text drawn as
// lettering, which gives way to a result. Boxes and notes wait for the end of the paragraph they
// are anchored in, or stay within its cell. \chftn writes the note's number at the reference and
// again in the note.
TEST(RtfReader, ShapesTextBoxesFormulasAndBrokenObjectsGiveWhatTheyShow)
{
    // The four bytes are no complete image, yet "picture:png" is expected, because the format
    // comes from the control word. The goal size is 20 by 10 pixels.
    const QByteArray png = "{\\pict\\pngblip\\picw10\\pich10\\picwgoal300\\pichgoal150 89504e47}";
    // Two bytes of \objdata are too few for an OLE stream. The object must still be reported, with
    // its class name taken from \objclass.
    const QByteArray equation = "{\\object\\objemb{\\*\\objclass Equation.3}{\\*\\objdata 0105}{\\result{\\pict\\wmetafile8 0100}}}";
    struct Case {
        const char* what;
        QByteArray rtf;
        // Compared after merged, so consecutive texts have to be written as one entry here.
        QStringList events;
    } cases[] = {
        {"a floating picture as LibreOffice writes it, in a field result",
         "{\\rtf1 A{\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1500\\shpbottom750"
         "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " + png + "}}}}}}B\\par}",
         {"text:A", "picture:png", "text:B", "par"}},
        {"a picture frame's fill, with its result not read again",
         "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn fillBlip}{\\sv " + png
             + "}}}{\\shprslt{\\pict\\wmetafile8 01}}}\\par}",
         {"picture:png", "par"}},
        {"a rectangle's fill is no picture: its result is read",
         "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fillBlip}{\\sv " + png
             + "}}}{\\shprslt{\\pict\\wmetafile8 01}}}\\par}",
         {"picture:wmf", "par"}},
        {"a line with neither picture, text nor result gives nothing",
         "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fLine}{\\sv 1}}}}b\\par}", {"text:ab", "par"}},
        {"a Word text box with a formula: after its anchor, its result not read",
         "{\\rtf1 Vor{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Box " + equation
             + "\\par}}{\\shprslt{\\*\\do\\dptxbx{\\dptxbxtext \\pard Box " + equation + "\\par}}}} nach\\par Weiter\\par}",
         {"text:Vor nach", "par", "text:Box ", "object:Equation.3", "par", "text:Weiter", "par"}},
        {"two boxes anchored in one paragraph keep their order",
         "{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt eins\\par}}}b{\\shp{\\*\\shpinst{\\shptxt zwei\\par}}}c\\par d\\par}",
         {"text:abc", "par", "text:eins", "par", "text:zwei", "par", "text:d", "par"}},
        {"a box anchored in a table cell stays in the cell",
         "{\\rtf1 \\intbl x{\\shp{\\*\\shpinst{\\shptxt \\pard im Kasten\\par}}}\\cell\\row}",
         {"table", "row", "cell", "text:x", "par", "text:im Kasten", "par", "/cell", "/row", "/table"}},
        {"a box in a box",
         "{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt b{\\shp{\\*\\shpinst{\\shptxt c\\par}}}\\par}}}\\par}",
         {"text:a", "par", "text:b", "par", "text:c", "par"}},
        {"an old-style drawing object's text box",
         "{\\rtf1 X{\\*\\do\\dobxcolumn\\dptxbx{\\dptxbxtext \\pard In der Box\\par}\\dpx0}\\par}",
         {"text:X", "par", "text:In der Box", "par"}},
        {"a shape group: each member's picture, the group's result not read",
         "{\\rtf1 {\\shpgrp{\\*\\shpinst{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv " + png + "}}}}{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv "
             + png + "}}}}}{\\shprslt{\\pict\\wmetafile8 01}}}\\par}",
         {"picture:png", "picture:png", "par"}},
        {"a formula as LibreOffice writes it",
         "{\\rtf1 E {\\mmath {\\*\\moMath {\\mr E}{\\mr =}{\\mr m}}{\\mmathPict {\\*\\shppict{\\pict\\pngblip 00}}}} ist\\par}",
         {"text:E ", "picture:png", "text: ist", "par"}},
        {"a formula's own text is never read, starred or not",
         "{\\rtf1 {\\mmath{\\moMath{\\mr E=mc}}{\\mr 2}{\\mmathPict{\\pict\\pngblip 00}}}\\par}", {"picture:png", "par"}},
        {"text directly in an object group without data is body text",
         "{\\rtf1 A{\\object\\objemb\\objw180\\objh279 \\pard indicated the value.\\par Second.\\par}B\\par}",
         {"text:Aindicated the value.", "par", "text:Second.", "par", "text:B", "par"}},
        {"text beside an object's data stays out",
         "{\\rtf1 A{\\object\\objemb {\\*\\objclass Equation.3} x\\par{\\*\\objdata 0105}{\\result{\\pict\\wmetafile8 01}}}B\\par}",
         {"text:A", "object:Equation.3", "text:B", "par"}},
        {"a MACROBUTTON field shows its display text with the results of the fields in it",
         "{\\rtf1 Gleichung {\\field{\\*\\fldinst {MACROBUTTON MTPlaceRef \\\\* MERGEFORMAT }{\\field{\\*\\fldinst {SEQ MTEqn \\\\h "
         "\\\\* MERGEFORMAT }}{\\fldrslt }}{(}{\\field{\\*\\fldinst {SEQ MTSec \\\\c \\\\* Arabic \\\\* MERGEFORMAT }}{\\fldrslt {0}}}"
         "{.}{\\field{\\*\\fldinst {SEQ MTEqn \\\\c \\\\* Arabic \\\\* MERGEFORMAT }}{\\fldrslt {1}}}{)}}} ende\\par}",
         {"text:Gleichung (0.1) ende", "par"}},
        {"a footnote as Word writes it follows the paragraph that refers to it, with its number",
         "{\\rtf1 Aufgabe{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Hinweis\\par} weiter\\par Neu\\par}",
         {"text:Aufgabe1 weiter", "par", "text:1 Hinweis", "par", "text:Neu", "par"}},
        {"a footnote as LibreOffice writes it, starred and inside the reference's group",
         "{\\rtf1 a{\\super\\chftn{\\*\\footnote\\chftn\\pard\\plain\\tab Fu\\'dfnote}}b\\par"
         " c{\\super\\chftn{\\*\\footnote\\chftn\\pard zwei}}\\par}",
         {"text:a1b", "par", "text:1", "tab", "text:Fußnote", "par", "text:c2", "par", "text:2zwei", "par"}},
        {"an endnote, and a footnote with its own mark",
         "{\\rtf1 a*{\\footnote\\ftnalt\\pard * Ende\\par}\\par}", {"text:a*", "par", "text:* Ende", "par"}},
        {"a footnote in a table cell stays in the cell",
         "{\\rtf1 \\intbl x{\\chftn}{\\footnote\\pard\\chftn f\\par}\\cell\\row}",
         {"table", "row", "cell", "text:x1", "par", "text:1f", "par", "/cell", "/row", "/table"}},
        {"a footnote word in a text box's own group is ignored",
         "{\\rtf1 a{\\shp{\\*\\shpinst{\\shptxt b\\footnote c\\par}}}d\\par}",
         {"text:ad", "par", "text:bc", "par"}},
        {"a rectangle's text as LibreOffice writes it follows the anchor's paragraph",
         "{\\rtf1 Form: {\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}"
         "{\\sp{\\sn gtextUNICODE}{\\sv Text in der Form \\u228\\'e4}}{\\sp{\\sn gtextFont}{\\sv DejaVu Serif}}}}}} danach\\par}",
         {"text:Form:  danach", "par", "text:Text in der Form \u00e4", "par"}},
        {"WordArt with a result of its own shows the result only",
         "{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn gtextUNICODE}{\\sv Titel}}}{\\shprslt{\\pict\\wmetafile8 01}}}\\par}",
         {"picture:wmf", "par"}},
        {"a MACROBUTTON field with a result shows the result only",
         "{\\rtf1 {\\field{\\*\\fldinst MACROBUTTON Makro Klick hier}{\\fldrslt Klick}}\\par}", {"text:Klick", "par"}},
    };
    for (const Case& c : cases) {
        const RecordingBuilder b = readRtf(c.rtf);
        EXPECT_EQ(merged(b.events), c.events) << c.what << "\n" << merged(b.events).join(u' ').toStdString();
    }
    // A shape's extent, in twips, is the picture's size; else its own goal size stands.
    EXPECT_EQ(readRtf(cases[0].rtf).pictures.at(0).displaySize(), QSize(100, 50));
    // This shape gives no extent, so the goal of 300 by 150 twips stands. The first case spans
    // 1500 by 750 twips and overrides the same goal with 100 by 50 pixels. Both checks address
    // cases by position, so the first two entries must keep their places.
    EXPECT_EQ(readRtf(cases[1].rtf).pictures.at(0).displaySize(), QSize(20, 10));
}

TEST(RtfReader, DeepShapesAndBoxesAreCappedAndReadOnce)
{
    // Boxes in boxes and groups in groups far beyond the cap: every text once, balanced calls,
    // and (no timing here) work that grows with the depth, not with its square.
    for (const char* open : {"{\\shp{\\*\\shpinst{\\shptxt ", "{\\shpgrp{\\*\\shpinst{\\shp{\\*\\shpinst{\\shptxt ",
                             "{\\*\\do{\\dptxbxtext "}) {
        // No group is closed, so the reader has to unwind all the levels itself at the end of the
        // input. Each level also contains \intbl, which brings tables into the unwinding.
        QByteArray rtf = "{\\rtf1 ";
        const int depth = 3000;
        for (int i = 0; i < depth; ++i)
            rtf += QByteArray(open) + "n" + QByteArray::number(i) + "x\\intbl ";
        rtf += "end";
        RecordingBuilder b;
        RtfReader reader(b);
        reader.read(rtf);
        int tables = 0;
        for (const QString& e : b.events) {
            // Adds one for an opened table and takes one off for a closed one. The assertion in
            // the loop stops at the first surplus end.
            tables += e == u"table" ? 1 : e == u"/table" ? -1 : 0;
            ASSERT_GE(tables, 0);
        }
        EXPECT_EQ(tables, 0);
        // Takes about one level in 31 tests per kind of box, since each count scans the whole
        // text. The x after the number keeps n97x from matching n970x.
        for (int i = 0; i < depth; i += 97)
            EXPECT_EQ(b.plain.count(u'n' + QString::number(i) + u'x'), 1) << open << " " << i;
        EXPECT_EQ(b.plain.count(u"end"), 1) << open;
    }
}
