#pragma once

#include "platform/ui/date_time.h"

// The date-time text conversion (convertThroughText) for one set of formats. Where the formats
// show the day, the month, the year, the hours of the 24-hour clock, the minutes and the seconds,
// each once and in digits or month names, and nothing finer, the text gives back the value in
// whole seconds, which is then computed without writing and parsing it; any other formats, and
// values out of the years they show safely, take the text road.
class DateTimeRoundTrip {
public:
    explicit DateTimeRoundTrip(const DateTimeFormats& formats);

    TDateTime convert(TDateTime value) const;
    // Whether values of recent years are converted without the text.
    bool direct() const { return m_direct; }

private:
    const DateTimeFormats& m_formats;
    bool m_direct = false;
    bool m_twoDigitYear = false;
};
