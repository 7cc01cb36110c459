// Paragraph tab stops from RTF into the source editor's document and back out of it, on both
// copy roads (the written RTF read back, and the document's events).
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_events.h"
#include "platform/rtf/rtf_text_document_writer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ParagraphRecorder : public RtfBuilder {
public:
    std::vector<RtfParaFormat> paras;
    std::vector<int> defaultTabs;

    void text(QStringView, const RtfCharFormat&) override {}
    void tab(const RtfCharFormat&) override {}
    void lineBreak(const RtfCharFormat&) override {}
    void paragraphEnd(const RtfParaFormat& f, bool) override { paras.push_back(f); }
    void picture(const RtfPicture&, const RtfCharFormat&) override {}
    void object(const EmbeddedObject&, const RtfCharFormat&) override {}
    void defaultTabWidth(int twips) override { defaultTabs.push_back(twips); }
    void tableStart() override {}
    void rowStart() override {}
    void cellStart() override {}
    void cellEnd() override {}
    void rowEnd(const RtfRowFormat&) override {}
    void tableEnd() override {}
};

ParagraphRecorder readRtf(const QByteArray& rtf)
{
    ParagraphRecorder recorder;
    RtfReader reader(recorder);
    reader.read(rtf);
    return recorder;
}

// "R9000." for a right stop at 9000 twips with dots; kinds L R C D, leaders - . h _ = (thick: T).
QString describe(const QList<RtfTabStop>& tabs)
{
    static const char kinds[] = "LRCD";
    static const char leaders[] = " .h_T=";
    QStringList out;
    for (const RtfTabStop& t : tabs) {
        QString s = QChar(kinds[int(t.kind)]) + QString::number(t.position);
        if (t.leader != RtfTabLeader::None)
            s += QChar(leaders[int(t.leader)]);
        out << s;
    }
    return out.join(u' ');
}

QString describeParagraphs(const std::vector<RtfParaFormat>& paras)
{
    QStringList out;
    for (const RtfParaFormat& p : paras)
        out << describe(p.tabs);
    return out.join(u'|');
}

} // namespace

TEST(RtfTabStops, TheReaderGivesEachParagraphItsStops)
{
    QByteArray many;
    for (int i = 1; i <= 70; ++i)
        many += "\\tx" + QByteArray::number(i * 100);
    struct Case {
        QByteArray body;
        QString expected; // per paragraph, see describe()
    } const cases[] = {
        {R"(\pard\tx1440\tqr\tx9000 Name:\tab Datum:\par)", "L1440 R9000"},
        {R"(\pard\tqc\tldot\tx3000\tqdec\tlhyph\tx2000\tlul\tx100\tlth\tx200\tleq\tx300\tlmdot\tx400 a\par)",
         "L100_ L200T L300= L400. D2000h C3000."},
        // ordered by position; a second stop at a position replaces the first
        {R"(\pard\tx3000\tx1000\tqr\tx1000 a\par)", "R1000 L3000"},
        // a bar is drawn, it stops no text, and its kind does not pass to the next stop
        {R"(\pard\tqr\tldot\tb500\tx600 a\par)", "L600"},
        // stops last until \pard, which also drops a kind given without its position
        {R"(\pard\tx1000 a\par b\par\pard\tqr\pard\tx700 c\par\pard d\par)", "L1000|L1000|L700|"},
        // positions outside the page are no stops; a word processor keeps 64 at most
        {R"(\pard\tx0\tx-5\tx40000\tx\tx31680 a\par)", "L31680"},
        {"\\pard" + many + " a\\par", [] {
             QStringList s;
             for (int i = 1; i <= 64; ++i)
                 s << QStringLiteral("L%1").arg(i * 100);
             return s.join(u' ');
         }()},
        // a paragraph style brings its stops; a group's stops end with the group
        {R"({\stylesheet{\s1\tqr\tx5000 Tabs;}}\pard\s1 a\par\pard{\tx200 b\par}c\par)", "R5000|L200|"},
        // the tab after a list number belongs to the list level, not to the paragraph
        {R"({\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}\tx720\li720\fi-360}\listid1}}{\*\listoverridetable{\listoverride\listid1\ls1}}\pard\ls1 a\par)",
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeParagraphs(readRtf("{\\rtf1" + c.body + "}").paras), c.expected) << c.body.toStdString();
}

TEST(RtfTabStops, TheDefaultDistanceComesFromTheHeaderAndIsHalfAnInchOtherwise)
{
    EXPECT_EQ(readRtf(R"({\rtf1\ansi\deftab567 a\par})").defaultTabs, std::vector<int>({567}));
    EXPECT_TRUE(readRtf(R"({\rtf1\deftab0\deftab-4\deftab a\par})").defaultTabs.empty());

    QTextDocument document;
    RtfTextDocumentBuilder::read(R"({\rtf1 a\par})", document);
    EXPECT_DOUBLE_EQ(document.defaultTextOption().tabStopDistance(), 48.0);
    RtfTextDocumentBuilder::read(R"({\rtf1\deftab567 a\par})", document);
    EXPECT_DOUBLE_EQ(document.defaultTextOption().tabStopDistance(), 567 / 15.0);
}

TEST(RtfTabStops, TheSourceDocumentHoldsTheStopsInPixelsWithTheirLeaders)
{
    QTextDocument document;
    RtfTextDocumentBuilder::read(
        R"({\rtf1\pard\tx1440\tqr\tldot\tx9000\tqc\tx3000\tqdec\tlhyph\tx4500 a\par\pard b\par\pard\tx720 c\par})", document);
    const QList<QTextOption::Tab> tabs = document.begin().blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(tabs[0], QTextOption::Tab(96, QTextOption::LeftTab));
    EXPECT_EQ(tabs[1], QTextOption::Tab(200, QTextOption::CenterTab));
    EXPECT_EQ(tabs[2], QTextOption::Tab(300, QTextOption::DelimiterTab, QChar(u',')));
    EXPECT_EQ(tabs[3], QTextOption::Tab(600, QTextOption::RightTab));
    EXPECT_EQ(document.begin().blockFormat().property(kTabLeadersProperty).toList(), QVariantList({0, 0, 2, 1}));
    EXPECT_TRUE(document.begin().next().blockFormat().tabPositions().isEmpty());
    // Without leaders the block keeps no list of them.
    EXPECT_FALSE(document.lastBlock().blockFormat().hasProperty(kTabLeadersProperty));
}

// Qt counts stops from where the first line starts; a hanging indent adds the stop it makes
// for the first tab, which the copy leaves out again.
TEST(RtfTabStops, TheSourceDocumentCountsFromTheFirstLineAndStopsAtAHangingIndent)
{
    struct Case {
        QByteArray paragraph;
        QList<qreal> positions; // pixels from the first line's start
        QString copied;         // as the copy roads give the stops back
    } const cases[] = {
        {R"(\li1080\fi-1080 1.\tab x)", {72}, ""},
        {R"(\li1080\fi-1080\tx2160 1.\tab x\tab y)", {72, 144}, "L2160"},
        {R"(\li1080\fi-1080\tx500 1.\tab x)", {500 / 15.0}, "L500"},
        {R"(\li1080\fi-1080\tx1080 1.\tab x)", {72}, "L1080"},
        {R"(\li720\fi360\tx1440 a\tab b)", {24}, "L1440"},
        {R"(\fi-360 a\tab b)", {}, ""},
    };
    for (const Case& c : cases) {
        const QByteArray rtf = "{\\rtf1\\pard" + c.paragraph + "\\par}";
        QTextDocument document;
        RtfTextDocumentBuilder::read(rtf, document);
        QList<qreal> positions;
        for (const QTextOption::Tab& t : document.begin().blockFormat().tabPositions())
            positions << t.position;
        ASSERT_EQ(positions.size(), c.positions.size()) << rtf.toStdString();
        for (qsizetype i = 0; i < positions.size(); ++i)
            EXPECT_NEAR(positions[i], c.positions[i], 1e-9) << rtf.toStdString();
        EXPECT_EQ(describeParagraphs(readRtf(RtfTextDocumentWriter::write(document)).paras), c.copied) << rtf.toStdString();
        ParagraphRecorder told;
        RtfTextDocumentEvents::walk(document, told);
        EXPECT_EQ(describeParagraphs(told.paras), c.copied) << rtf.toStdString();
    }
}

TEST(RtfTabStops, BothCopyRoadsGiveTheStopsTheReaderGave)
{
    const QByteArray rtf = R"({\rtf1\pard\tqr\tldot\tx9000\tx1440\tqdec\tlhyph\tx5000\tqc\tlul\tx3000\tlth\tx7000\tleq\tx8000 )"
                           R"(Name:\tab Klasse:\tab Datum:\par\pard plain\par\pard\li720\fi-720\tx20 x\par})";
    const QString expected = "L1440 C3000_ D5000h L7000T L8000= R9000.||L20";
    EXPECT_EQ(describeParagraphs(readRtf(rtf).paras), expected);

    QTextDocument document;
    RtfTextDocumentBuilder::read(rtf, document);
    const QByteArray written = RtfTextDocumentWriter::write(document);
    EXPECT_TRUE(written.contains(R"(\tqr\tldot\tx9000)")) << written.toStdString();
    EXPECT_EQ(describeParagraphs(readRtf(written).paras), expected);

    ParagraphRecorder told;
    RtfTextDocumentEvents::walk(document, told);
    EXPECT_EQ(describeParagraphs(told.paras), expected);
}

TEST(RtfTabStops, ADocumentMadeByLibreOfficeKeepsItsStops)
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not on the PATH: documents made with LibreOffice are not tested";
    // A worksheet line with a left, a centred, a decimal and a dotted right stop, then a
    // paragraph without stops.
    const QByteArray flat =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:automatic-styles>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties><style:tab-stops>"
        "<style:tab-stop style:position=\"5cm\"/><style:tab-stop style:position=\"8cm\" style:type=\"center\"/>"
        "<style:tab-stop style:position=\"11cm\" style:type=\"char\" style:char=\",\"/>"
        "<style:tab-stop style:position=\"16cm\" style:type=\"right\" style:leader-style=\"dotted\" style:leader-text=\".\"/>"
        "</style:tab-stops></style:paragraph-properties></style:style></office:automatic-styles><office:body><office:text>"
        "<text:p text:style-name=\"P1\">Name:<text:tab/>Klasse:<text:tab/>12,5<text:tab/>Datum:</text:p><text:p>ohne</text:p>"
        "</office:text></office:body></office:document>\n";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString source = scratch.filePath(QStringLiteral("blatt.fodt"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(flat);
    file.close();
    QProcess soffice;
    soffice.start(office, {QStringLiteral("--headless"),
                           QStringLiteral("-env:UserInstallation=file://") + scratch.filePath(QStringLiteral("profile")),
                           QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"), scratch.path(), source});
    ASSERT_TRUE(soffice.waitForFinished(120000));
    QFile converted(scratch.filePath(QStringLiteral("blatt.rtf")));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly)) << soffice.readAllStandardError().toStdString();
    const QByteArray rtf = converted.readAll();

    // 5, 8, 11 and 16 cm in twips, as LibreOffice rounds them.
    const QString expected = "L2835 C4535 D6236 R9071.|";
    EXPECT_EQ(describeParagraphs(readRtf(rtf).paras), expected);
    QTextDocument document;
    RtfTextDocumentBuilder::read(rtf, document);
    EXPECT_EQ(describeParagraphs(readRtf(RtfTextDocumentWriter::write(document)).paras), expected);
    ParagraphRecorder told;
    RtfTextDocumentEvents::walk(document, told);
    EXPECT_EQ(describeParagraphs(told.paras), expected);
}
