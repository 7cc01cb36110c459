#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The platform's day-based date-time: the integer part counts days since 30 December 1899, the
// fraction is the time of day (0.5 is noon). The zero date-time is 0.0.
using TDateTime = double;

// The user's short date and long time formats, as Qt format strings, and the locale whose names
// (day periods, digits) they are written and read with.
struct DateTimeFormats {
    QString shortDate;
    QString longTime;
    QLocale locale = QLocale::c();
};

// The formats of the system locale (QLocale::system()), made safe to parse back: a time-zone
// name is dropped from the time format and a two-digit year is read in the century nearest to
// today.
DateTimeFormats systemDateTimeFormats();
// The same for any locale.
DateTimeFormats dateTimeFormatsOf(const QLocale& locale);

TDateTime toTDateTime(const QDateTime& local);
QDateTime fromTDateTime(TDateTime value);

// Formats the value with the short date and long time format, separated by one space; the time
// is left out when it is exactly midnight.
QString dateTimeToText(TDateTime value, const DateTimeFormats& formats);
// Parses such a text back; throws PlatformError when it cannot.
TDateTime textToDateTime(const QString& text, const DateTimeFormats& formats);
// Both in a row: with the usual formats the value keeps whole seconds.
TDateTime convertThroughText(TDateTime value, const DateTimeFormats& formats);

// The clock of the system's logic; tests use a fixed one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // local time
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
