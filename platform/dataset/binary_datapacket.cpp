/*
 * Turns the bytes of a binary datapacket into a Datapacket, and a definition with its records back
 * into bytes. Reading goes through one Cursor whose position moves strictly forward: header,
 * fields, table properties, records. Field, property and record counts are compared with the bytes
 * left before space is reserved for them. Writing mirrors this with append helpers that fill a
 * buffer, handed to the device in portions. Both directions share one layout, so a change to a
 * read helper needs its counterpart among the append helpers.
 */
#include "platform/dataset/binary_datapacket.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/windows1252.h"

#include <QIODevice>
#include <QSet>

#include <cstring>

using namespace DatapacketFormat;

namespace {

// Callers rely on this not returning: readProperty, for one, uses its optional length right after
// the check.
[[noreturn]] void fail(qsizetype offset, const QString& what)
{
    throw PlatformError(QStringLiteral("Datenpaket beschädigt (Byte %1): %2").arg(offset).arg(what));
}

// Reads little-endian numbers and byte runs, checking every length against what remains.
class Cursor {
public:
    // Keeps a view and copies nothing, so the bytes must outlive the cursor and every view that
    // take or rest hands out.
    explicit Cursor(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    qsizetype offset() const { return m_at; }
    qsizetype remaining() const { return m_bytes.size() - m_at; }
    QByteArrayView rest() const { return m_bytes.sliced(m_at); }

    // Builds the number from the low byte up: the bytes 2C 01 give 0x2C | 0x01 << 8 = 300. The
    // size may be at most 8, the width of the result.
    quint64 number(int size, const char* what)
    {
        need(size, what);
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value |= quint64(quint8(m_bytes[m_at + i])) << (8 * i);
        m_at += size;
        return value;
    }
    // The check comes before the move, so an error names the start of the run that did not fit.
    // The result points into the input; callers that keep it make their own copy.
    QByteArrayView take(qsizetype size, const char* what)
    {
        need(size, what);
        const QByteArrayView part = m_bytes.sliced(m_at, size);
        m_at += size;
        return part;
    }
    void skip(qsizetype size, const char* what) { take(size, what); }
    QString shortName(const char* what)
    {
        const qsizetype length = qsizetype(number(1, what));
        return Windows1252::decode(take(length, what));
    }

private:
    // Compares with what remains instead of adding size to the position, so a huge length cannot
    // overflow a sum.
    void need(qsizetype size, const char* what) const
    {
        if (size < 0 || size > remaining())
            fail(m_at, QStringLiteral("%1 reicht über das Dateiende hinaus").arg(QLatin1String(what)));
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The type code and the bytes after it decide how long the stored value is. Those bytes are kept
// whole, with any count in front of the value, which lets appendProperties write them back
// unchanged.
DataProperty readProperty(Cursor& in)
{
    DataProperty property;
    property.name = in.shortName("Eigenschaftsname");
    property.type = quint32(in.number(4, "Eigenschaftstyp"));
    const std::optional<qsizetype> length = DataProperty::storedLength(property.type, in.rest());
    if (!length)
        fail(in.offset(),
            QStringLiteral("Wert der Eigenschaft %1 reicht über das Dateiende hinaus").arg(property.name));
    property.stored = in.take(*length, "Eigenschaft").toByteArray();
    return property;
}

// The count comes from a two-byte word, so count * 5 cannot overflow. The check also limits what
// reserve may ask for.
QList<DataProperty> readProperties(Cursor& in, quint64 count)
{
    // A property takes at least five bytes (name length and type code).
    if (count * 5 > quint64(in.remaining()))
        fail(in.offset(), QStringLiteral("%1 Eigenschaften passen nicht in die Datei").arg(count));
    QList<DataProperty> properties;
    properties.reserve(qsizetype(count));
    for (quint64 i = 0; i < count; ++i)
        properties.append(readProperty(in));
    return properties;
}

// Reads one value that the null bitmap marks as present. A fixed field takes its size from the
// type, any other carries a four-byte length in front. The start is remembered so that an error
// found after the bytes are consumed still names the beginning of the value.
DataValue readValue(Cursor& in, const FieldDef& field)
{
    const qsizetype at = in.offset();
    const ValueClass vc = field.valueClass();
    if (field.isFixed()) {
        const int size = int(sizeOf(field.type));
        switch (vc) {
        case ValueClass::Signed: {
            const quint64 raw = in.number(size, "Wert");
            if (size == 8)
                return qint64(raw);
            // Extends the sign of a shorter number. With two bytes, 0xFED4 ^ 0x8000 = 0x7ED4 =
            // 32468, and 32468 - 32768 = -300.
            const quint64 sign = quint64(1) << (8 * size - 1);
            return qint64((raw ^ sign) - sign);
        }
        case ValueClass::Unsigned:
            return in.number(size, "Wert");
        case ValueClass::Boolean:
            // Not sign-extended: FF FF in a two-byte field becomes 65535, and appendNumber writes
            // the same two bytes again.
            return qint64(in.number(size, "Wert"));
        case ValueClass::Float:
        case ValueClass::DateTime: {
            const quint64 raw = in.number(8, "Wert");
            // The bit pattern is copied, not converted, so a double comes back exactly as it was
            // stored.
            double value = 0;
            std::memcpy(&value, &raw, sizeof value);
            if (vc == ValueClass::DateTime && !XmlValueForms::isValidDateTime(value))
                fail(at, QStringLiteral("ungültiges Datum im Feld %1").arg(field.name));
            return value;
        }
        default:
            return in.take(size, "Wert").toByteArray();
        }
    }
    const qsizetype length = qsizetype(in.number(4, "Wertlänge"));
    const QByteArrayView bytes = in.take(length, "Wert");
    switch (vc) {
    case ValueClass::AnsiText:
        return Windows1252::decode(bytes);
    case ValueClass::WideText: {
        if (bytes.size() % 2 != 0)
            fail(at, QStringLiteral("ungerade Textlänge im Feld %1").arg(field.name));
        // The length counts bytes, the string UTF-16 units, hence the half. A character stored as
        // a surrogate pair simply stays two units.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(quint8(bytes[2 * i]) | (quint8(bytes[2 * i + 1]) << 8)));
        return text;
    }
    default:
        return bytes.toByteArray();
    }
}

// Writes the low size bytes, lowest first. A negative number arrives in two's complement: -300 in
// two bytes becomes D4 FE, which readValue extends to -300 again.
void appendNumber(QByteArray& out, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void appendShortName(QByteArray& out, const QString& name, const char* what)
{
    // The length byte counts encoded bytes, so the limit is tested after encoding and not on the
    // QString.
    const QByteArray bytes = Windows1252::encode(name);
    if (bytes.size() > 255)
        throw PlatformError(
            QStringLiteral("%1 %2 ist länger als 255 Zeichen").arg(QLatin1String(what), name));
    out.append(char(bytes.size()));
    out.append(bytes);
}

void appendProperties(QByteArray& out, const QList<DataProperty>& properties)
{
    if (properties.size() > 0xFFFF)
        throw PlatformError(QStringLiteral("Zu viele Eigenschaften"));
    appendNumber(out, quint64(properties.size()), 2);
    for (const DataProperty& p : properties) {
        appendShortName(out, p.name, "Eigenschaftsname");
        appendNumber(out, p.type, 4);
        out.append(p.stored);
    }
}

// The alternative held by the value picks the form, so it must agree with the field's class; the
// std::get of the default branches throws when the value is not a byte array. Nulls do not come
// here, since write marks them in the bitmap alone.
void appendValue(QByteArray& out, const FieldDef& field, const DataValue& value)
{
    if (field.isFixed()) {
        const int size = int(sizeOf(field.type));
        switch (value.index()) {
        case 1:
            appendNumber(out, quint64(std::get<qint64>(value)), size);
            return;
        case 2:
            appendNumber(out, std::get<quint64>(value), size);
            return;
        case 3: {
            const double number = std::get<double>(value);
            quint64 raw = 0;
            std::memcpy(&raw, &number, sizeof raw);
            appendNumber(out, raw, 8);
            return;
        }
        default: {
            QByteArray raw = std::get<QByteArray>(value);
            // A fixed field has no length in the file, so the bytes are padded with zeros or cut
            // to size. With any other length the reader would take all later values from the wrong
            // place.
            raw.resize(size, '\0');
            out.append(raw);
            return;
        }
        }
    }
    switch (value.index()) {
    case 4: {
        const QString& text = std::get<QString>(value);
        if (field.valueClass() == ValueClass::AnsiText) {
            const QByteArray bytes = Windows1252::encode(text);
            appendNumber(out, quint64(bytes.size()), 4);
            out.append(bytes);
        } else {
            // The length is in bytes: three UTF-16 units announce 6.
            appendNumber(out, quint64(text.size()) * 2, 4);
            for (const QChar ch : text)
                appendNumber(out, ch.unicode(), 2);
        }
        return;
    }
    default: {
        const QByteArray& bytes = std::get<QByteArray>(value);
        appendNumber(out, quint64(bytes.size()), 4);
        out.append(bytes);
        return;
    }
    }
}

// A short write counts as a failure, too. The buffer is emptied only after success, ready for the
// next records.
void writeAll(QIODevice& out, QByteArray& buffer)
{
    if (out.write(buffer) != buffer.size())
        throw PlatformError(QStringLiteral("Schreibfehler: %1").arg(out.errorString()));
    buffer.clear();
}

} // namespace

// Answers false for fewer than four bytes instead of throwing, so it can be asked about any input
// before a reader is chosen.
bool BinaryDatapacket::hasSignature(QByteArrayView bytes)
{
    return bytes.size() >= 4 && quint8(bytes[0]) == 0x96 && quint8(bytes[1]) == 0x19
        && quint8(bytes[2]) == 0xE0 && quint8(bytes[3]) == 0xBD;
}

Datapacket BinaryDatapacket::read(QByteArrayView bytes)
{
    Cursor in(bytes);
    if (in.number(4, "Kopf") != kSignature)
        fail(0, QStringLiteral("keine Kennung eines Datenpakets"));
    const quint64 major = in.number(2, "Kopf");
    const quint64 minor = in.number(2, "Kopf");
    if (major != kVersionMajor)
        fail(kOffsetVersionMajor,
            QStringLiteral("Version %1.%2 wird nicht unterstützt").arg(major).arg(minor));
    const quint64 headerSize = in.number(4, "Kopf");
    const quint64 fieldCount = in.number(2, "Kopf");
    const quint64 recordCount = in.number(4, "Kopf");
    const quint64 flags = in.number(4, "Kopf");
    const quint64 definitionLength = in.number(2, "Kopf");
    // The size must cover the 24 bytes already read and stay within the input. Anything beyond 24
    // is skipped: a size of 32 passes over 8 bytes.
    if (headerSize < kHeaderSize || headerSize > quint64(bytes.size()))
        fail(kOffsetHeaderSize, QStringLiteral("Kopfgröße %1 ungültig").arg(headerSize));
    in.skip(qsizetype(headerSize - kHeaderSize), "Kopf");

    Datapacket packet;
    // A field takes at least nine bytes.
    if (fieldCount * 9 > quint64(in.remaining()))
        fail(kOffsetFieldCount, QStringLiteral("%1 Felder passen nicht in die Datei").arg(fieldCount));
    packet.definition.fields.reserve(qsizetype(fieldCount));
    // Names are compared in lower case, so When and WHEN count as duplicates.
    QSet<QString> names;
    for (quint64 i = 0; i < fieldCount; ++i) {
        FieldDef field;
        const qsizetype at = in.offset();
        field.name = in.shortName("Feldname");
        if (field.name.isEmpty() || names.contains(field.name.toLower()))
            fail(at, QStringLiteral("Feldname \"%1\" leer oder doppelt").arg(field.name));
        names.insert(field.name.toLower());
        field.type = quint32(in.number(4, "Feldtyp"));
        field.attributes = quint16(in.number(2, "Feldattribute"));
        field.properties = readProperties(in, in.number(2, "Eigenschaftenzahl"));
        packet.definition.fields.append(std::move(field));
    }
    packet.definition.properties = readProperties(in, in.number(2, "Eigenschaftenzahl"));
    // The length runs from the start of the file, header included, so it must equal the offset
    // reached here. Without the flag it is ignored.
    if ((flags & kFlagDefinitionLength) != 0 && definitionLength != quint64(in.offset()))
        fail(kOffsetDefinitionLength,
            QStringLiteral("Länge der Definition %1 statt %2").arg(definitionLength).arg(in.offset()));

    // Every record takes at least its row-state byte and its null bitmap.
    const qsizetype bitmapSize = qsizetype((fieldCount + 7) / 8);
    // Nine fields need (9 + 7) / 8 = 2 bitmap bytes, so even a record of nulls takes 3 bytes.
    if (recordCount * quint64(1 + bitmapSize) > quint64(in.remaining()))
        fail(kOffsetRecordCount, QStringLiteral("%1 Datensätze passen nicht in die Datei").arg(recordCount));
    // The check above does not bound the memory: a null costs one bit in the file but a whole
    // DataValue here. The budget therefore grows with the input size and is tested before reserve.
    const qint64 perRecord = qint64(sizeof(DataRecord) + fieldCount * sizeof(DataValue));
    const qint64 budget = kMemoryPerInputByte * bytes.size() + kMemorySlack;
    if (qint64(recordCount) * perRecord > budget)
        fail(kOffsetRecordCount,
            QStringLiteral("%1 Datensätze sind zu viele für die Dateigröße").arg(recordCount));
    const QList<FieldDef>& fields = packet.definition.fields;
    packet.records.reserve(std::size_t(recordCount));
    for (quint64 r = 0; r < recordCount; ++r) {
        DataRecord record;
        const qsizetype at = in.offset();
        const quint64 state = in.number(1, "Datensatz");
        if (state != quint64(RowState::Unchanged) && state != quint64(RowState::Inserted)
            && state != quint64(RowState::Modified))
            fail(at, QStringLiteral("unbekannter Zeilenstatus %1").arg(state));
        record.state = RowState(state);
        record.sequence = r;
        const QByteArrayView nulls = in.take(bitmapSize, "Datensatz");
        record.values.resize(std::size_t(fieldCount));
        for (qsizetype f = 0; f < fields.size(); ++f) {
            // A set bit means null, low bit first: field 9 is bit 1 of byte 1. A null has no bytes
            // in the record, so the cursor stays put and the value remains as resize made it.
            if ((quint8(nulls[f / 8]) >> (f % 8)) & 1)
                continue;
            record.values[std::size_t(f)] = readValue(in, fields[f]);
        }
        packet.records.push_back(std::move(record));
    }
    if (in.remaining() != 0)
        fail(in.offset(), QStringLiteral("%1 Bytes hinter dem letzten Datensatz").arg(in.remaining()));
    return packet;
}

QByteArray BinaryDatapacket::encodeHeaderAndDefinition(const TableDefinition& definition, quint32 recordCount)
{
    if (definition.fields.size() > kMaxFields)
        throw PlatformError(QStringLiteral("Zu viele Felder"));
    QByteArray out;
    appendNumber(out, kSignature, 4);
    appendNumber(out, kVersionMajor, 2);
    appendNumber(out, kVersionMinor, 2);
    appendNumber(out, kHeaderSize, 4);
    appendNumber(out, quint64(definition.fields.size()), 2);
    appendNumber(out, recordCount, 4);
    appendNumber(out, kFlagsWritten, 4);
    appendNumber(out, 0, 2); // length, filled in below
    for (const FieldDef& field : definition.fields) {
        appendShortName(out, field.name, "Feldname");
        appendNumber(out, field.type, 4);
        appendNumber(out, field.attributes, 2);
        appendProperties(out, field.properties);
    }
    appendProperties(out, definition.properties);
    // The total includes the header; 300 is 0x012C, stored as 2C 01. Above 65535 the length stays
    // 0 and its flag is cleared, which tells read not to compare. Only the lowest flag byte is
    // rewritten.
    if (out.size() <= 0xFFFF) {
        out[kOffsetDefinitionLength] = char(out.size() & 0xFF);
        out[kOffsetDefinitionLength + 1] = char(out.size() >> 8);
    } else {
        out[kOffsetFlags] = char(kFlagsWritten & ~kFlagDefinitionLength);
    }
    return out;
}

void BinaryDatapacket::write(
    QIODevice& out, const TableDefinition& definition, const std::vector<const DataRecord*>& records)
{
    if (records.size() > 0xFFFFFFFFu)
        throw PlatformError(QStringLiteral("Zu viele Datensätze"));
    // A name or count that does not fit throws here, before anything reaches the device. A device
    // failure later can leave earlier portions written.
    QByteArray buffer = encodeHeaderAndDefinition(definition, quint32(records.size()));
    constexpr qsizetype kFlushAt = 1 << 20;
    const qsizetype fieldCount = definition.fields.size();
    for (const DataRecord* record : records) {
        buffer.append(char(record->state));
        const qsizetype bitmapAt = buffer.size();
        // The bitmap goes in as zeros and gets its bits while the values are appended behind it.
        // It is addressed by position because appending can move the buffer's memory.
        buffer.append(QByteArray((fieldCount + 7) / 8, '\0'));
        for (qsizetype f = 0; f < fieldCount; ++f) {
            // A record with fewer values than the definition has fields gets nulls for the rest.
            const DataValue& value
                = std::size_t(f) < record->values.size() ? record->values[std::size_t(f)] : DataValue();
            if (isNull(value)) {
                buffer[bitmapAt + f / 8] = char(quint8(buffer[bitmapAt + f / 8]) | (1 << (f % 8)));
                continue;
            }
            appendValue(buffer, definition.fields[f], value);
        }
        // Tested only between records, since emptying the buffer inside one would make bitmapAt
        // wrong.
        if (buffer.size() >= kFlushAt)
            writeAll(out, buffer);
    }
    // Sends the last portion, which is also the header and definition when there are no records.
    writeAll(out, buffer);
}
