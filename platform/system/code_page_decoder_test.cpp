#include "platform/system/code_page_decoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DecodeCase {
    int codePage;
    std::vector<unsigned char> bytes;
    char16_t expected;
};

const DecodeCase kCases[] = {
    { 1250, { 0x8A }, u'\u0160' }, // Š
    { 1251, { 0xC0 }, u'\u0410' }, // А
    { 1253, { 0xE1 }, u'\u03B1' }, // α
    { 10000, { 0x80 }, u'\u00C4' }, // Ä in Mac Roman
    { 932, { 0x82, 0xA0 }, u'\u3042' }, // あ, a pair
    { 932, { 0x82 }, u'\uFFFF' }, // a lead byte alone is no character
    { 949, { 0xB0, 0xA1 }, u'\uAC00' }, // 가
    { 1253, { 0xAA }, u'\uFFFF' }, // undefined in Greek
    { 20127, { 0x41 }, u'A' },
};

TEST(CodePageDecoder, DecodesSingleBytesAndPairsOfTheNamedPage)
{
    for (const DecodeCase& c : kCases) {
        ASSERT_TRUE(CodePageDecoder::knows(c.codePage)) << c.codePage;
        CodePageDecoder decoder(c.codePage);
        ASSERT_TRUE(decoder.isOpen()) << c.codePage;
        EXPECT_EQ(int(decoder.decode(c.bytes.data(), c.bytes.size())), int(c.expected)) << c.codePage;
    }
}

TEST(CodePageDecoder, AnUnknownPageIsNotOpened)
{
    EXPECT_FALSE(CodePageDecoder::knows(12345));
    EXPECT_FALSE(CodePageDecoder(12345).isOpen());
}

// One decoder serves a whole table: a failed pair leaves nothing behind for the next one.
TEST(CodePageDecoder, EachCallStartsAfresh)
{
    CodePageDecoder decoder(932);
    const unsigned char lead = 0x82;
    EXPECT_EQ(int(decoder.decode(&lead, 1)), 0xFFFF);
    const unsigned char pair[2] = { 0x82, 0xA0 };
    EXPECT_EQ(int(decoder.decode(pair, 2)), 0x3042);
    const unsigned char letter = 0x41;
    EXPECT_EQ(int(decoder.decode(&letter, 1)), 0x41);
}

} // namespace
