/*
 * Runs ProtectSymbolFonts on small documents built from pairs of style number and text, then
 * compares the item styles, the style sheet and the selection with expected values. Extra styles
 * are appended to the sheet before the document is loaded, so they are numbered from 1, and styles
 * the call adds follow after them. The table cases run through a fixture and call the function
 * twice; the two separate tests look at the final selection and at the properties of an added
 * style.
 */
#include "extract/symbol_font_protection.h"

#include "platform/richview/rich_view_editor.h"
#include "store/test_document.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

namespace {

// Everything not passed in keeps its TextStyle default, so two styles made with the same arguments
// are equal, which the reuse case depends on.
TextStyle font(const QString& name, bool bold = false, RVProtection protection = 0)
{
    TextStyle style;
    style.fontName = name;
    style.bold = bold;
    style.protection = protection;
    return style;
}

struct FontCase {
    const char* name;
    std::vector<TextStyle> extraStyles; // appended after style 0 (Arial)
    std::vector<std::pair<int, QString>> items; // style number and text; style -3 a picture
    std::vector<int> stylesAfter; // each item's style after the first run
    int styleCountAfter;
};

// The expected numbers follow from the order of the sheet. With one Wingdings style the sheet
// holds 0 and 1; the first "J" gets a protected copy as number 2, and "L" finds that copy and
// shares it, hence { 2, 0, 2 } and 3 styles. In the reuse case style 2 with the protection added
// equals style 1, so the item moves to 1 and the count stays 3.
const std::vector<FontCase> kCases = {
    { "NoSymbolFontsChangeNothing", { font("Times New Roman") }, { { 0, "Text" }, { 1, "mehr" }, { -3, "" } },
        { 0, 1, -3 }, 2 },
    { "TwoWingdingsItemsShareOneNewStyle", { font("Wingdings") }, { { 1, "J" }, { 0, "normal" }, { 1, "L" } },
        { 2, 0, 2 }, 3 },
    { "BoldAndRegularSymbolGiveTwoStyles", { font("Symbol", true), font("Symbol") },
        { { 1, "a" }, { 2, "b" }, { 0, "c" } }, { 3, 4, 0 }, 5 },
    { "EveryFontOfTheFive",
        { font("Symbol"), font("Webdings"), font("Wingdings"), font("Wingdings 2"), font("Wingdings 3") },
        { { 1, "a" }, { 2, "b" }, { 3, "c" }, { 4, "d" }, { 5, "e" } }, { 6, 7, 8, 9, 10 }, 11 },
    { "NamesAreComparedExactly", { font("wingdings"), font("Wingdings 2 "), font("SYMBOL") },
        { { 1, "a" }, { 2, "b" }, { 3, "c" } }, { 1, 2, 3 }, 4 },
    { "AnEqualProtectedStyleIsReused", { font("Wingdings", false, rvprDoNotAutoSwitch), font("Wingdings") },
        { { 2, "J" }, { 0, "x" } }, { 1, 0 }, 3 },
    { "AlreadyProtectedStylesStay", { font("Webdings", false, rvprDoNotAutoSwitch) }, { { 1, "a" } }, { 1 },
        2 },
    { "PicturesBetweenSymbolTextStayPictures", { font("Symbol") }, { { 1, "p" }, { -3, "" }, { 1, "q" } },
        { 2, -3, 2 }, 3 },
};

// Loads the case's document into RE before the test body runs, with the extra styles already in RS
// so that the item style numbers have something to refer to.
class SymbolFontProtectionTest : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override
    {
        const FontCase& c = GetParam();
        for (const TextStyle& style : c.extraStyles)
            RS.textStyles.append(style);
        RichDocument doc;
        for (const auto& [style, text] : c.items) {
            // One call gives a single style to its paragraphs, so each item is built in a document
            // of its own and then moved over. A picture is requested by the text "[pic]"; its
            // negative number is no text style, so 0 is passed instead.
            RichDocument one = testdoc::paragraphs(
                { style == rvsPicture ? QStringLiteral("[pic]") : text }, style < 0 ? 0 : style);
            doc.append(std::move(one.item(0)));
        }
        testdoc::load(RE, doc);
    }

    // Reads the styles back from the editor, so items that merged or vanished would show as a
    // shorter list.
    std::vector<int> itemStyles() const
    {
        std::vector<int> styles;
        for (int i = 0; i < RE.itemCount(); ++i)
            styles.push_back(RE.itemStyle(i));
        return styles;
    }

    // RE is constructed on RS, and members are initialised in the order of declaration, so RS has
    // to come first.
    RVStyle RS;
    RichViewEditor RE { RS };
};

TEST_P(SymbolFontProtectionTest, GivesSymbolTextAProtectedStyle)
{
    const FontCase& c = GetParam();
    // Taken before the call, so that the styles numbered from here on are exactly the appended
    // ones.
    const int before = int(RS.textStyles.size());
    ProtectSymbolFonts(RE);
    EXPECT_EQ(itemStyles(), c.stylesAfter);
    // A wrong count ends the test here, because the loop below indexes the sheet up to the
    // expected count.
    ASSERT_EQ(RS.textStyles.size(), c.styleCountAfter);
    for (int s = before; s < c.styleCountAfter; ++s) {
        SCOPED_TRACE(s);
        const TextStyle& added = RS.textStyles.at(s);
        EXPECT_FALSE(added.standard);
        EXPECT_TRUE(added.protection & rvprDoNotAutoSwitch);
    }
    for (int i = 0; i < RE.itemCount(); ++i) {
        if (RE.itemStyle(i) == rvsPicture) {
            EXPECT_EQ(RE.document().item(i).picture()->data, QByteArray("\x89PNG-not-really", 15));
        } else {
            EXPECT_EQ(RE.itemText(i), c.items[size_t(i)].second);
        }
    }

    // A second run finds every symbol-font style in use protected already.
    ProtectSymbolFonts(RE);
    EXPECT_EQ(itemStyles(), c.stylesAfter);
    EXPECT_EQ(RS.textStyles.size(), c.styleCountAfter);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Documents, SymbolFontProtectionTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<FontCase>& p) { return std::string(p.param.name); });

TEST(SymbolFontProtection, LeavesTheSelectionWhereTheWalkEnds)
{
    // The walk selects item after item: the last one stays selected, and typing takes the style
    // of the last text it selected whose style lets it be taken (a picture at the caret shows it).
    struct Case {
        const char* name;
        std::vector<TextStyle> extraStyles;
        std::vector<std::pair<int, QString>> items;
        int typingStyle;
    };
    const TextStyle protectedTimes = font("Times New Roman", false, rvprDoNotAutoSwitch);
    // The first four cases have no unprotected symbol style and so take the shortcut that selects
    // without walking; the last one goes through the walk. Both ways must end alike. In the last
    // case the expected typing style is 1, the style "b" had when it was selected, although the
    // item itself receives the appended style 2.
    const Case cases[] = {
        { "TextThenPicture", { font("Times New Roman") }, { { 1, "a" }, { 0, "b" }, { -3, "" } }, 0 },
        { "ProtectedTextIsNotTaken", { protectedTimes }, { { 0, "a" }, { 1, "b" }, { -3, "" } }, 0 },
        { "LastItemText", { font("Times New Roman") }, { { 0, "a" }, { 1, "bc" } }, 1 },
        { "OnlyAPicture", {}, { { -3, "" } }, 0 },
        { "SymbolTextBeforeAPicture", { font("Symbol") }, { { 0, "a" }, { 1, "b" }, { -3, "" } }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RVStyle RS;
        for (const TextStyle& style : c.extraStyles)
            RS.textStyles.append(style);
        RichViewEditor RE(RS);
        RichDocument doc;
        for (const auto& [style, text] : c.items) {
            RichDocument one = testdoc::paragraphs(
                { style == rvsPicture ? QStringLiteral("[pic]") : text }, style < 0 ? 0 : style);
            doc.append(std::move(one.item(0)));
        }
        testdoc::load(RE, doc);
        // Puts an empty selection at the start of the first item, so that the whole-item selection
        // checked below can only come from the call.
        RE.selectRange(0, RE.offsetBefore(0), 0, RE.offsetBefore(0));
        ProtectSymbolFonts(RE);
        const int last = RE.itemCount() - 1;
        const RVSelection s = RE.selectionBounds();
        EXPECT_EQ(std::tie(s.startItem, s.startOffset, s.endItem, s.endOffset),
            std::make_tuple(last, RE.offsetBefore(last), last, RE.offsetAfter(last)));
        EXPECT_EQ(RE.currentTextStyle(), c.typingStyle);
    }
}

// The sheet holds style 0 and the symbol style 1, so the protected copy must be number 2. It may
// differ from its source in protection and standard only; name and standard are also compared
// directly, without relying on isEqual to cover them.
TEST(SymbolFontProtection, NewStyleKeepsEveryOtherProperty)
{
    RVStyle RS;
    TextStyle symbol = font("Symbol", true);
    symbol.size = 14;
    symbol.color = Qt::red;
    symbol.name = QStringLiteral("Formelzeichen");
    RS.textStyles.append(symbol);
    RichViewEditor RE(RS);
    testdoc::load(RE, testdoc::paragraphs({ "p" }, 1));
    ProtectSymbolFonts(RE);
    ASSERT_EQ(RS.textStyles.size(), 3);
    TextStyle expected = symbol;
    expected.protection = rvprDoNotAutoSwitch;
    expected.standard = false;
    const TextStyle& added = RS.textStyles.at(2);
    EXPECT_TRUE(added.isEqual(expected));
    EXPECT_EQ(added.name, symbol.name);
    EXPECT_FALSE(added.standard);
}

} // namespace
