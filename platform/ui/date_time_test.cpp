/*
 * Checks the conversions between Qt date-times, day-based values and formatted text by sending
 * known moments through them and comparing the results. Expected values are mostly built with
 * at(), so the text cases also rest on toTDateTime, which the first test pins to plain numbers.
 * The time zone test changes the TZ variable of the whole process and has to put it back before it
 * ends.
 */
#include "platform/ui/date_time.h"

#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// No locale is given, so the C locale of the struct's default applies.
const DateTimeFormats kGerman{QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss")};

TDateTime at(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return toTDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec)));
}

TEST(DateTime, CountsDaysSinceTheEndOf1899WithTheTimeAsFraction)
{
    EXPECT_DOUBLE_EQ(at(1899, 12, 30, 0, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(at(1899, 12, 31, 12, 0, 0, 0), 1.5);
    EXPECT_DOUBLE_EQ(at(1900, 1, 1, 18, 0, 0, 0), 2.75);
    // Before day zero the time still counts away from zero: day -1 at 06:00 is -1 - 0.25 = -1.25,
    // not -0.75.
    EXPECT_DOUBLE_EQ(at(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_DOUBLE_EQ(at(2024, 2, 29, 0, 0, 0, 0), 45351.0);
}

TEST(DateTime, ConvertsBackToTheSameMoment)
{
    // The last value is 18 December 2025, 10:15, whose fraction 10.25 / 24 has no exact binary
    // form.
    for (const TDateTime value : {0.0, 1.5, 2.75, -1.25, 45351.0, 46009.427083333336}) {
        SCOPED_TRACE(value);
        // The tolerance of 1e-9 days is about 0.09 ms, so an error of a whole millisecond fails.
        EXPECT_NEAR(toTDateTime(fromTDateTime(value)), value, 1e-9);
    }
    // A fraction a hair below the next midnight rounds to it, not to an invalid time.
    EXPECT_EQ(fromTDateTime(45351.0 - 1e-12), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
}

TEST(DateTime, TextConversionCutsToWholeSeconds)
{
    const struct {
        TDateTime value;
        DateTimeFormats formats;
        TDateTime expected;
    } cases[] = {
        {at(2026, 12, 18, 10, 15, 30, 750), kGerman, at(2026, 12, 18, 10, 15, 30, 0)},
        // The last millisecond of a day keeps its day.
        {at(2026, 12, 31, 23, 59, 59, 999), kGerman, at(2026, 12, 31, 23, 59, 59, 0)},
        // Midnight is written without its time and read back as midnight.
        {at(2026, 1, 1, 0, 0, 0, 0), kGerman, at(2026, 1, 1, 0, 0, 0, 0)},
        // What the formats do not show is lost the same way.
        {at(2026, 5, 7, 8, 9, 59, 999), {QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm")},
         at(2026, 5, 7, 8, 9, 0, 0)},
        {at(2026, 5, 7, 20, 9, 10, 500), {QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP")},
         at(2026, 5, 7, 20, 9, 10, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dateTimeToText(c.value, c.formats).toStdString());
        EXPECT_NEAR(convertThroughText(c.value, c.formats), c.expected, 1e-9);
    }
}

TEST(DateTime, TwoDigitYearsTakeTheCenturyNearestToToday)
{
    const DateTimeFormats shortYear{QStringLiteral("d/M/yy"), QStringLiteral("HH:mm:ss")};
    const TDateTime now = toTDateTime(QDateTime::currentDateTime());
    const TDateTime cut = convertThroughText(now, shortYear);
    // The text drops the milliseconds, so the result may lie up to one second before now, but
    // never after it.
    EXPECT_NEAR(cut, now, 1.0 / 86400);
    EXPECT_LE(cut, now);

    const int thisYear = QDate::currentDate().year();
    // Forty years to either side leave one nearest century: seen from 2026, "86" is 1986 (40 years
    // away), not 2086 (60 years).
    const QDate farBack(thisYear - 40, 6, 1);
    const QDate ahead(thisYear + 40, 6, 1);
    for (const QDate& date : {farBack, ahead}) {
        SCOPED_TRACE(date.toString().toStdString());
        const TDateTime value = toTDateTime(QDateTime(date, QTime(9, 30, 15)));
        EXPECT_NEAR(convertThroughText(value, shortYear), value, 1e-9);
    }
}

TEST(DateTime, LocaleFormatsKeepWholeSecondsWithoutTheTimeZone)
{
    // An afternoon hour: a 12-hour format that lost its day period would read 14:07 back as 02:07.
    const TDateTime value = at(2026, 12, 18, 14, 7, 9, 321);
    const TDateTime expected = at(2026, 12, 18, 14, 7, 9, 0);
    for (const char* name : {"C", "de_DE", "de_CH", "en_US", "en_GB", "fr_FR", "nl_NL", "pl_PL", "tr_TR", "ja_JP",
                             "ko_KR", "ar_EG", "fa_IR", "hi_IN"}) {
        const DateTimeFormats formats = dateTimeFormatsOf(QLocale(QLatin1String(name)));
        SCOPED_TRACE(std::string(name) + ": " + dateTimeToText(value, formats).toStdString());
        EXPECT_NEAR(convertThroughText(value, formats), expected, 1e-9);
    }
    EXPECT_NEAR(convertThroughText(value, systemDateTimeFormats()), expected, 1e-9);
}

TEST(DateTime, UnreadableTextIsAnError)
{
    EXPECT_THROW(textToDateTime(QStringLiteral("kein Datum"), kGerman), PlatformError);
}

} // namespace

namespace {

// The day-based value has no time zone: a wall-clock time that a daylight-saving change skips
// in the local zone (here 31 March 2024, 02:00 to 03:00 in Berlin) still converts to itself.
TEST(DateTime, TextConversionIgnoresTheLocalTimeZone)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Computed from the day count, because at() goes through a local QDateTime, which cannot keep
    // 02:30:15 on this day.
    const TDateTime skipped = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 31)) + (2 * 3600 + 30 * 60 + 15) / 86400.0;
    // These checks must not be fatal ones, which would leave the test before TZ is restored.
    EXPECT_EQ(dateTimeToText(skipped, kGerman), QStringLiteral("31.03.2024 02:30:15"));
    EXPECT_NEAR(convertThroughText(skipped, kGerman), skipped, 1e-9);
    // A null value means that TZ was not set, so it is removed again instead of being set to an
    // empty text.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

} // namespace
