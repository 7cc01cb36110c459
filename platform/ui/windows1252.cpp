/*
 * Converts between bytes and UTF-16 units one for one, with a table only for the range where the
 * code page departs from Latin-1. decode and encode go through toUnicode and fromUnicode unit by
 * unit.
 */
#include "platform/ui/windows1252.h"

#include <array>

namespace {

// Bytes 80 to 9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

} // namespace

QChar Windows1252::toUnicode(quint8 byte)
{
    // Byte 85, for example, takes entry 5 of the table, 2026.
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kHigh[byte - 0x80]);
    return QChar(char16_t(byte));
}

bool Windows1252::defines(quint8 byte)
{
    return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

std::optional<quint8> Windows1252::fromUnicode(char16_t ch)
{
    // Characters 80 to 9F are left to the search: 0081 is found at entry 1 and gives byte 81, but
    // 0080 is not in the table and has no byte.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return quint8(ch);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == ch)
            return quint8(0x80 + i);
    }
    return std::nullopt;
}

QString Windows1252::decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = toUnicode(quint8(bytes[i]));
    return text;
}

QByteArray Windows1252::encode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::optional<quint8> byte = fromUnicode(text[i].unicode());
        bytes[i] = char(byte.value_or(quint8('?')));
    }
    return bytes;
}
