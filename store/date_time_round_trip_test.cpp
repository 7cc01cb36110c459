/*
 * Holds DateTimeRoundTrip to one measure: its results must equal those of convertThroughText,
 * value for value and failure for failure. The first test sends each pair of format set and probe
 * value down both roads, with a PlatformError turned into an empty optional so that failures
 * compare like results. The second checks which format sets skip the text, since the comparison
 * would also pass if none did.
 */
#include "store/date_time_round_trip.h"

#include "platform/ui/platform_error.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<TDateTime> throughText(TDateTime value, const DateTimeFormats& formats)
{
    try {
        return convertThroughText(value, formats);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

std::optional<TDateTime> roundTrip(TDateTime value, const DateTimeFormats& formats)
{
    // The converter is built inside the try, so an error from its constructor counts as a failed
    // conversion too.
    try {
        return DateTimeRoundTrip(formats).convert(value);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

std::vector<TDateTime> probeValues()
{
    const int thisYear = QDate::currentDate().year();
    std::vector<TDateTime> values;
    // Lesson time stamps: a start in whole seconds plus 8.64 seconds per task.
    const TDateTime start = toTDateTime(QDateTime(QDate(thisYear, 3, 5), QTime(10, 15, 30)));
    // Steps of 7 end at 9996, which gives 1429 values 60.48 seconds apart, so the fraction of a
    // second differs from one probe to the next.
    for (int task = 0; task < 10001; task += 7)
        values.push_back(start + task / 10000.0);
    // Milliseconds that round up to the next second, the next day, and exact midnights.
    const TDateTime day = toTDateTime(QDateTime(QDate(thisYear, 12, 31), QTime(0, 0)));
    // On 31 December a carry reaches the year: 86'399'999.6 ms rounds up to midnight of 1 January,
    // while 86'399'999.4 ms rounds down and stays in the old year.
    for (double ms : {0.0, 0.4, 0.5, 499.5, 999.4, 999.5, 86'399'999.4, 86'399'999.6, 43'200'000.0})
        values.push_back(day + ms / 86'400'000.0);
    // Years the two-digit form reads into another century, and years of fewer digits.
    for (int year : {thisYear - 49, thisYear - 50, thisYear - 51, thisYear + 49, thisYear + 51, 1950, 999, 1})
        values.push_back(toTDateTime(QDateTime(QDate(year, 6, 15), QTime(12, 34, 56, 789))));
    values.push_back(0.0);
    values.push_back(-1.25); // before the epoch
    return values;
}

} // namespace

TEST(DateTimeRoundTrip, GivesWhatTheTextConversionGivesForLocalesAndOwnFormats)
{
    std::vector<DateTimeFormats> cases;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
             QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedKingdom),
             QLocale(QLocale::French, QLocale::France), QLocale(QLocale::Japanese, QLocale::Japan),
             QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::Arabic, QLocale::Egypt)})
        cases.push_back(dateTimeFormatsOf(locale));
    const QLocale german(QLocale::German, QLocale::Germany);
    // Some of these lose part of the value: with "HH:mm" 10:15:30 comes back as 10:15:00. The two
    // roads must agree there as well.
    for (const auto& [date, time] : std::initializer_list<std::pair<const char*, const char*>> {
             {"yyyy-MM-dd", "HH:mm:ss"}, {"dd.MM.yy", "H:mm:ss"}, {"d. MMMM yyyy", "HH:mm:ss"},
             {"dd/MM/yyyy", "HH:mm"}, {"dd.MM.yyyy", "HH:mm:ss.zzz"}, {"dd.MM.yyyy", "h:mm:ss AP"},
             {"'am' d.M.yyyy", "HH:mm:ss"}, {"dd.MM.yyyy", "HHmmss"}, {"ddd dd.MM.yyyy", "HH:mm:ss"},
             {"MM.yyyy", "HH:mm:ss"}})
        cases.push_back({QString::fromLatin1(date), QString::fromLatin1(time), german});

    const std::vector<TDateTime> values = probeValues();
    for (const DateTimeFormats& formats : cases) {
        for (TDateTime value : values) {
            const auto expected = throughText(value, formats);
            const auto actual = roundTrip(value, formats);
            // Has to come before the values are compared: below, only expected is tested before
            // both optionals are read.
            ASSERT_EQ(actual.has_value(), expected.has_value())
                << qPrintable(formats.shortDate) << " " << qPrintable(formats.longTime) << " " << value;
            if (expected) {
                // The same double, bit for bit: the value is a key of the lesson table.
                ASSERT_EQ(*actual, *expected)
                    << qPrintable(formats.shortDate) << " " << qPrintable(formats.longTime) << " " << value;
            }
        }
    }
}

TEST(DateTimeRoundTrip, SkipsTheTextOnlyForFormatsThatShowEverythingToTheSecond)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_TRUE(DateTimeRoundTrip(dateTimeFormatsOf(QLocale::c())).direct());
    EXPECT_TRUE(DateTimeRoundTrip(dateTimeFormatsOf(german)).direct());
    // Each of the three sets breaks one condition: no seconds, a 12-hour clock, and a part finer
    // than the second.
    const DateTimeFormats minutes {QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm"), german};
    const DateTimeFormats twelveHours {QStringLiteral("dd.MM.yyyy"), QStringLiteral("h:mm:ss AP"), german};
    const DateTimeFormats milliseconds {QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss.zzz"), german};
    EXPECT_FALSE(DateTimeRoundTrip(minutes).direct());
    EXPECT_FALSE(DateTimeRoundTrip(twelveHours).direct());
    EXPECT_FALSE(DateTimeRoundTrip(milliseconds).direct());
}
