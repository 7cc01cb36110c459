#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The Windows-1252 code page, used for the single-byte texts of the datapacket (field and
// property names, single-byte text values) and for the second step of the "string.uni" value
// form. The five bytes the code page leaves undefined (81, 8D, 8F, 90, 9D) map to the control
// characters of the same number, as Windows does, so every byte has exactly one character.
class Windows1252 {
public:
    static QChar toUnicode(quint8 byte);
    // The byte of a character, or nullopt when the code page has none for it.
    static std::optional<quint8> fromUnicode(char16_t ch);

    static QString decode(QByteArrayView bytes);
    // Characters without a byte become '?'.
    static QByteArray encode(QStringView text);
};
