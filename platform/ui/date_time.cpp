#include "platform/ui/date_time.h"

#include "platform/ui/platform_error.h"

#include <QLocale>

#include <cmath>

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

TDateTime toTDateTime(const QDateTime& local)
{
    const double days = static_cast<double>(epoch().daysTo(local.date()));
    const double fraction = static_cast<double>(local.time().msecsSinceStartOfDay()) / kMsecsPerDay;
    // Before the epoch the fraction still counts forward from the day's midnight.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime fromTDateTime(TDateTime value)
{
    double whole = std::trunc(value);
    qint64 msecs = std::llround(std::fabs(value - whole) * kMsecsPerDay);
    if (msecs >= kMsecsPerDay) {
        msecs -= kMsecsPerDay;
        whole += value >= 0 ? 1 : -1;
    }
    const QDate date = epoch().addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs)));
}

QString dateTimeToText(TDateTime value, const DateTimeFormats& formats)
{
    const QLocale& locale = formats.locale;
    const QDateTime moment = fromTDateTime(value);
    QString text = locale.toString(moment.date(), formats.shortDate);
    if (moment.time().msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + locale.toString(moment.time(), formats.longTime);
    return text;
}

TDateTime textToDateTime(const QString& text, const DateTimeFormats& formats)
{
    const QLocale& locale = formats.locale;
    const QString trimmed = text.trimmed();
    QDateTime moment = locale.toDateTime(trimmed, formats.shortDate + QLatin1Char(' ') + formats.longTime);
    if (!moment.isValid()) {
        const QDate date = locale.toDate(trimmed, formats.shortDate);
        if (date.isValid())
            moment = QDateTime(date, QTime(0, 0));
    }
    if (!moment.isValid())
        throw PlatformError(QStringLiteral("'%1' ist kein gültiges Datum und Uhrzeit").arg(text));
    if (hasTwoDigitYear(formats.shortDate))
        moment.setDate(inNearestCentury(moment.date()));
    return toTDateTime(moment);
}

TDateTime convertThroughText(TDateTime value, const DateTimeFormats& formats)
{
    return textToDateTime(dateTimeToText(value, formats), formats);
}
