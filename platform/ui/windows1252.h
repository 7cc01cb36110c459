#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The Windows-1252 code page, the one table of it in the program: the single-byte texts of the
// datapacket (field and property names, single-byte text values) and the second step of its
// "string.uni" value form, plain-text documents, metafile text and help pages. The five bytes
// the code page leaves undefined (81, 8D, 8F, 90, 9D) map to the control characters of the
// same number, as Windows does, so every byte has exactly one character and back: the export's
// "string.uni" form runs UTF-8 bytes through the page, and those bytes do occur there.
class Windows1252 {
public:
    static QChar toUnicode(quint8 byte);
    // The byte of a character, or nullopt when the code page has none for it.
    static std::optional<quint8> fromUnicode(char16_t ch);
    // Whether the code page gives the byte a character of its own (false for the five above).
    static bool defines(quint8 byte);

    static QString decode(QByteArrayView bytes);
    // Characters without a byte become '?'.
    static QByteArray encode(QStringView text);
};
