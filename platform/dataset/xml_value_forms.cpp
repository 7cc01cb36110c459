/*
 * Converts values between their form in memory and the text in XML attributes: date-times held as
 * a number of days, wide text encoded twice, and the escaping of special characters. Both date
 * directions go through a day number counted from the same offset, so parsing can check a date by
 * converting it back. The text functions share a UTF-8 encoder and decoder that let single
 * surrogates through, which is what allows a pair to survive being encoded unit by unit. Apart
 * from constants there is no shared state.
 */
#include "platform/dataset/xml_value_forms.h"

#include "platform/ui/windows1252.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kMsPerDay = 86400000;

// Days since 1 January 1970 of a proleptic Gregorian date, and back (Howard Hinnant's
// algorithms, exact for every year).
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Division truncates towards zero, so 399 is subtracted first to round negative years down:
    // year -1 falls in era -1.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Days since 1 March. For 30 December: (153 * 9 + 2) / 5 = 275, plus 30 - 1, gives 304.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January
    // 1970.
    return era * 146097 + qint64(doe) - 719468;
}

// This is -25569, so 1 January 1970 is day 25569 of the platform.
constexpr qint64 kEpochOffset = daysFromCivil(1899, 12, 30); // day 0 of the platform
constexpr qint64 kFirstDay = daysFromCivil(1, 1, 1) - kEpochOffset;
constexpr qint64 kLastDay = daysFromCivil(9999, 12, 31) - kEpochOffset;

// Encodes one UTF-16 unit, not one character: each half of a surrogate pair becomes its own three
// bytes. fromCodePoints puts such halves back side by side, which restores the pair.
void appendUtf8(QByteArray& out, char16_t unit)
{
    if (unit < 0x80) {
        out.append(char(unit));
    } else if (unit < 0x800) {
        out.append(char(0xC0 | (unit >> 6)));
        out.append(char(0x80 | (unit & 0x3F)));
    } else {
        out.append(char(0xE0 | (unit >> 12)));
        out.append(char(0x80 | ((unit >> 6) & 0x3F)));
        out.append(char(0x80 | (unit & 0x3F)));
    }
}

// Decodes UTF-8 into code points; each code point of one to three bytes is taken as is (also
// a lone surrogate written as three bytes), four bytes give a code point above the BMP.
// nullopt on a malformed sequence.
std::optional<std::vector<char32_t>> decodeUtf8(QByteArrayView bytes)
{
    std::vector<char32_t> points;
    points.reserve(std::size_t(bytes.size()));
    qsizetype i = 0;
    while (i < bytes.size()) {
        const quint8 lead = quint8(bytes[i]);
        int extra = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return std::nullopt;
        }
        // The lead byte and its extra bytes must all be present, otherwise the loop below would
        // read past the end.
        if (bytes.size() - i <= extra)
            return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const quint8 next = quint8(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        // The smallest code point for each length; a longer form than needed is refused, for
        // example C0 80, which would give 0.
        static constexpr char32_t kMinimum[] = { 0, 0x80, 0x800, 0x10000 };
        if (point < kMinimum[extra] || point > 0x10FFFF)
            return std::nullopt;
        points.push_back(point);
        i += extra + 1;
    }
    return points;
}

QString fromCodePoints(const std::vector<char32_t>& points)
{
    QString text;
    text.reserve(qsizetype(points.size()));
    for (const char32_t point : points) {
        // For U+1F600 the remainder F600 splits into 3D and 200, giving D83D and DE00.
        if (point >= 0x10000) {
            text.append(QChar(char16_t(0xD800 + ((point - 0x10000) >> 10))));
            text.append(QChar(char16_t(0xDC00 + ((point - 0x10000) & 0x3FF))));
        } else {
            text.append(QChar(char16_t(point)));
        }
    }
    return text;
}

bool isAscii(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (quint8(c) >= 0x80)
            return false;
    }
    return true;
}

// Reads exactly count digits, without sign or spaces, and fails if the text is too short, so
// callers need no length check of their own. After a failure value may hold part of the number.
bool readDigits(QByteArrayView text, qsizetype at, int count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

bool XmlValueForms::isValidDateTime(double value)
{
    // The limits lie a whole day outside the range because the time moves away from zero: noon on
    // the first day is kFirstDay - 0.5. NaN and infinities are refused first.
    return std::isfinite(value) && value > double(kFirstDay - 1) && value < double(kLastDay + 1);
}

// The inverse of daysFromCivil. For day 0, z is 693899, era 4 and doe 109511; that gives yoe 299,
// doy 304 and mp 9, hence 30 December 1899.
XmlValueForms::Date XmlValueForms::dateOfDay(qint64 dayNumber)
{
    const qint64 z = dayNumber + kEpochOffset + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The leap days are taken out before dividing by 365, otherwise the last days of a cycle would
    // count as a further year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const qint64 y = qint64(yoe) + era * 400 + (m <= 2 ? 1 : 0);
    return { int(y), int(m), int(d) };
}

// Does not check the date: 31 April gives the same number as 1 May, which parseDateTime relies on
// to detect it.
qint64 XmlValueForms::dayOfDate(int year, int month, int day)
{
    return daysFromCivil(year, unsigned(month), unsigned(day)) - kEpochOffset;
}

QByteArray XmlValueForms::dateTimeText(double value)
{
    // The integer part is the day, the fraction (taken as positive also before 1899) the time.
    qint64 day = qint64(std::trunc(value));
    // For -1.25 the day is -1 and the fraction 0.25, that is 29 December 1899 at 06:00.
    qint64 ms = std::llround(std::fabs(value - double(day)) * double(kMsPerDay));
    // Rounding can reach a full day, as with 1.999999999999, which would print as hour 24; it
    // becomes midnight of the next day.
    if (ms >= kMsPerDay) {
        ms = 0;
        day += 1;
    }
    const Date date = dateOfDay(day);
    const int hours = int(ms / 3600000);
    const int minutes = int(ms / 60000 % 60);
    // Milliseconds within the minute, so the five digits are seconds and thousandses without a
    // separator: 12.345 seconds is 12345.
    const int millis = int(ms % 60000);
    if (date.year >= 0 && date.year <= 9999) {
        // Every row has eight of these: the digits are put in place instead of formatted.
        char text[20];
        const auto digits = [&text](int at, int number, int width) {
            for (int i = width - 1; i >= 0; --i, number /= 10)
                text[at + i] = char('0' + number % 10);
        };
        digits(0, date.year, 4);
        digits(4, date.month, 2);
        digits(6, date.day, 2);
        // Midnight is written as the date alone; parseDateTime reads eight characters as time
        // zero.
        if (ms == 0)
            return QByteArray(text, 8);
        text[8] = 'T';
        digits(9, hours, 2);
        text[11] = ':';
        digits(12, minutes, 2);
        text[14] = ':';
        digits(15, millis, 5);
        // The length is passed because the buffer is filled completely and has no terminating
        // zero.
        return QByteArray(text, 20);
    }
    char text[40];
    if (ms == 0) {
        std::snprintf(text, sizeof text, "%04d%02d%02d", date.year, date.month, date.day);
    } else {
        std::snprintf(text, sizeof text, "%04d%02d%02dT%02d:%02d:%05d", date.year, date.month, date.day,
            hours, minutes, millis);
    }
    return QByteArray(text);
}

std::optional<double> XmlValueForms::parseDateTime(QByteArrayView text)
{
    int year = 0, month = 0, day = 0;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 4, 2, month) || !readDigits(text, 6, 2, day))
        return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const qint64 dayNumber = dayOfDate(year, month, day);
    const Date check = dateOfDay(dayNumber);
    // A day the month does not have runs into a later month: 20230230 comes back as 2 March and is
    // refused. The year needs no check, since two digits of days cannot reach the same date a year
    // on.
    if (check.month != month || check.day != day)
        return std::nullopt;
    qint64 ms = 0;
    if (text.size() > 8) {
        int hours = 0, minutes = 0, seconds = 0;
        if (text[8] != 'T' || !readDigits(text, 9, 2, hours) || text.size() < 12 || text[11] != ':'
            || !readDigits(text, 12, 2, minutes) || text.size() < 15 || text[14] != ':')
            return std::nullopt;
        // Five digits are seconds with milliseconds, two are whole seconds; 07 and 07000 both give
        // 7000.
        const qsizetype secondsDigits = text.size() - 15;
        if (secondsDigits == 5 && readDigits(text, 15, 5, seconds)) {
            ms = seconds;
        } else if (secondsDigits == 2 && readDigits(text, 15, 2, seconds)) {
            ms = qint64(seconds) * 1000;
        } else {
            return std::nullopt;
        }
        // ms still holds only the part below a minute here, so the check must come before hours
        // and minutes are added.
        if (hours > 23 || minutes > 59 || ms >= 60000)
            return std::nullopt;
        ms += qint64(hours) * 3600000 + qint64(minutes) * 60000;
    }
    const double fraction = double(ms) / double(kMsPerDay);
    // Before day 0 the time is subtracted, mirroring dateTimeText: 18991229T06:00:00000 gives
    // -1.25.
    const double value = dayNumber < 0 ? double(dayNumber) - fraction : double(dayNumber) + fraction;
    if (!isValidDateTime(value))
        return std::nullopt;
    return value;
}

QByteArray XmlValueForms::stringUniEncode(QStringView text)
{
    QByteArray first;
    first.reserve(text.size());
    bool high = false;
    for (const QChar ch : text) {
        appendUtf8(first, ch.unicode());
        high = high || ch.unicode() >= 0x80;
    }
    // ASCII bytes would pass the second encoding unchanged, so it can be left out.
    if (!high)
        return first;
    QByteArray second;
    second.reserve(first.size() * 2);
    // Each UTF-8 byte is taken as a Windows-1252 character and encoded again.
    for (const char byte : first)
        appendUtf8(second, Windows1252::toUnicode(quint8(byte)).unicode());
    return second;
}

QString XmlValueForms::stringUniDecode(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());
    const std::optional<std::vector<char32_t>> outer = decodeUtf8(bytes);
    if (!outer)
        return QString::fromUtf8(bytes.data(), bytes.size());
    QByteArray inner;
    inner.reserve(qsizetype(outer->size()));
    for (const char32_t point : *outer) {
        const std::optional<quint8> byte
            = point < 0x10000 ? Windows1252::fromUnicode(char16_t(point)) : std::nullopt;
        // A character outside Windows-1252 cannot come from a second encoding, so the text was
        // encoded once and is returned as decoded.
        if (!byte)
            return fromCodePoints(*outer);
        inner.append(char(*byte));
    }
    const std::optional<std::vector<char32_t>> units = decodeUtf8(inner);
    // The same holds if the bytes are not UTF-8: a single U+00C4 gives the lone byte C4 and stays
    // as it is.
    if (!units)
        return fromCodePoints(*outer);
    return fromCodePoints(*units);
}

void XmlValueForms::appendEscaped(QByteArray& out, QByteArrayView value)
{
    // Start of the run not yet copied. Unescaped bytes are appended in one piece before the next
    // entity: a<b gives a, then &lt;, and the b after the loop.
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char* entity = nullptr;
        switch (value[i]) {
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '&':
            entity = "&amp;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '"':
            entity = "&quot;";
            break;
        // Carriage return, line feed and tab are written as references because an XML reader turns
        // them into spaces when they stand literally in an attribute.
        case '\r':
            entity = "&#013;";
            break;
        case '\n':
            entity = "&#010;";
            break;
        case '\t':
            entity = "&#009;";
            break;
        case '\\':
            entity = "&#092;";
            break;
        default:
            // Continues the for loop, not the switch, so the run goes on growing. Bytes of
            // multi-byte UTF-8 characters end up here too, since they are all 0x80 or above.
            continue;
        }
        out.append(value.sliced(plainFrom, i - plainFrom));
        out.append(entity);
        plainFrom = i + 1;
    }
    out.append(value.sliced(plainFrom));
}
