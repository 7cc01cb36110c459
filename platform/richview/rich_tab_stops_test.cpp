// Paragraph tab stops in the rich document: from RTF into its paragraph styles, back out as
// RTF, and through the own format.
#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rvf_reader.h"
#include "platform/richview/rvf_writer.h"
#include "platform/richview/test_fixtures.h"
#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

namespace {

// Looks the style up through the item's paraNo, so style has to be the sheet the document was read
// into. The reference lives as long as that sheet.
const ParaStyle& paraStyleOfItem(const RichDocument& document, const RVStyle& style, int item)
{
    return style.paraStyles[document.item(item).paraNo];
}

// The stops in pixels that the RTF in the first test gives in twips, at 15 twips a pixel: 1440 /
// 15 = 96, 4500 / 15 = 300, 9000 / 15 = 600.
QList<RVTabStop> worksheetTabs()
{
    return {{96, RVTabAlign::Left, RVTabLeader::None}, {300, RVTabAlign::Center, RVTabLeader::Hyphen},
            {600, RVTabAlign::Right, RVTabLeader::Dot}};
}

} // namespace

TEST(RichTabStops, ParagraphStylesTakeTheStopsInPixelsAndGiveThemBackAsRtf)
{
    // In RTF an alignment or leader word applies to the next \tx, so each stop is read as one
    // group; a stop without such words is left-aligned and has no leader.
    const QByteArray rtf = R"({\rtf1\pard\tx1440\tqc\tlhyph\tx4500\tqr\tldot\tx9000 Name:\tab Klasse:\tab Datum:\par)"
                           R"(\pard\tx1440\tqc\tlhyph\tx4500\tqr\tldot\tx9000 a\tab b\par)"
                           R"(\pard\tqdec\tlul\tx3000\tlth\tx3007\tleq\tx4000 c\par\pard plain\par})";
    {
        RVStyle style;
        const RichDocument document = rtfToRichDocument(rtf, style);
        // The four paragraphs give items 0 to 4, 5 to 7, 8 and 9, with each tab an item of its
        // own. The checks below index up to 9, so a shorter document must end the test here.
        ASSERT_GE(document.itemCount(), 10);
        EXPECT_EQ(paraStyleOfItem(document, style, 0).tabs, worksheetTabs());
        // Equal stops, one style; other stops, another.
        EXPECT_EQ(document.item(5).paraNo, document.item(0).paraNo);
        // 3000 and 3007 twips are both 200 pixels: the later stop holds.
        EXPECT_EQ(paraStyleOfItem(document, style, 8).tabs,
                  QList<RVTabStop>({{200, RVTabAlign::Left, RVTabLeader::ThickLine}, {267, RVTabAlign::Left, RVTabLeader::Equal}}));
        EXPECT_TRUE(paraStyleOfItem(document, style, 9).tabs.isEmpty());

        const QByteArray written = richDocumentToRtf(document, style);
        EXPECT_TRUE(written.contains(R"(\tx1440\tqc\tlhyph\tx4500\tqr\tldot\tx9000)")) << written.toStdString();
        RVStyle again;
        const RichDocument back = rtfToRichDocument(written, again);
        EXPECT_EQ(paraStyleOfItem(back, again, 0).tabs, worksheetTabs());
        // Compared in pixels because the twips are already rounded away: 4000 twips became 267
        // pixels, which is 4005 twips.
        EXPECT_EQ(paraStyleOfItem(back, again, 8).tabs, paraStyleOfItem(document, style, 8).tabs);
    }
}

TEST(RichTabStops, TheOwnFormatAppendsStopsOnlyToStylesThatHaveThem)
{
    RVStyle plain;
    RVStyle withTabs;
    withTabs.paraStyles[0].tabs = worksheetTabs();
    const RichDocument document = rvtest::document(rvtest::text(QStringLiteral("a\tb")));
    const QByteArray without = RvfWriter::write(document, plain, kDefaultRVFOptions);
    const QByteArray with = RvfWriter::write(document, withTabs, kDefaultRVFOptions);
    // A count and three stops of six bytes, nothing else.
    EXPECT_EQ(with.size(), without.size() + 4 + 3 * 6);
    EXPECT_TRUE(RvfReader::read(without, kDefaultRVFOptions).style.paraStyles[0].tabs.isEmpty());
    const RvfContent content = RvfReader::read(with, kDefaultRVFOptions);
    EXPECT_EQ(content.style.paraStyles[0].tabs, worksheetTabs());
    EXPECT_TRUE(content.style.paraStyles[0].isEqual(withTabs.paraStyles[0]));
    EXPECT_FALSE(content.style.paraStyles[0].isEqual(plain.paraStyles[0]));
    EXPECT_EQ(RvfWriter::write(content.document, content.style, kDefaultRVFOptions), with);

    // The stops' count is checked against what the block holds, their values are checked.
    const QByteArray field("\x03\0\0\0\x60\0\0\0\0\0", 10);
    // The ten bytes are the count 3 and the first stop's position 96 (0x60), both low byte first,
    // then its alignment at offset 8 and its leader at offset 9.
    const qsizetype at = with.indexOf(field);
    // indexOf gives -1 when the bytes are missing, and the edits below would then hit the wrong
    // place.
    ASSERT_GT(at, 0);
    QByteArray hugeCount = with;
    // A count of 4 asks for 24 bytes of stops where 18 were written.
    hugeCount.replace(at, 4, QByteArray("\x04\0\0\0", 4));
    QByteArray badAlign = with;
    badAlign[at + 8] = 4;
    QByteArray badLeader = with;
    badLeader[at + 9] = 6;
    for (const QByteArray& bytes : {hugeCount, badAlign, badLeader}) {
        try {
            RvfReader::read(bytes, kDefaultRVFOptions);
            ADD_FAILURE() << "damaged stops were accepted";
        } catch (const PlatformError& e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("Das Dokument ist beschädigt: "))) << e.message().toStdString();
        }
    }
}
