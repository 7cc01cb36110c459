#pragma once

#include <QString>

// File-name rules of the help unit. A name's extension is the part from the last dot that
// stands after the last path separator ("\", "/") or drive colon, the dot included; empty
// when there is none.
namespace helpfilenames {

QString extractFileExt(const QString& name);
// name with its extension replaced by extension (or extension appended when it has none).
QString changeFileExt(const QString& name, const QString& extension);
// Lower-cases the letters A to Z only; every other character stays.
QString lowerAsciiLetters(QString text);

} // namespace helpfilenames
