/*
 * Pins the exact text that XmlValueForms writes for date-times, twice-converted strings and
 * escaped attribute values, and checks what its readers accept. Tables of value and expected bytes
 * are run through the writer and then back through the reader, so both directions must agree. Most
 * date inputs come from at(), which relies on dayOfDate(); plain numbers such as 0.5 and -1.25 fix
 * the day count without it.
 */
#include "platform/dataset/xml_value_forms.h"

#include <gtest/gtest.h>

namespace {

// Adds the time of day as a fraction: 10:15:55 is 36955000 ms, divided by 86400000. Give a time
// only for dates from 30 December 1899 on. In a negative value the fraction counts away from zero,
// as the case -1.25 (day -1, 06:00) shows, so adding 0.25 to -1 would name another moment.
double at(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0, int ms = 0)
{
    return double(XmlValueForms::dayOfDate(year, month, day))
        + (((hours * 60 + minutes) * 60 + seconds) * 1000 + ms) / 86400000.0;
}

TEST(XmlValueForms, DateTimeForms)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        { 0.0, "18991230" },
        { at(2024, 3, 5), "20240305" },
        { at(2024, 3, 5, 10, 15, 55), "20240305T10:15:55000" },
        { at(2024, 3, 5, 0, 0, 0, 1), "20240305T00:00:00001" },
        { at(2024, 3, 5, 23, 59, 59, 999), "20240305T23:59:59999" },
        { at(2024, 3, 5, 0, 0, 7, 50), "20240305T00:00:07050" },
        { 0.5, "18991230T12:00:00000" },
        { 1.0, "18991231" },
        { 2.0, "19000101" },
        { -1.25, "18991229T06:00:00000" },
        { at(2000, 2, 29), "20000229" },
        { at(1, 1, 1), "00010101" },
        { at(9999, 12, 31, 23, 59, 59, 999), "99991231T23:59:59999" },
        // Rounded to the millisecond, a time just short of midnight is the next day's midnight.
        { at(2024, 3, 5) - 1e-10, "20240305" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlValueForms::dateTimeText(c.value), QByteArray(c.text)) << c.text;
        const std::optional<double> back = XmlValueForms::parseDateTime(c.text);
        // Must be an ASSERT, since dereferencing an empty optional in the next step would be
        // undefined.
        ASSERT_TRUE(back.has_value()) << c.text;
        // Compares texts, not doubles: the value just short of midnight reads back as midnight
        // itself, a different double with the same text.
        EXPECT_EQ(XmlValueForms::dateTimeText(*back), QByteArray(c.text));
    }
}

TEST(XmlValueForms, DateTimeReaderAcceptsTwoDigitSecondsAndRefusesNonsense)
{
    // Here the doubles themselves must be equal, so the reader has to end up with the same sum of
    // day and fraction as at().
    EXPECT_EQ(XmlValueForms::parseDateTime("20240305T10:15:55"), at(2024, 3, 5, 10, 15, 55));
    // Among these are month 13, 30 February, year 0, hour 24, minute 60, second 60, four-digit
    // seconds and a trailing space.
    for (const char* bad : { "", "2024", "2024030", "20241305", "20240230", "00000101", "20240305T",
             "20240305T24:00:00000", "20240305T10:60:00000", "20240305T10:15:60000", "20240305T10:15:5500",
             "20240305x10:15:55", "2024-03-05", "20240305T10:15:55000 " }) {
        EXPECT_FALSE(XmlValueForms::parseDateTime(bad).has_value()) << bad;
    }
}

TEST(XmlValueForms, ValidRangeIsYearOneToNineThousandNineHundredNinetyNine)
{
    EXPECT_TRUE(XmlValueForms::isValidDateTime(at(1, 1, 1)));
    EXPECT_TRUE(XmlValueForms::isValidDateTime(at(9999, 12, 31, 23, 59, 59)));
    EXPECT_FALSE(XmlValueForms::isValidDateTime(at(1, 1, 1) - 1));
    EXPECT_FALSE(XmlValueForms::isValidDateTime(at(9999, 12, 31) + 1));
    EXPECT_FALSE(XmlValueForms::isValidDateTime(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(XmlValueForms::isValidDateTime(std::numeric_limits<double>::infinity()));
    // 1e300 does not fit a qint64 day number, so the range has to be checked before any conversion
    // to an integer.
    EXPECT_FALSE(XmlValueForms::isValidDateTime(1e300));
}

// Ü shows both steps: U+00DC becomes C3 9C, which Windows-1252 reads as Ã and œ, and these become
// C3 83 and C5 93.
TEST(XmlValueForms, StringUniConvertsTwiceThroughWindows1252)
{
    // Literals are split after \x9C because a hex escape swallows all hex digits that follow, and
    // the b of "bung" is one.
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        { QStringLiteral("plain ASCII <&>"), "plain ASCII <&>" },
        { QString::fromUtf8("\xC3\x9C"
                            "bung"),
            "\xC3\x83\xC5\x93"
            "bung" }, // Übung
        { QString(QChar(0x00E4)), "\xC3\x83\xC2\xA4" }, // ä
        // A of three UTF-8 bytes: E2 82 AC are â, ‚ and ¬ in Windows-1252.
        { QString(QChar(0x20AC)), "\xC3\xA2\xE2\x80\x9A\xC2\xAC" },
        // Á is C3 81; 81 has no character in Windows-1252 and stands for U+0081.
        { QString(QChar(0x00C1)), "\xC3\x83\xC2\x81" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlValueForms::stringUniEncode(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(XmlValueForms::stringUniDecode(c.bytes), c.text) << c.text.toStdString();
    }
}

TEST(XmlValueForms, StringUniEncodesEachUtf16UnitOnItsOwn)
{
    // U+1F600 is the pair D83D DE00; each unit becomes three bytes (ED A0 BD, ED B8 80) before
    // the second conversion.
    const QString emoji = QString::fromUtf16(u"\U0001F600");
    const QByteArray encoded = XmlValueForms::stringUniEncode(emoji);
    // In the second step ED, A0, BD and B8 become two bytes each, while 80 is the euro sign in
    // Windows-1252 and becomes E2 82 AC.
    EXPECT_EQ(encoded, QByteArray("\xC3\xAD\xC2\xA0\xC2\xBD\xC3\xAD\xC2\xB8\xE2\x82\xAC"));
    // The reader must join surrogates that arrive as separate three-byte sequences, which strict
    // UTF-8 decoding refuses.
    EXPECT_EQ(XmlValueForms::stringUniDecode(encoded), emoji);
}

TEST(XmlValueForms, StringUniReaderTakesSingleConvertedAndBrokenTextAsWell)
{
    // Written by a program that converts once.
    EXPECT_EQ(XmlValueForms::stringUniDecode("\xC3\x9C"
                                             "bung"),
        QString::fromUtf8("\xC3\x9C"
                          "bung"));
    // Undoing one conversion gives the euro sign, whose Windows-1252 byte 80 is not UTF-8 by
    // itself, so this cannot be the double form.
    EXPECT_EQ(XmlValueForms::stringUniDecode("\xE2\x82\xAC"), QString(QChar(0x20AC)));
    // Not UTF-8 at all: read leniently, never thrown.
    EXPECT_FALSE(XmlValueForms::stringUniDecode("\xFF\xFE"
                                                "abc")
                     .isEmpty());
}

TEST(XmlValueForms, EscapesExactlyTheNineCharacters)
{
    QByteArray out;
    XmlValueForms::appendEscaped(out,
        "<>&'\"\r\n\t\\ /=;#%\x01\x7F"
        "\xC3\xA4");
    // CR, LF and TAB need entities because an XML parser turns raw ones in an attribute into
    // spaces. The bytes C3 A4 must pass through untouched, or UTF-8 text would break.
    EXPECT_EQ(out,
        QByteArray("&lt;&gt;&amp;&apos;&quot;&#013;&#010;&#009;&#092; /=;#%\x01\x7F"
                   "\xC3\xA4"));
}

} // namespace
