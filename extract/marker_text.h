#pragma once

#include <QString>
#include <QStringView>

// The tests the splitter makes on an item's text. Every test works on the text lower-cased for
// the letters A to Z only: other letters (Ä, Ö, Ü among them) stay as they are, so "LÖSUNG=" is
// no solution marker. The functions fold while they compare and never copy the text, because the
// splitter runs them over every item of long documents.
namespace MarkerText {

// The text lower-cased for A to Z only.
QString lowerAToZ(QStringView text);

// The first "aufgabe=" starts at character 1 or 2 (at most one character before it).
bool isTaskMarker(QStringView text);
// "lösung=" anywhere.
bool isSolutionMarker(QStringView text);
// A non-text item, or a text greater than " " by code value (a longer text being greater when
// the shorter one is its beginning): the empty text, a single space and any text whose first
// character lies below the space are blank.
bool isContentItem(int styleNo, QStringView text);

// The digits after the first "aufgabe=": characters before the first digit are passed over, the
// first non-digit after it ends the number. Empty when there is no "aufgabe=" or no digit.
QString readTaskNumber(QStringView text);

// The decimal text as a 32-bit signed integer; throws PlatformError
// "'<text>' ist kein gültiger Integerwert" when it is empty, not decimal or too large.
int toInteger(const QString& text);

} // namespace MarkerText
