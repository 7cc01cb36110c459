#include "store/date_time_round_trip.h"

#include <QDate>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;

struct Run {
    QChar letter;
    qsizetype length = 0;
};

// The letter runs of a format, or false when it holds a quote (literal text) or a letter that
// is not allowed. Runs must be apart: a separator between every two fields.
bool lettersOf(const QString& format, QStringView allowed, std::vector<Run>& runs)
{
    bool lastWasLetter = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            return false;
        if (!c.isLetter()) {
            lastWasLetter = false;
            ++i;
            continue;
        }
        if (!allowed.contains(c) || lastWasLetter)
            return false;
        qsizetype length = 1;
        while (i + length < format.size() && format.at(i + length) == c)
            ++length;
        runs.push_back({c, length});
        lastWasLetter = true;
        i += length;
    }
    return true;
}

// Each letter exactly once, with a length from its list.
bool eachOnce(const std::vector<Run>& runs, QStringView letters, const std::vector<std::vector<qsizetype>>& lengths)
{
    if (qsizetype(runs.size()) != letters.size())
        return false;
    for (qsizetype l = 0; l < letters.size(); ++l) {
        int found = 0;
        for (const Run& run : runs) {
            if (run.letter != letters[l])
                continue;
            ++found;
            const auto& ok = lengths[std::size_t(l)];
            if (std::find(ok.begin(), ok.end(), run.length) == ok.end())
                return false;
        }
        if (found != 1)
            return false;
    }
    return true;
}

} // namespace

DateTimeRoundTrip::DateTimeRoundTrip(const DateTimeFormats& formats)
    : m_formats(formats)
{
    std::vector<Run> dateRuns;
    std::vector<Run> timeRuns;
    // Day numbers (no weekday names), month numbers or names, years of two or four digits;
    // hours of the 24-hour clock, minutes, seconds. No blank inside the time, so that the
    // reading splits date and time at the right blank.
    const bool dateOk = lettersOf(formats.shortDate, u"dMy", dateRuns)
        && eachOnce(dateRuns, u"dMy", {{1, 2}, {1, 2, 3, 4}, {2, 4}});
    const bool timeOk = !formats.longTime.contains(QLatin1Char(' ')) && lettersOf(formats.longTime, u"Hms", timeRuns)
        && eachOnce(timeRuns, u"Hms", {{1, 2}, {1, 2}, {1, 2}});
    m_direct = dateOk && timeOk && formats.locale.zeroDigit() == QLatin1String("0");
    if (m_direct) {
        for (const Run& run : dateRuns)
            m_twoDigitYear |= run.letter == QLatin1Char('y') && run.length == 2;
    }
}

TDateTime DateTimeRoundTrip::convert(TDateTime value) const
{
    if (m_direct && value >= 0) {
        // The day and the time of day as the text shows them: the fraction rounded to the
        // millisecond (a full day carries into the next), the milliseconds not shown.
        double whole = std::trunc(value);
        qint64 msecs = std::llround((value - whole) * kMsecsPerDay);
        if (msecs >= kMsecsPerDay) {
            msecs -= kMsecsPerDay;
            whole += 1;
        }
        const int year = QDate(1899, 12, 30).addDays(qint64(whole)).year();
        // Four digits show the year itself; two are read in the century nearest to today.
        const bool shown = m_twoDigitYear ? std::abs(year - QDate::currentDate().year()) <= 49
                                          : year >= 1000 && year <= 9999;
        if (shown) {
            const qint64 seconds = msecs / 1000;
            return whole + static_cast<double>(seconds * 1000) / kMsecsPerDay;
        }
    }
    return convertThroughText(value, m_formats);
}
