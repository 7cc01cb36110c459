#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The value forms of the XML datapacket, shared by its writer and reader.
class XmlValueForms {
public:
    // The date-time range the platform accepts: 1 January 0001 to 31 December 9999.
    static bool isValidDateTime(double value);

    // "dateTime": "YYYYMMDD" when the time of day is exactly midnight, else
    // "YYYYMMDDTHH:MM:SSSSS" with seconds x 1000 + milliseconds in five digits. The value is
    // rounded to the millisecond first. Precondition: isValidDateTime(value).
    static QByteArray dateTimeText(double value);
    // Reads that form back; also accepts two-digit seconds ("T10:15:55"). nullopt when the text
    // is no such date-time or lies outside the valid range.
    static std::optional<double> parseDateTime(QByteArrayView text);

    // Calendar date of a day number (0 is 30 December 1899) and back, proleptic Gregorian.
    struct Date {
        int year;
        int month;
        int day;
    };
    static Date dateOfDay(qint64 dayNumber);
    static qint64 dayOfDate(int year, int month, int day);

    // "string.uni": every UTF-16 unit to UTF-8 (two bytes from 0x80, three from 0x800, each unit
    // on its own); when that holds a byte of 0x80 or more, its bytes are read as Windows-1252 and
    // turned into UTF-8 once more. ASCII stays as it is.
    static QByteArray stringUniEncode(QStringView text);
    // Undoes both steps. A text that is valid UTF-8 but not the double form (written by another
    // program with one conversion) is read with one conversion; invalid UTF-8 is read leniently.
    static QString stringUniDecode(QByteArrayView bytes);

    // Appends the attribute value with < > & ' " CR LF TAB and the backslash replaced by their
    // character entities; nothing else is replaced.
    static void appendEscaped(QByteArray& out, QByteArrayView value);
};
