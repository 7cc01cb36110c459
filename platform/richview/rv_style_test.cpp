/*
 * Checks the style comparison and the numbering of style sheets. The first test changes one
 * property at a time on a default text style and then compares hypertext styles; the second fills
 * a sheet step by step, so its expected numbers depend on the order of the calls.
 */
#include "platform/richview/rv_style.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(RVStyleTest, TextStyleEqualityIgnoresOnlyNameStandardAndFontCase)
{
    struct Case {
        const char* change;
        std::function<void(TextStyle&)> apply;
        bool equal;
    };
    // The hover colour and cursor rows expect equality because jump is false on both sides. The
    // font name row adds a trailing space: case is ignored, but spaces count.
    const Case cases[] = {
        {"name", [](TextStyle& t) { t.name = QStringLiteral("Other"); }, true},
        {"standard", [](TextStyle& t) { t.standard = false; }, true},
        {"font name case", [](TextStyle& t) { t.fontName = QStringLiteral("aRiAl"); }, true},
        {"hover colour of a plain style", [](TextStyle& t) { t.hoverColor = Qt::red; }, true},
        {"cursor of a plain style", [](TextStyle& t) { t.jumpCursor = 3; }, true},
        {"font name", [](TextStyle& t) { t.fontName = QStringLiteral("Arial "); }, false},
        {"size", [](TextStyle& t) { t.size = 11; }, false},
        {"charset", [](TextStyle& t) { t.charset = 2; }, false},
        {"unicode", [](TextStyle& t) { t.unicode = false; }, false},
        {"bold", [](TextStyle& t) { t.bold = true; }, false},
        {"italic", [](TextStyle& t) { t.italic = true; }, false},
        {"underline", [](TextStyle& t) { t.underline = RVUnderline::Single; }, false},
        {"strike-out", [](TextStyle& t) { t.strikeOut = true; }, false},
        {"overline", [](TextStyle& t) { t.overline = true; }, false},
        {"all caps", [](TextStyle& t) { t.allCaps = true; }, false},
        {"vertical shift", [](TextStyle& t) { t.vshift = 30; }, false},
        {"colour", [](TextStyle& t) { t.color = Qt::blue; }, false},
        {"background", [](TextStyle& t) { t.backColor = Qt::yellow; }, false},
        {"hyperlink", [](TextStyle& t) { t.jump = true; }, false},
        {"protection", [](TextStyle& t) { t.protection = rvprDoNotAutoSwitch; }, false},
        {"options", [](TextStyle& t) { t.options = 1; }, false},
        {"character scale", [](TextStyle& t) { t.charScale = 90; }, false},
        {"character spacing", [](TextStyle& t) { t.charSpacing = 20; }, false},
        {"reading direction", [](TextStyle& t) { t.biDiMode = 1; }, false},
        {"base style", [](TextStyle& t) { t.baseStyleNo = 0; }, false},
        {"next style", [](TextStyle& t) { t.nextStyleNo = 0; }, false},
    };
    for (const Case& c : cases) {
        TextStyle a;
        TextStyle b;
        c.apply(b);
        // Compared in both directions, because equality must not depend on which style is asked.
        EXPECT_EQ(a.isEqual(b), c.equal) << c.change;
        EXPECT_EQ(b.isEqual(a), c.equal) << c.change;
    }
    // Between hypertext styles the hover colours and the cursor count.
    TextStyle a;
    a.jump = true;
    TextStyle b = a;
    b.hoverColor = Qt::red;
    EXPECT_FALSE(a.isEqual(b));
    // Copying again removes the hover colour change, so only the cursor differs in the next check.
    b = a;
    b.jumpCursor = 2;
    EXPECT_FALSE(a.isEqual(b));
}

TEST(RVStyleTest, AddIfNeededReusesTheLowestEqualStyle)
{
    RVStyle style;
    TextStyle bold;
    bold.bold = true;
    // Appended directly, since addTextStyleIfNeeded would not add the second copy. The sheet now
    // holds the default style at 0 and equal bold styles at 1 and 2.
    style.textStyles.append(bold);
    style.textStyles.append(bold);
    TextStyle renamed = bold;
    renamed.name = QStringLiteral("Fett");
    // The new name does not matter, and 1 is the lower of the two matches.
    EXPECT_EQ(style.findTextStyle(renamed), 1);
    EXPECT_EQ(style.addTextStyleIfNeeded(renamed), 1);
    TextStyle italic;
    italic.italic = true;
    EXPECT_EQ(style.findTextStyle(italic), -1);
    // Three styles were there, so the appended one gets number 3 and the size becomes 4. The
    // earlier call with the renamed style added nothing.
    EXPECT_EQ(style.addTextStyleIfNeeded(italic), 3);
    EXPECT_EQ(style.textStyles.size(), 4);

    ParaStyle centered;
    centered.alignment = RVAlignment::Center;
    // Paragraph styles are numbered separately: the default is 0, so the first addition is 1.
    EXPECT_EQ(style.addParaStyleIfNeeded(centered), 1);
    centered.name = QStringLiteral("Centered");
    EXPECT_EQ(style.addParaStyleIfNeeded(centered), 1);
    EXPECT_EQ(style.invalidPicture().size(), QSize(32, 32));
}

} // namespace
