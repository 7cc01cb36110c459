/*
 * Records local times with TZ unset, pins the zone and compares the same instants again, then
 * checks that a zone already set is kept.
 */
#include "platform/system/time_zone.h"

#include <QDateTime>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

// Pinning the zone changes no local time: summer and winter, before and after a change.
TEST(TimeZone, PinningTheSystemTimeZoneKeepsEveryLocalTime)
{
    const QByteArray previous = qgetenv("TZ");
    // A null value means TZ was unset, which differs from set but empty, so each is restored in
    // its own way.
    const auto restore = [&] {
        if (previous.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
    };
    qunsetenv("TZ");
    tzset();
    // Milliseconds since the epoch; the middle four form two pairs an hour apart, and the last has
    // a fraction of a second.
    const qint64 instants[]
        = { 0, 1711846800000, 1711850400000, 1729990800000, 1729994400000, 1766059200123 };
    std::vector<QDateTime> unpinned;
    for (const qint64 ms : instants)
        unpinned.push_back(QDateTime::fromMSecsSinceEpoch(ms));
    pinSystemTimeZone();
    if (QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    }
    // Makes the C library take up the changed TZ before the second reading.
    tzset();
    for (std::size_t i = 0; i < std::size(instants); ++i) {
        const QDateTime pinned = QDateTime::fromMSecsSinceEpoch(instants[i]);
        EXPECT_EQ(pinned.date(), unpinned[i].date()) << instants[i];
        EXPECT_EQ(pinned.time(), unpinned[i].time()) << instants[i];
        // When clocks go back, two instants can share a date and time; the offset tells them
        // apart.
        EXPECT_EQ(pinned.offsetFromUtc(), unpinned[i].offsetFromUtc()) << instants[i];
    }
    // A zone the user set stays.
    qputenv("TZ", "Europe/Berlin");
    pinSystemTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    restore();
}

} // namespace
