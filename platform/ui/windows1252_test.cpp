/*
 * Checks the code page over all 256 bytes in both directions, then at the borders of its special
 * range and for characters it lacks.
 */
#include "platform/ui/windows1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, EveryByteHasOneCharacterAndBack)
{
    QByteArray all;
    // An int counter, because a quint8 would wrap to 0 and never reach 256.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Windows1252::decode(all);
    // Must hold before the loop below indexes the text.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Windows1252::encode(text), all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(Windows1252::fromUnicode(text[b].unicode()), quint8(b)) << b;
}

TEST(Windows1252, UndefinedBytesAreTheirControlCharacters)
{
    // Takes both ends of the range 80 to 9F, the five undefined bytes and neighbours outside the
    // range.
    struct Case {
        quint8 byte;
        char16_t ch;
        bool defined;
    } cases[] = {
        {0x80, 0x20AC, true}, {0x81, 0x0081, false}, {0x8A, 0x0160, true}, {0x8D, 0x008D, false},
        {0x8F, 0x008F, false}, {0x90, 0x0090, false}, {0x9D, 0x009D, false}, {0x9F, 0x0178, true},
        {0xA0, 0x00A0, true}, {0xE4, 0x00E4, true}, {0x41, u'A', true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Windows1252::toUnicode(c.byte), QChar(c.ch)) << int(c.byte);
        EXPECT_EQ(Windows1252::defines(c.byte), c.defined) << int(c.byte);
    }
}

TEST(Windows1252, CharactersWithoutAByteBecomeQuestionMarks)
{
    EXPECT_EQ(Windows1252::fromUnicode(0x0080), std::nullopt); // Latin-1's 80 is the euro's byte here
    EXPECT_EQ(Windows1252::fromUnicode(0x03B1), std::nullopt);
    // The input is the euro sign, a space and a Greek alpha, written as UTF-8; they become byte
    // 80, the space and a question mark.
    EXPECT_EQ(Windows1252::encode(QString::fromUtf8("\xE2\x82\xAC \xCE\xB1")), QByteArray("\x80 ?"));
}

} // namespace
