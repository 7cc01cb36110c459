#include "platform/ui/date_time.h"

#include "platform/ui/platform_error.h"

#include <QLocale>

#include <cmath>
#include <utility>

namespace {

constexpr qint64 kMsecsPerDay = 86'400'000;

QDate epoch() { return QDate(1899, 12, 30); }

// Removes the time-zone field ("t", "tt", ...) with the blanks around it from a Qt format;
// quoted literal text stays as it is.
QString withoutTimeZone(const QString& format)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            result.append(c);
        } else if (!quoted && c == QLatin1Char('t')) {
            while (result.endsWith(QLatin1Char(' ')))
                result.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
                ++i;
            while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char(' ') && result.isEmpty())
                ++i;
        } else {
            result.append(c);
        }
    }
    return result.trimmed();
}

// True when the format shows the year with exactly two digits.
bool hasTwoDigitYear(const QString& format)
{
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || c != QLatin1Char('y'))
            continue;
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == QLatin1Char('y'))
            ++run;
        return run == 2;
    }
    return false;
}

// Qt reads a two-digit year in the 1900s; the user means the century nearest to today.
QDate inNearestCentury(const QDate& date)
{
    const int today = QDate::currentDate().year();
    int year = today - today % 100 + date.year() % 100;
    if (year - today > 50)
        year -= 100;
    else if (today - year > 50)
        year += 100;
    const QDate moved(year, date.month(), date.day());
    return moved.isValid() ? moved : date;
}

} // namespace

DateTimeFormats systemDateTimeFormats() { return dateTimeFormatsOf(QLocale::system()); }

DateTimeFormats dateTimeFormatsOf(const QLocale& locale)
{
    return {locale.dateFormat(QLocale::ShortFormat), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)), locale};
}

namespace {

// The day-based value is zone-free, like a wall clock: these conversions work on date and time
// alone and never on a local QDateTime, whose time-zone lookups cost far more than the rest and
// which refuses wall-clock times that a daylight-saving change skips.
TDateTime fromDateAndTime(const QDate& date, const QTime& time)
{
    const double days = static_cast<double>(epoch().daysTo(date));
    const double fraction = static_cast<double>(time.msecsSinceStartOfDay()) / kMsecsPerDay;
    // Before the epoch the fraction still counts forward from the day's midnight.
    return days >= 0 ? days + fraction : days - fraction;
}

std::pair<QDate, QTime> dateAndTimeOf(TDateTime value)
{
    double whole = std::trunc(value);
    qint64 msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
    if (msecs >= kMsecsPerDay) {
        msecs -= kMsecsPerDay;
        whole += value >= 0 ? 1 : -1;
    }
    return {epoch().addDays(static_cast<qint64>(whole)), QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs))};
}

} // namespace

TDateTime toTDateTime(const QDateTime& local) { return fromDateAndTime(local.date(), local.time()); }

QDateTime fromTDateTime(TDateTime value)
{
    const auto [date, time] = dateAndTimeOf(value);
    return QDateTime(date, time);
}

QString dateTimeToText(TDateTime value, const DateTimeFormats& formats)
{
    const QLocale& locale = formats.locale;
    const auto [date, time] = dateAndTimeOf(value);
    QString text = locale.toString(date, formats.shortDate);
    if (time.msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + locale.toString(time, formats.longTime);
    return text;
}

TDateTime textToDateTime(const QString& text, const DateTimeFormats& formats)
{
    const QLocale& locale = formats.locale;
    const QString trimmed = text.trimmed();
    // Date and time are separated by a blank; either format may hold blanks of its own, so every
    // blank is tried as the boundary.
    QDate date;
    QTime time(0, 0);
    for (qsizetype blank = trimmed.indexOf(QLatin1Char(' ')); blank >= 0 && !date.isValid();
         blank = trimmed.indexOf(QLatin1Char(' '), blank + 1)) {
        const QTime timePart = locale.toTime(trimmed.mid(blank + 1), formats.longTime);
        if (!timePart.isValid())
            continue;
        date = locale.toDate(trimmed.left(blank), formats.shortDate);
        time = timePart;
    }
    if (!date.isValid()) {
        date = locale.toDate(trimmed, formats.shortDate);
        time = QTime(0, 0);
    }
    if (!date.isValid())
        throw PlatformError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    if (hasTwoDigitYear(formats.shortDate))
        date = inNearestCentury(date);
    return fromDateAndTime(date, time);
}

TDateTime convertThroughText(TDateTime value, const DateTimeFormats& formats)
{
    return textToDateTime(dateTimeToText(value, formats), formats);
}
