/*
 * These tests lay out small paragraphs built in memory and compare pixel positions and heights
 * with expected numbers. Each case builds its own style sheet and document, hands both to a
 * paragraph by reference and reads back the caret rectangle or the height while they are still
 * alive. The tab cases expect fixed positions, whereas the spacing cases measure an unspaced
 * paragraph with the same code first, so their results do not hang on the metrics of the font.
 */
#include "platform/richview/widget/rich_view_paragraph.h"

#include "platform/richview/rv_style.h"
#include "platform/richview/test_fixtures.h"
#include "platform/richview/widget/rich_view_picture_cache.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The paragraph number is left to the caller, which has to give the tab the same one as the texts
// around it.
RichItem tabItem()
{
    RichItem item;
    item.styleNo = rvsTab;
    return item;
}

} // namespace

// Where text after a tab starts, in a paragraph of style 1 whose stops and indents the case
// gives: "<first>\t<second>[\t<third>]" laid out 800 pixels wide.
TEST(RichViewParagraphTabs, TextAfterATabStandsAtTheParagraphsStops)
{
    // The stops are chosen so that short texts cannot reach them. With one stop at 20, the first
    // tab takes "b" to 20; the second finds no stop left and goes on to the next multiple of 48,
    // so "c" stands at 48. With a left indent of 60 and a first indent of -60 the line begins at
    // 0, and the first tab takes "x" to 60.
    struct Case {
        const char* what;
        QList<RVTabStop> tabs;
        int leftIndent;
        int firstIndent;
        QStringList texts;
        int item;      // of texts, 0-based
        int offset;    // in that text, 0: before its first character
        int expectedX; // from the paragraph's left
    } const cases[] = {
        {"left stop", {{150, RVTabAlign::Left, RVTabLeader::None}}, 0, 0, {"Name:", "Klasse:"}, 1, 0, 150},
        {"right stop: the text ends at it", {{150, RVTabAlign::Left, RVTabLeader::None}, {400, RVTabAlign::Right, RVTabLeader::Dot}},
         0, 0, {"Name:", "Klasse:", "Datum:"}, 2, 6, 400},
        {"decimal stop: the comma stands at it", {{300, RVTabAlign::Decimal, RVTabLeader::None}}, 0, 0, {"a)", "12,5"}, 1, 2, 300},
        {"no stops: every 48 pixels", {}, 0, 0, {"a", "b", "c"}, 2, 0, 96},
        {"past the last stop: every 48 pixels", {{20, RVTabAlign::Left, RVTabLeader::None}}, 0, 0, {"a", "b", "c"}, 2, 0, 48},
        {"stops count from the margin, not from the indent", {{150, RVTabAlign::Left, RVTabLeader::None}}, 100, 0, {"a", "b"}, 1, 0, 150},
        {"a hanging indent is the first stop", {}, 60, -60, {"1.", "x", "y"}, 1, 0, 60},
        {"a hanging indent before a later stop", {{200, RVTabAlign::Left, RVTabLeader::None}}, 60, -60, {"1.", "x", "y"}, 2, 0, 200},
        {"stops count from the margin, not from the first line's indent", {{150, RVTabAlign::Left, RVTabLeader::None}}, 0, 50,
         {"a", "b"}, 1, 0, 150},
        {"a stop before the hanging indent comes first", {{30, RVTabAlign::Left, RVTabLeader::None}}, 60, -60, {"1.", "x"}, 1, 0, 30},
    };
    for (const Case& c : cases) {
        RVStyle style;
        ParaStyle para;
        para.tabs = c.tabs;
        para.leftIndent = c.leftIndent;
        para.firstIndent = c.firstIndent;
        // The items below carry paragraph number 1, which reaches this appended style only because
        // a fresh style sheet already holds a style 0.
        style.paraStyles.append(para);
        RichDocument document;
        for (qsizetype i = 0; i < c.texts.size(); ++i) {
            // A tab goes before every text but the first, so the texts take the even items and the
            // tabs the odd ones.
            if (i > 0) {
                RichItem tab = tabItem();
                tab.paraNo = 1;
                document.append(std::move(tab));
            }
            RichItem text = rvtest::text(c.texts[i], 0, i == 0);
            text.paraNo = 1;
            document.append(std::move(text));
        }
        RichViewPictureCache pictures;
        const RichViewParagraph paragraph({document, style, pictures}, 0, document.itemCount(), 800);
        // Text n is item 2n because of the tabs between, and a text's offsets count from 1, hence
        // the added 1. For the decimal case, item 1 at offset 2 asks for item 2 at offset 3: the
        // caret between "12" and the comma.
        const int x = int(std::lround(paragraph.cursorRect(paragraph.position(c.item * 2, c.offset + 1)).x()));
        // One pixel of tolerance takes up fractional glyph widths, which matter where text ends at
        // a stop or is aligned on its comma.
        EXPECT_NEAR(x, c.expectedX, 1) << c.what;
    }
}

// A paragraph stands alone in its layout: the space before and after it must still be there,
// above its first line and below its last, as in the source editor.
TEST(RichViewParagraphSpacing, SpaceBeforeAndAfterSurroundTheText)
{
    struct Case {
        const char* what;
        int spaceBefore;
        int spaceAfter;
    } const cases[] = {
        {"none", 0, 0},
        {"before only", 20, 0},
        {"after only", 0, 30},
        {"both", 11, 23},
    };
    RichViewPictureCache pictures;
    // Gives the height and the top of the first line as plain numbers, read before the paragraph
    // and the document and style it was built from go out of scope.
    auto layOut = [&](int before, int after) {
        RVStyle style;
        ParaStyle para;
        para.spaceBefore = before;
        para.spaceAfter = after;
        style.paraStyles.append(para);
        RichDocument document;
        RichItem text = rvtest::text(QStringLiteral("Absatz"), 0, true);
        text.paraNo = 1;
        document.append(std::move(text));
        auto paragraph = std::make_unique<RichViewParagraph>(RichViewParagraph::Context{document, style, pictures}, 0,
                                                             document.itemCount(), 800);
        return std::pair{paragraph->height(), int(std::lround(paragraph->cursorRect(0).y()))};
    };
    // The unspaced layout is the yardstick: with 11 before and 23 after, the height must grow by
    // 34 but the first line move down by 11 only.
    const auto [plainHeight, plainTop] = layOut(0, 0);
    for (const Case& c : cases) {
        const auto [height, top] = layOut(c.spaceBefore, c.spaceAfter);
        EXPECT_EQ(height, plainHeight + c.spaceBefore + c.spaceAfter) << c.what;
        EXPECT_EQ(top, plainTop + c.spaceBefore) << c.what;
    }
}

// A line height in pixels: at least so high leaves taller lines be, exactly so high holds every
// line to it. Two lines (a line break) in 10-point text, whose natural line is about 16 pixels.
TEST(RichViewParagraphSpacing, ALineHeightInPixelsSetsTheLines)
{
    // A positive line height is a minimum and a negative one an exact height: 37 gives two lines
    // of 37, together 74, and -10 two lines of 10, together 20. An expected height of -1 stands
    // for the natural height measured below.
    const struct {
        const char* what;
        int lineHeight;
        int expectedHeight;
    } cases[] = {
        {"at least 37", 37, 74},
        {"at least 2: the natural lines", 2, -1},
        {"exactly 10", -10, 20},
    };
    RichViewPictureCache pictures;
    auto heightOf = [&](int lineHeight) {
        RVStyle style;
        ParaStyle para;
        para.lineHeight = lineHeight;
        style.paraStyles.append(para);
        RichDocument document;
        RichItem first = rvtest::text(QStringLiteral("eins"), 0, true);
        first.paraNo = 1;
        RichItem second = rvtest::text(QStringLiteral("zwei"), 0, false);
        second.paraNo = 1;
        // The break puts the second text on a line of its own within the same paragraph, so the
        // height covers two lines.
        second.lineBreak = true;
        document.append(std::move(first));
        document.append(std::move(second));
        return RichViewParagraph({document, style, pictures}, 0, document.itemCount(), 800).height();
    };
    const int natural = heightOf(0);
    for (const auto& c : cases)
        EXPECT_EQ(heightOf(c.lineHeight), c.expectedHeight < 0 ? natural : c.expectedHeight) << c.what;
}
