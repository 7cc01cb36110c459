/*
 * Covers the object table, the saved contexts and selection into a context, without drawing
 * anything. The table tests store pens of different colours and read them back through find, so a
 * colour tells which object sits in a slot. The saved-state test does the same with textAlign,
 * using its value as a label. Later steps build on what earlier ones leave in the table or the
 * saved list, so their order matters.
 */
#include "platform/ole/metafile_dc.h"
#include "platform/ole/metafile_objects.h"

#include <gtest/gtest.h>

namespace {

// A null pointer or another kind of object gives an invalid colour, which equals none of the
// expected ones, so the check fails instead of std::get throwing.
QColor penColor(const MetafileObject* object)
{
    return object && std::holds_alternative<QPen>(*object) ? std::get<QPen>(*object).color() : QColor();
}

TEST(MetafileObjectTableTest, WmfObjectsTakeTheLowestFreeSlotAndAFullTableDropsThem)
{
    MetafileObjectTable table;
    table.reset(3);
    table.add(QPen(Qt::red));
    table.add(MetafileOtherObject{}); // takes a slot though nothing can be selected from it
    table.add(QPen(Qt::green));
    table.add(QPen(Qt::blue)); // full: dropped
    EXPECT_EQ(penColor(table.find(0)), QColor(Qt::red));
    ASSERT_NE(table.find(1), nullptr);
    EXPECT_TRUE(std::holds_alternative<MetafileOtherObject>(*table.find(1)));
    EXPECT_EQ(penColor(table.find(2)), QColor(Qt::green));
    EXPECT_EQ(table.find(3), nullptr);

    table.remove(0);
    table.remove(7); // outside the table: ignored
    EXPECT_EQ(table.find(0), nullptr);
    // Slot 0 is free again while 1 and 2 are taken, so it gets the new pen.
    table.add(QPen(Qt::blue));
    EXPECT_EQ(penColor(table.find(0)), QColor(Qt::blue));
}

TEST(MetafileObjectTableTest, EmfObjectsGoToTheSlotTheyNameUpToTheLimit)
{
    MetafileObjectTable table;
    EXPECT_TRUE(table.put(5, QPen(Qt::red)));
    // Grows the table from 6 slots to 65536; the red pen in slot 5 is checked below to have
    // survived that.
    EXPECT_TRUE(table.put(MetafileObjectTable::kMaxIndex, QBrush(Qt::green)));
    EXPECT_FALSE(table.put(MetafileObjectTable::kMaxIndex + 1, QPen(Qt::blue)));
    EXPECT_FALSE(table.put(0xFFFFFFFFu, QPen(Qt::blue)));
    EXPECT_EQ(penColor(table.find(5)), QColor(Qt::red));
    EXPECT_EQ(table.find(4), nullptr);
    EXPECT_EQ(table.find(MetafileObjectTable::kMaxIndex + 1), nullptr);
    EXPECT_TRUE(table.put(5, QPen(Qt::blue))); // replaces
    EXPECT_EQ(penColor(table.find(5)), QColor(Qt::blue));
    table.remove(5);
    EXPECT_EQ(table.find(5), nullptr);
}

TEST(MetafileObjectTableTest, PensAndBrushesFollowTheirStyles)
{
    struct PenCase {
        quint32 style;
        int width;
        Qt::PenStyle expected;
        bool cosmetic;
    } pens[] = {
        {0, 0, Qt::SolidLine, true}, {1, 1, Qt::DashLine, true}, {2, 3, Qt::DotLine, false},
        {3, 2, Qt::DashDotLine, false}, {4, 1, Qt::DashDotDotLine, true}, {5, 1, Qt::NoPen, true},
        {0x1F2, 4, Qt::DotLine, false}, // only the low four bits choose the dashes
        {6, 1, Qt::SolidLine, true},
    };
    for (const PenCase& c : pens) {
        const QPen pen = MetafileObjectTable::pen(c.style, c.width, Qt::red);
        EXPECT_EQ(pen.style(), c.expected) << c.style;
        EXPECT_EQ(pen.isCosmetic(), c.cosmetic) << c.style;
        EXPECT_EQ(pen.color(), QColor(Qt::red));
    }
    EXPECT_EQ(MetafileObjectTable::brush(0, Qt::red), QBrush(Qt::red, Qt::SolidPattern));
    EXPECT_EQ(MetafileObjectTable::brush(1, Qt::red).style(), Qt::NoBrush);
    EXPECT_EQ(MetafileObjectTable::brush(2, Qt::red), QBrush(Qt::red, Qt::DiagCrossPattern));
    // The bytes are read from the low end: 0x11 is red, 0x22 green, 0x33 blue.
    EXPECT_EQ(MetafileObjectTable::color(0x00332211), QColor(0x11, 0x22, 0x33));
}

TEST(MetafileSavedStatesTest, RestoreTakesTheNumberedOrRelativeStateAndDropsTheLater)
{
    MetafileSavedStates<MetafileDc> saved;
    MetafileDc dc;
    for (int i = 0; i < 4; ++i) {
        dc.textAlign = quint32(i);
        saved.save(dc);
    }
    dc.textAlign = 99;
    // Four contexts are saved, so 4 is past the end and -5 counts back to -1; both leave dc as it
    // was.
    EXPECT_FALSE(saved.restore(4, dc));
    EXPECT_FALSE(saved.restore(-5, dc));
    EXPECT_EQ(dc.textAlign, 99u);
    EXPECT_TRUE(saved.restore(-1, dc)); // the last saved
    EXPECT_EQ(dc.textAlign, 3u);
    EXPECT_TRUE(saved.restore(1, dc)); // and 1 and 2 are dropped with it
    EXPECT_EQ(dc.textAlign, 1u);
    // Restoring 1 left only context 0, so 1 is gone now.
    EXPECT_FALSE(saved.restore(1, dc));
    EXPECT_TRUE(saved.restore(0, dc));
    EXPECT_EQ(dc.textAlign, 0u);
    EXPECT_FALSE(saved.restore(-1, dc));

    // Nothing is saved at this point, so of these 266 calls the first 256 are kept, at indices 0
    // to 255.
    for (std::size_t i = 0; i < MetafileSavedStates<MetafileDc>::kMax + 10; ++i)
        saved.save(dc);
    EXPECT_FALSE(saved.restore(int(MetafileSavedStates<MetafileDc>::kMax), dc)); // beyond the cap nothing was kept
    EXPECT_TRUE(saved.restore(int(MetafileSavedStates<MetafileDc>::kMax) - 1, dc));
}

TEST(MetafileDcTest, SelectingTakesPensBrushesAndFontsOnly)
{
    MetafileDc dc;
    dc.select(QPen(Qt::red));
    dc.select(QBrush(Qt::green));
    dc.select(MetafileObjectTable::font(QStringLiteral("Symbol"), 12, 900, 700, true, false, false, 2));
    // Selected last to show that it leaves the pen, brush and font in place.
    dc.select(MetafileOtherObject{});
    EXPECT_EQ(dc.pen.color(), QColor(Qt::red));
    EXPECT_EQ(dc.brush.color(), QColor(Qt::green));
    EXPECT_TRUE(dc.font.symbol);
    EXPECT_EQ(dc.font.escapement, 900);
    EXPECT_EQ(dc.font.font.pixelSize(), 12);
    EXPECT_TRUE(dc.font.font.bold());
    EXPECT_TRUE(dc.font.font.italic());
}

} // namespace
