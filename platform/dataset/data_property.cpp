/*
 * Builds property values in their stored binary form and decodes them again on demand. The
 * factories append little-endian bytes through appendLE and pair them with a type code. The
 * readers check the type code first and the exact byte count second, and interpret the bytes only
 * when both fit; otherwise they answer nullopt. storedLength works on raw input instead and
 * measures how many leading bytes belong to a value. The functions share no state beyond the
 * property's own type and bytes.
 */
#include "platform/dataset/data_property.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/ui/windows1252.h"

#include <QtEndian>

using namespace DatapacketFormat;

namespace {

// Shifting makes the result independent of the host's byte order. Bytes of value above size are
// dropped: 258 with size 2 gives 02 01.
void appendLE(QByteArray& out, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Does not check the range itself: at + size must lie within bytes, and size must be at most 8.
// Every caller compares lengths first.
quint64 readLE(QByteArrayView bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint64(quint8(bytes[at + i])) << (8 * i);
    return value;
}

bool isIntegerKind(quint32 type)
{
    const quint32 kind = kindOf(type);
    const quint32 size = sizeOf(type);
    return (kind == kKindSigned || kind == kKindUnsigned || kind == kKindBoolean) && !isVarying(type)
        && (size == 1 || size == 2 || size == 4 || size == 8);
}

qint64 integerOf(quint32 type, QByteArrayView bytes, qsizetype at)
{
    const int size = int(sizeOf(type));
    const quint64 raw = readLE(bytes, at, size);
    if (kindOf(type) == kKindSigned && size < 8) {
        // Extends the sign of a narrow value. For the single byte FF, raw is 255 and sign is 128:
        // 255 ^ 128 is 127, and 127 - 128 is -1. Eight bytes already fill the result and need only
        // the cast.
        const quint64 sign = quint64(1) << (8 * size - 1);
        return qint64((raw ^ sign) - sign);
    }
    return qint64(raw);
}

// Length of one element (or of a non-array value) of the type.
std::optional<qsizetype> elementLength(quint32 type, QByteArrayView bytes, qsizetype at)
{
    // For a varying type this is the width of the length prefix, not of the value.
    const qsizetype size = sizeOf(type);
    if (!isVarying(type))
        return bytes.size() - at >= size ? std::optional<qsizetype>(size) : std::nullopt;
    if (size != 1 && size != 2 && size != 4)
        return std::nullopt;
    if (bytes.size() - at < size)
        return std::nullopt;
    const quint64 length = readLE(bytes, at, int(size));
    // Comparing with the bytes left after the prefix avoids adding an unchecked length to an
    // offset. The result includes the prefix: a 2-byte prefix holding 5 gives 7.
    if (length > quint64(bytes.size() - at - size))
        return std::nullopt;
    return size + qsizetype(length);
}

} // namespace

DataProperty DataProperty::unsigned16(const QString& name, quint16 value)
{
    QByteArray stored;
    appendLE(stored, value, 2);
    return { name, kTypeWidth, stored };
}

DataProperty DataProperty::signed32(const QString& name, qint32 value, bool roundtrip)
{
    QByteArray stored;
    appendLE(stored, quint32(value), 4);
    return { name, makeType(kKindSigned, 4, roundtrip ? kRoundtrip : 0), stored };
}

DataProperty DataProperty::ansiText(const QString& name, const QString& text)
{
    // The zero byte is added before the length is taken: "AB" is stored as 03 00 41 42 00.
    const QByteArray bytes = Windows1252::encode(text) + '\0';
    QByteArray stored;
    appendLE(stored, quint64(bytes.size()), 2);
    stored.append(bytes);
    return { name, kTypeSubtype, stored };
}

DataProperty DataProperty::fieldList(const QString& name, const QList<quint32>& numbers)
{
    QByteArray stored;
    appendLE(stored, quint64(numbers.size()), 4);
    for (const quint32 number : numbers)
        appendLE(stored, number, 4);
    return { name, kTypeFieldList, stored };
}

std::optional<qint64> DataProperty::integer() const
{
    // isIntegerKind does not look at the array flag, so arrays are turned away separately.
    if (isArray(type) || !isIntegerKind(type) || stored.size() != qsizetype(sizeOf(type)))
        return std::nullopt;
    return integerOf(type, stored, 0);
}

std::optional<QList<qint64>> DataProperty::integerList() const
{
    if (!isArray(type) || !isIntegerKind(type & ~kArray) || stored.size() < 4)
        return std::nullopt;
    const quint64 count = readLE(stored, 0, 4);
    const qsizetype size = sizeOf(type);
    // A 32-bit count times at most 8 cannot overflow 64 bits. Passing this test also bounds the
    // reserve below by the bytes really held: three 4-byte elements need exactly 16 stored bytes.
    if (count * quint64(size) != quint64(stored.size() - 4))
        return std::nullopt;
    QList<qint64> values;
    values.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        values.append(integerOf(type & ~kArray, stored, 4 + qsizetype(i) * size));
    return values;
}

std::optional<QString> DataProperty::text() const
{
    const quint32 kind = kindOf(type);
    if (isArray(type) || !isVarying(type) || (kind != kKindAnsiText && kind != kKindWideText))
        return std::nullopt;
    const qsizetype prefix = sizeOf(type);
    const std::optional<qsizetype> length = elementLength(type, stored, 0);
    // The measured length includes the prefix, so bytes left over after the text are refused as
    // well as missing ones.
    if (!length || *length != stored.size())
        return std::nullopt;
    QByteArrayView bytes = QByteArrayView(stored).sliced(prefix);
    if (kind == kKindAnsiText) {
        // One zero at most is dropped, and a text stored without one is accepted as it is.
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        return Windows1252::decode(bytes);
    }
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(readLE(bytes, 2 * i, 2)));
    return text;
}

std::optional<qsizetype> DataProperty::storedLength(quint32 type, QByteArrayView bytes)
{
    if (!isArray(type))
        return elementLength(type, bytes, 0);
    if (bytes.size() < 4)
        return std::nullopt;
    const quint64 count = readLE(bytes, 0, 4);
    const quint32 element = type & ~kArray;
    qsizetype at = 4;
    if (!isVarying(element)) {
        const quint64 total = count * quint64(sizeOf(element));
        // count is tested on its own because an element size of 0 makes total 0 for any count.
        if (count > quint64(bytes.size()) || total > quint64(bytes.size() - at))
            return std::nullopt;
        return at + qsizetype(total);
    }
    // Every varying element takes at least its prefix, so the loop is bounded by the bytes.
    for (quint64 i = 0; i < count; ++i) {
        const std::optional<qsizetype> length = elementLength(element, bytes, at);
        if (!length || *length == 0)
            return std::nullopt;
        // Elements follow each other without padding: with 1-byte prefixes, texts of 3 and 0 bytes
        // end at 4 + 4 + 1 = 9.
        at += *length;
    }
    return at;
}
