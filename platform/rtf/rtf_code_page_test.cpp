/*
 * Checks that the default code page decodes all 256 bytes as the program's own Windows-1252 table
 * does, and that an unknown page number gives the very same page object.
 */
#include "platform/rtf/rtf_code_page.h"

#include "platform/ui/windows1252.h"

#include <gtest/gtest.h>

namespace {

TEST(RtfCodePage, TheDefaultPageIsTheProgramsWindows1252)
{
    const RtfCodePage& page = RtfCodePage::get(1252);
    EXPECT_EQ(&RtfCodePage::get(99999), &page); // unknown numbers fall back to it
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(page.single(quint8(b)), Windows1252::toUnicode(quint8(b)).unicode()) << b;
    EXPECT_EQ(page.single(0x81), u'\u0081');
    EXPECT_EQ(page.single(0x80), u'\u20AC');
    EXPECT_FALSE(page.isDoubleByte());
}

} // namespace
