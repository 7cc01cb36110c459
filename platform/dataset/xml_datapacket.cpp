/*
 * Converts a table definition with its rows to an XML datapacket and back. Writing goes through a
 * buffer that is flushed to the device in large pieces: fields first, then table properties, then
 * one element per row with a value per attribute. Reading brings the input to UTF-8, cuts it into
 * tags and builds the packet in one pass, so the metadata must come before the rows. Type names,
 * value texts and property bytes have a function for each direction, and a change to one side
 * needs its counterpart. Errors in the input are thrown with line and column.
 */
#include "platform/dataset/xml_datapacket.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/windows1252.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <array>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#include <cstring>

using namespace DatapacketFormat;

namespace {

// Properties with these names may be written as plain attributes, which carry no type. The reader
// has to find the type again from the name or the value (knownPropertyType), so a name added here
// needs a type that can be recovered there.
constexpr std::array<const char*, 21> kKnownNames = {
    "UNIQUE_KEY",
    "DEFAULT_ORDER",
    "CHANGE_LOG",
    "SERVER_COL",
    "DATASET_DELTA",
    "READONLY",
    "SUBTYPE",
    "DECIMALS",
    "WIDTH",
    "LCID",
    "AUTOINCVALUE",
    "TABLENAME",
    "TYPENAME",
    "UPDATEMODE",
    "MD_SEMANTICS",
    "CALCULATED",
    "DELTA",
    "PRIMARY_KEY",
    "MINVALUE",
    "MAXVALUE",
    "DEFVALUE",
};

bool sameName(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------------------------------------
// Type names

QByteArray fallbackTypeName(quint32 type)
{
    // The type code itself as eight hexadecimal digits: 26 gives "x.0000001A". The fixed length of
    // ten characters is what typeOfName recognises the form by.
    return "x." + QByteArray::number(type, 16).toUpper().rightJustified(8, '0');
}

QByteArray typeName(quint32 type)
{
    // The array flag is taken off for the class but kept in `array`. Integer arrays get the name
    // of their element, while arrays of other classes end in the fallback.
    const ValueClass vc = FieldDef::valueClassOf(type & ~kArray);
    const quint32 size = sizeOf(type);
    const bool array = isArray(type);
    auto sized = [&](const char* prefix) { return QByteArray(prefix) + QByteArray::number(size); };
    switch (vc) {
    case ValueClass::Signed:
        return sized("i");
    case ValueClass::Unsigned:
        return sized("ui");
    case ValueClass::Boolean:
        // The reader makes "boolean" two bytes wide, so another width has to keep its full code.
        if (!array && size == 2)
            return "boolean";
        break;
    case ValueClass::Float:
        if (!array)
            return "r8";
        break;
    case ValueClass::DateTime:
        if (!array)
            return "dateTime";
        break;
    case ValueClass::AnsiText:
        // For texts the size is that of the length prefix, which the name does not show. The
        // reader chooses 1 or 2 by itself, so a four-byte prefix goes to the fallback.
        if (!array && size <= 2)
            return "string";
        break;
    case ValueClass::WideText:
        if (!array && size <= 2)
            return "string.uni";
        break;
    case ValueClass::Bytes:
        // Read back as kTypeBlob. In spite of the name the values are written as Base64, not as
        // hexadecimal digits.
        if (!array && size == 4)
            return "bin.hex";
        break;
    case ValueClass::Raw:
        break;
    }
    return fallbackTypeName(type);
}

// The type code of a type name; prefixSize is used for the texts. nullopt for an unknown name.
std::optional<quint32> typeOfName(QByteArrayView name, quint32 prefixSize)
{
    struct Entry {
        const char* name;
        quint32 type;
    };
    static constexpr Entry kNames[] = {
        { "i1", makeType(kKindSigned, 1) },
        { "i2", makeType(kKindSigned, 2) },
        { "i4", makeType(kKindSigned, 4) },
        { "i8", makeType(kKindSigned, 8) },
        { "ui1", makeType(kKindUnsigned, 1) },
        { "ui2", makeType(kKindUnsigned, 2) },
        { "ui4", makeType(kKindUnsigned, 4) },
        { "ui8", makeType(kKindUnsigned, 8) },
        { "boolean", makeType(kKindBoolean, 2) },
        { "r8", makeType(kKindFloat, 8) },
        { "dateTime", kTypeDateTime },
        { "bin.hex", kTypeBlob },
    };
    // Compared with case: "DateTime" is not found here and ends as an unknown type.
    for (const Entry& entry : kNames) {
        if (name == QByteArrayView(entry.name))
            return entry.type;
    }
    if (name == QByteArrayView("string"))
        return makeType(kKindAnsiText, prefixSize, kVarying);
    if (name == QByteArrayView("string.uni"))
        return makeType(kKindWideText, prefixSize, kVarying);
    // The counterpart of fallbackTypeName: "x." and exactly eight digits. The digits are copied
    // because the view is not a string of its own.
    if (name.size() == 10 && name.startsWith("x.")) {
        bool ok = false;
        const quint32 type = QByteArray(name.sliced(2).data(), 8).toUInt(&ok, 16);
        if (ok)
            return type;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Value texts

QByteArray numberText(double value)
{
    // The shortest text that reads back as the same double, so 0.1 is written as "0.1" and no
    // digit is lost.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

QByteArray valueText(ValueClass vc, const DataValue& value)
{
    // The cases are the positions of the variant's alternatives: 1 signed, 2 unsigned, 3 double, 4
    // text, 5 bytes. A change to their order in DataValue breaks this switch and the tests on 4
    // and 5 in the row writer.
    switch (value.index()) {
    case 1: {
        const qint64 number = std::get<qint64>(value);
        // A non-zero number becomes TRUE and is read back as 1.
        if (vc == ValueClass::Boolean)
            return number != 0 ? "TRUE" : "FALSE";
        return QByteArray::number(number);
    }
    case 2:
        return QByteArray::number(std::get<quint64>(value));
    case 3: {
        const double number = std::get<double>(value);
        // A number outside what the date form can express is written as a plain number.
        if (vc == ValueClass::DateTime && XmlValueForms::isValidDateTime(number))
            return XmlValueForms::dateTimeText(number);
        return numberText(number);
    }
    case 4:
        if (vc == ValueClass::WideText)
            return XmlValueForms::stringUniEncode(std::get<QString>(value));
        return std::get<QString>(value).toUtf8();
    case 5:
        return std::get<QByteArray>(value).toBase64();
    default:
        return {};
    }
}

QByteArray propertyText(const DataProperty& property)
{
    // A list becomes its numbers with one blank between them: 1 and 3 give "1 3". The reader takes
    // the blank in an integer value as the sign of a list.
    if (const std::optional<QList<qint64>> list = property.integerList()) {
        QByteArray text;
        for (qsizetype i = 0; i < list->size(); ++i) {
            if (i > 0)
                text.append(' ');
            text.append(QByteArray::number(list->at(i)));
        }
        return text;
    }
    const ValueClass vc = FieldDef::valueClassOf(property.type);
    switch (vc) {
    case ValueClass::Signed:
    case ValueClass::Boolean:
        // Booleans come out as numbers here, not as TRUE or FALSE as in rows; the reader takes
        // both forms. Without a readable number the stored bytes are written as Base64 at the end.
        if (const std::optional<qint64> number = property.integer())
            return QByteArray::number(*number);
        break;
    case ValueClass::Unsigned:
        // The cast gives back the large half of the range: eight bytes of FF arrive as -1 and are
        // written as 18446744073709551615.
        if (const std::optional<qint64> number = property.integer())
            return QByteArray::number(quint64(*number));
        break;
    case ValueClass::Float:
    case ValueClass::DateTime:
        // Copied byte by byte, since the stored bytes need not be aligned for a double. Another
        // length than eight goes to Base64.
        if (property.stored.size() == 8) {
            double number = 0;
            std::memcpy(&number, property.stored.constData(), 8);
            return valueText(vc, number);
        }
        break;
    case ValueClass::AnsiText:
    case ValueClass::WideText:
        if (const std::optional<QString> text = property.text())
            return valueText(vc, *text);
        break;
    case ValueClass::Bytes: {
        // The stored bytes begin with their length. It is left out of the text, because
        // parseProperty puts it back from the decoded size.
        const qsizetype prefix = sizeOf(property.type);
        if (property.stored.size() >= prefix)
            return property.stored.sliced(prefix).toBase64();
        break;
    }
    case ValueClass::Raw:
        break;
    }
    // Last resort for values without a text form: everything stored, length prefix included. The
    // type name has to be the fallback code then, or the reader would add a second prefix.
    return property.stored.toBase64();
}

// The type name written for a property: the fallback when its value has no text form of its type.
QByteArray propertyTypeName(const DataProperty& property)
{
    // This has to agree with propertyText: wherever that one gives up and writes the stored bytes
    // as Base64, the fallback name must be chosen here.
    const QByteArray name = typeName(property.type);
    if (name.startsWith("x."))
        return name;
    if (isArray(property.type) && !property.integerList())
        return fallbackTypeName(property.type);
    const ValueClass vc = FieldDef::valueClassOf(property.type);
    const bool integer = vc == ValueClass::Signed || vc == ValueClass::Unsigned || vc == ValueClass::Boolean;
    if (!isArray(property.type)
        && ((integer && !property.integer())
            || ((vc == ValueClass::AnsiText || vc == ValueClass::WideText) && !property.text())))
        return fallbackTypeName(property.type);
    // An integer list goes out under the element's name, such as "i4". The reader sets the array
    // flag again when the value holds a blank.
    return isArray(property.type) ? typeName(property.type & ~kArray) : name;
}

// ---------------------------------------------------------------------------------------------
// Writer

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PULTIMP_BASE64_SSSE3 1
// Twelve bytes into sixteen characters a step: the bytes are spread so that each 32-bit lane
// holds one group of three, the four 6-bit values are moved into the four bytes of the lane by
// two multiplications, and each value is turned into its character by adding the offset of its
// range (A-Z, a-z, 0-9, +, /), found by table. Returns how many bytes it took.
__attribute__((target("ssse3"))) qsizetype base64Ssse3(const quint8* from, qsizetype size, char* to)
{
    // Bytes b0 b1 b2 of a group are laid into their lane as b1 b0 b2 b1. Read as two little-endian
    // words these are b0b1 and b1b2, so each 6-bit value lies whole within one word.
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    // What to add to a value for its character, by range number: entry 0 serves 26 to 51 (small
    // letters), 1 to 10 the digits, 11 and 12 plus and slash, 13 the capitals.
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qsizetype i = 0;
    // Sixteen bytes are loaded for twelve: the last step stops four short of the end.
    for (; i + 16 <= size; i += 12, to += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), spread);
        // Keeping the high half of a product acts as a shift to the right, here by 10 in the lower
        // word and by 6 in the upper. That brings the first and third value into bytes 0 and 2 of
        // the lane.
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        // The low half of the product shifts to the left, by 4 and by 8, which brings the second
        // and fourth value into bytes 1 and 3. The two results do not overlap and can be joined
        // with OR.
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(high, low);
        // Saturating subtraction gives 0 for values up to 51, 1 to 10 for 52 to 61, 11 for 62 and
        // 12 for 63. Values below 26 would also get 0, so the next line turns theirs into 13.
        // Value 27 keeps 0 and becomes 'a' - 26 + 27 = 'b'.
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range)));
    }
    // A multiple of twelve, and 0 for fewer than sixteen bytes. Of 1000 bytes 996 are taken; the
    // caller encodes the last four.
    return i;
}
#endif

// Standard Base64 with padding, appended in place: the bodies are most of an export file, and
// Qt's toBase64 makes the writer take nearly twice as long (docs/benchmarks.md). Twelve bits,
// two characters, are looked up at a time where the vector steps do not reach.
void appendBase64(QByteArray& out, QByteArrayView bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Both characters for each 12-bit number, built once at the first call: the upper six bits
    // choose the first character, the lower six the second.
    static const auto kPairs = [] {
        std::array<std::array<char, 2>, 4096> pairs {};
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
        return pairs;
    }();
    // Four characters for each begun group of three: 1000 bytes give 1002 / 3 * 4 = 1336. The
    // pointer is taken after the resize, which may move the buffer; `bytes` must therefore not
    // point into `out`.
    const qsizetype start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const quint8*>(bytes.data());
    qsizetype i = 0;
#ifdef PULTIMP_BASE64_SSSE3
    // The processor is asked once, at run time, so the program also runs where the instructions do
    // not exist.
    static const bool kSsse3 = __builtin_cpu_supports("ssse3");
    if (kSsse3) {
        i = base64Ssse3(from, bytes.size(), to);
        // Three bytes have become four characters, so 996 bytes move the output by 1328.
        to += i / 3 * 4;
    }
#endif
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes make 24 bits, looked up in two halves: "Man" is 4D616E, and 4D6 and 16E give
        // "TW" and "Fu".
        const quint32 triple = (quint32(from[i]) << 16) | (quint32(from[i + 1]) << 8) | from[i + 2];
        std::memcpy(to, kPairs[triple >> 12].data(), 2);
        std::memcpy(to + 2, kPairs[triple & 0xFFF].data(), 2);
        to += 4;
    }
    // One or two bytes are left over. The absent ones count as zero and their characters are '=':
    // a single "M" gives "TQ==", two bytes end in one '='.
    const qsizetype rest = bytes.size() - i;
    if (rest > 0) {
        const quint32 triple = (quint32(from[i]) << 16) | (rest == 2 ? quint32(from[i + 1]) << 8 : 0);
        to[0] = kAlphabet[(triple >> 18) & 0x3F];
        to[1] = kAlphabet[(triple >> 12) & 0x3F];
        to[2] = rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : '=';
        to[3] = '=';
    }
}

// Collects the text and hands it to the device in pieces. Nothing is flushed on destruction, so
// whoever uses a Writer has to call flush at the end, where a failure can still be thrown.
class Writer {
public:
    explicit Writer(QIODevice& out)
        : m_out(out)
    {
        // The room beyond the flush mark takes the value that crosses it, so the buffer has to
        // grow again just for a piece of more than 64 KiB.
        m_buffer.reserve(kFlushAt + 65536);
    }

    // Appends without escaping, so it is meant for markup. Texts from the table go through
    // attribute.
    void raw(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        flushIfFull();
    }
    void attribute(QByteArrayView name, QByteArrayView value)
    {
        m_buffer.append(' ');
        m_buffer.append(name);
        m_buffer.append("=\"");
        // The value is escaped but the name is written as it is; it has to be a valid attribute
        // name already.
        XmlValueForms::appendEscaped(m_buffer, value);
        m_buffer.append('"');
        flushIfFull();
    }
    void namedAttribute(const QString& name, QByteArrayView value)
    {
        attribute(QByteArrayView(name.toUtf8()), value);
    }
    // Base64 needs no escaping; it is encoded straight into the buffer.
    void base64Attribute(QByteArrayView name, const QByteArray& bytes)
    {
        m_buffer.append(' ');
        m_buffer.append(name);
        m_buffer.append("=\"");
        appendBase64(m_buffer, bytes);
        m_buffer.append('"');
        flushIfFull();
    }
    void flush()
    {
        // A device that takes fewer bytes than offered counts as failed; the exception ends the
        // write.
        if (m_out.write(m_buffer) != m_buffer.size())
            throw PlatformError(QStringLiteral("Schreibfehler: %1").arg(m_out.errorString()));
        m_buffer.resize(0); // keeps the capacity
    }

private:
    // The file is written while the table holds every lesson, at the export's peak of memory:
    // a quarter of a megabyte at a time costs no more time than a whole one.
    static constexpr qsizetype kFlushAt = 1 << 18;
    void flushIfFull()
    {
        // Checked after appending, so the buffer can pass the mark by the length of one piece.
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    // Not owned; the device has to be open for writing and to outlive the Writer.
    QIODevice& m_out;
    QByteArray m_buffer;
};

void writeParam(Writer& w, const DataProperty& property)
{
    w.raw("<PARAM");
    w.attribute("Name", property.name.toUtf8());
    w.attribute("Value", propertyText(property));
    // A PARAM without Type is read as single-byte text, so the attribute can be left out for it.
    // If the stored bytes do not yield a text, the value is Base64 and its type has to be named.
    const bool ansi = FieldDef::valueClassOf(property.type) == ValueClass::AnsiText && !isArray(property.type)
        && property.text();
    if (!ansi)
        w.attribute("Type", propertyTypeName(property));
    if ((property.type & kRoundtrip) != 0)
        w.attribute("Roundtrip", "True");
    w.raw("/>");
}

// Splits properties into attributes (known names, once each; `first` ahead of the others) and
// PARAM elements.
void splitProperties(const QList<DataProperty>& properties, QList<const DataProperty*>& attributes,
    QList<const DataProperty*>& params, const QStringList& first)
{
    // `used` holds names in upper case, `taken` the properties themselves. The results are
    // pointers into `properties`, so that list must stay alive and unchanged while they are used.
    QSet<QString> used;
    QSet<const DataProperty*> taken;
    for (const QString& name : first) {
        for (const DataProperty& p : properties) {
            // For each preferred name the first property that bears it is taken; a second one of
            // that name is left to the loop below.
            if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
                attributes.append(&p);
                taken.insert(&p);
                used.insert(p.name.toUpper());
                break;
            }
        }
    }
    for (const DataProperty& p : properties) {
        if (taken.contains(&p))
            continue;
        const QString upper = p.name.toUpper();
        // An element cannot carry one attribute twice, and the reader refuses it. A repeated name
        // therefore moves to a PARAM, as do the names outside the known list.
        if (XmlDatapacket::isKnownPropertyName(p.name) && !used.contains(upper)) {
            attributes.append(&p);
            used.insert(upper);
        } else {
            params.append(&p);
        }
    }
}

void writeField(Writer& w, const FieldDef& field)
{
    w.raw("<FIELD");
    w.attribute("attrname", field.name.toUtf8());
    // The name alone does not show the prefix length of a text field; the reader derives it from
    // the WIDTH attribute written further down.
    w.attribute("fieldtype", typeName(field.type));
    // Flags are written when they are set; the reader starts with them off.
    if (field.attributes & kAttrReadOnly)
        w.attribute("readonly", "true");
    if (field.attributes & kAttrRequired)
        w.attribute("required", "true");
    if (field.attributes & kAttrHidden)
        w.attribute("hidden", "true");
    if (field.attributes & kAttrLink)
        w.attribute("linkfield", "true");
    QList<const DataProperty*> attributes;
    QList<const DataProperty*> params;
    splitProperties(field.properties, attributes, params,
        { QStringLiteral("SUBTYPE"), QStringLiteral("DECIMALS"), QStringLiteral("WIDTH") });
    for (const DataProperty* p : attributes)
        w.namedAttribute(p->name, propertyText(*p));
    // Without PARAM children the element closes itself, which is the usual form of a field.
    if (params.isEmpty()) {
        w.raw("/>");
        return;
    }
    w.raw(">");
    for (const DataProperty* p : params)
        writeParam(w, *p);
    w.raw("</FIELD>");
}

} // namespace

bool XmlDatapacket::isKnownPropertyName(QStringView name)
{
    for (const char* known : kKnownNames) {
        if (sameName(name, known))
            return true;
    }
    return false;
}

void XmlDatapacket::write(QIODevice& out, const TableDefinition& definition,
    const std::vector<const DataRecord*>& records, bool changeLog)
{
    Writer w(out);
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
          "Version=\"2.0\"><METADATA><FIELDS>");
    for (const FieldDef& field : definition.fields)
        writeField(w, field);
    w.raw("</FIELDS><PARAMS");
    // The list is filled completely before splitProperties takes pointers into it, because a later
    // append could move its elements.
    QList<DataProperty> tableProperties;
    for (const DataProperty& p : definition.properties) {
        // A stored change log may no longer fit the rows, so it is dropped here and built from
        // their states below.
        if (!sameName(p.name, "CHANGE_LOG"))
            tableProperties.append(p);
    }
    QList<const DataProperty*> attributes;
    QList<const DataProperty*> params;
    splitProperties(tableProperties, attributes, params, {});
    for (const DataProperty* p : attributes)
        w.namedAttribute(p->name, propertyText(*p));
    if (changeLog) {
        // Pairs of row number, counted from 1, and state number, with unchanged rows left out. If
        // rows 2 and 5 changed, the text is "2 s 5 t", with s and t for their states. Without
        // changes the attribute is written empty.
        QByteArray log;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i]->state == RowState::Unchanged)
                continue;
            if (!log.isEmpty())
                log.append(' ');
            log.append(QByteArray::number(quint64(i + 1)) + ' ' + QByteArray::number(int(records[i]->state)));
        }
        w.attribute("CHANGE_LOG", log);
    }
    if (params.isEmpty()) {
        w.raw("/>");
    } else {
        w.raw(">");
        for (const DataProperty* p : params)
            writeParam(w, *p);
        w.raw("</PARAMS>");
    }
    w.raw("</METADATA><ROWDATA>");

    // Names and classes are worked out once, as they are needed again for every row.
    std::vector<QByteArray> names;
    std::vector<ValueClass> classes;
    for (const FieldDef& field : definition.fields) {
        names.push_back(field.name.toUtf8());
        classes.push_back(field.valueClass());
    }
    for (const DataRecord* record : records) {
        w.raw("<ROW");
        if (changeLog)
            w.attribute("RowState", QByteArray::number(int(record->state)));
        // A record may hold fewer values than there are fields; the shorter of the two ends the
        // loop.
        for (std::size_t f = 0; f < names.size() && f < record->values.size(); ++f) {
            const DataValue& value = record->values[f];
            // A null gets no attribute, and the reader leaves a field without an attribute at its
            // initial value.
            if (isNull(value))
                continue;
            // An empty text is treated like a null, so the two cannot be told apart after reading.
            // Empty bytes do get an attribute, with an empty value.
            if (value.index() == 4 && std::get<QString>(value).isEmpty())
                continue;
            if (value.index() == 5)
                w.base64Attribute(names[f], std::get<QByteArray>(value));
            else
                w.attribute(names[f], valueText(classes[f], value));
        }
        w.raw("/>");
    }
    w.raw("</ROWDATA></DATAPACKET>");
    // The last piece is below the flush mark and still in the buffer.
    w.flush();
}

QByteArray XmlDatapacket::toBytes(
    const TableDefinition& definition, const std::vector<const DataRecord*>& records, bool changeLog)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into `bytes`, so the array is complete as soon as write returns.
    buffer.open(QIODevice::WriteOnly);
    write(buffer, definition, records, changeLog);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// The structure accepted here goes five deep: DATAPACKET, METADATA, FIELDS, FIELD, PARAM. The
// limit leaves room above that and bounds how far elements can nest.
constexpr int kMaxDepth = 16;

// The views point into the scanned input and own nothing, so the input has to outlive them.
struct Attribute {
    QByteArrayView name;
    QByteArrayView raw; // between the quotes, entities not yet replaced
    qsizetype offset = 0;
};

// An end tag carries just its name. The offset is that of the '<', so that an error can point at
// the element.
struct Tag {
    enum Kind { Start, End, Eof } kind = Eof;
    QByteArrayView name;
    std::vector<Attribute> attributes;
    bool selfClosing = false;
    qsizetype offset = 0;
};

[[noreturn]] void failAt(QByteArrayView input, qsizetype offset, const QString& what)
{
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset && i < input.size(); ++i) {
        if (input[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    throw PlatformError(QStringLiteral("XML-Datenpaket fehlerhaft (Zeile %1, Spalte %2): %3")
                            .arg(line)
                            .arg(offset - lineStart + 1)
                            .arg(what));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool isNameChar(char c)
{
    // Bytes from 0x80 up belong to UTF-8 sequences and are let through, so field names with
    // umlauts work. No separate rule is applied to the first character of a name.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '.' || c == '-' || quint8(c) >= 0x80;
}

QString nameText(QByteArrayView name)
{
    return QString::fromUtf8(name.data(), name.size());
}

// Splits the document into tags; whitespace and comments between them are skipped, anything
// else between them is an error. The bytes are scanned here rather than by QXmlStreamReader,
// whose token pass alone takes about nine times as long as this whole read (docs/benchmarks.md).
class Scanner {
public:
    // Keeps a view; the bytes have to stay in place as long as the scanner and its tags are used.
    explicit Scanner(QByteArrayView input)
        : m_in(input)
    {
    }

    [[noreturn]] void fail(qsizetype offset, const QString& what) const { failAt(m_in, offset, what); }
    QByteArrayView input() const { return m_in; }

    // The prolog: byte order mark, declaration, comments, processing instructions.
    QByteArray prolog()
    {
        // To be called once, before next. It passes the mark and the declaration and returns the
        // declared encoding in small letters, or nothing; comments and other instructions are left
        // for next to skip.
        if (m_in.startsWith("\xEF\xBB\xBF"))
            m_at = 3;
        QByteArray encoding;
        skipSpace();
        // The blank after "<?xml" tells the declaration from an instruction whose name merely
        // begins so, such as "<?xml-stylesheet".
        if (m_in.sliced(m_at).startsWith("<?xml") && m_at + 5 < m_in.size() && isSpace(m_in[m_at + 5])) {
            const qsizetype end = m_in.indexOf("?>", m_at);
            if (end < 0)
                fail(m_at, QStringLiteral("XML-Deklaration ohne Ende"));
            const QByteArrayView declaration = m_in.sliced(m_at, end - m_at);
            const qsizetype at = declaration.indexOf("encoding");
            if (at >= 0) {
                // Behind the eight letters of "encoding" blanks and the equals sign are passed
                // over. The value ends at the same kind of quote it began with; without a quote no
                // encoding is reported.
                qsizetype i = at + 8;
                while (i < declaration.size() && (isSpace(declaration[i]) || declaration[i] == '='))
                    ++i;
                if (i < declaration.size() && (declaration[i] == '"' || declaration[i] == '\'')) {
                    const char quote = declaration[i];
                    const qsizetype close = declaration.indexOf(quote, i + 1);
                    if (close > i)
                        encoding = declaration.sliced(i + 1, close - i - 1).toByteArray().toLower();
                }
            }
            m_at = end + 2;
        }
        return encoding;
    }

    Tag next()
    {
        for (;;) {
            skipSpace();
            // At the end the position stays where it is, so further calls give Eof again.
            if (m_at >= m_in.size())
                return Tag { Tag::Eof, {}, {}, false, m_at };
            if (m_in[m_at] != '<')
                fail(m_at, QStringLiteral("Text zwischen den Elementen"));
            const QByteArrayView rest = m_in.sliced(m_at);
            if (rest.startsWith("<!--")) {
                // The search starts behind the opening, so the dashes of "<!-->" do not also serve
                // as its end.
                const qsizetype end = m_in.indexOf("-->", m_at + 4);
                if (end < 0)
                    fail(m_at, QStringLiteral("Kommentar ohne Ende"));
                m_at = end + 3;
                continue;
            }
            // Without a document type no entity can be declared, which is why decodeValue gets by
            // with the five predefined names.
            if (rest.startsWith("<!DOCTYPE") || rest.startsWith("<!ENTITY"))
                fail(m_at, QStringLiteral("Dokumenttyp-Deklarationen sind nicht erlaubt"));
            if (rest.startsWith("<!"))
                fail(m_at, QStringLiteral("CDATA und Deklarationen sind nicht erlaubt"));
            // Instructions are skipped wherever tags may stand, not just in the prolog.
            if (rest.startsWith("<?")) {
                const qsizetype end = m_in.indexOf("?>", m_at + 2);
                if (end < 0)
                    fail(m_at, QStringLiteral("Verarbeitungsanweisung ohne Ende"));
                m_at = end + 2;
                continue;
            }
            return tag();
        }
    }

private:
    void skipSpace()
    {
        while (m_at < m_in.size() && isSpace(m_in[m_at]))
            ++m_at;
    }
    QByteArrayView name()
    {
        const qsizetype start = m_at;
        while (m_at < m_in.size() && isNameChar(m_in[m_at]))
            ++m_at;
        if (m_at == start)
            fail(start, QStringLiteral("Name erwartet"));
        return m_in.sliced(start, m_at - start);
    }
    void expect(char c)
    {
        if (m_at >= m_in.size() || m_in[m_at] != c)
            fail(m_at, QStringLiteral("\"%1\" erwartet").arg(QLatin1Char(c)));
        ++m_at;
    }

    Tag tag()
    {
        // Called with the position on '<'. It leaves it just behind the closing '>'.
        Tag result;
        result.offset = m_at;
        ++m_at; // '<'
        if (m_at < m_in.size() && m_in[m_at] == '/') {
            ++m_at;
            result.kind = Tag::End;
            result.name = name();
            skipSpace();
            expect('>');
            return result;
        }
        result.kind = Tag::Start;
        result.name = name();
        for (;;) {
            // Remembered to see whether a blank stood before the attribute: a="1"b="2" leaves the
            // position unchanged at b and is refused.
            const qsizetype before = m_at;
            skipSpace();
            if (m_at >= m_in.size())
                fail(result.offset, QStringLiteral("Element ohne Ende"));
            // A slash has to be followed directly by '>'. Such a tag has no end tag of its own,
            // and selfClosing tells the callers not to wait for one.
            if (m_in[m_at] == '/') {
                ++m_at;
                expect('>');
                result.selfClosing = true;
                return result;
            }
            if (m_in[m_at] == '>') {
                ++m_at;
                return result;
            }
            if (m_at == before)
                fail(m_at, QStringLiteral("Leerzeichen vor dem Attribut erwartet"));
            Attribute attribute;
            attribute.offset = m_at;
            attribute.name = name();
            skipSpace();
            expect('=');
            skipSpace();
            if (m_at >= m_in.size() || (m_in[m_at] != '"' && m_in[m_at] != '\''))
                fail(m_at, QStringLiteral("Attributwert in Anführungszeichen erwartet"));
            // Either quote may open the value, and the same one ends it, so the other can stand
            // inside.
            const char quote = m_in[m_at++];
            const qsizetype close = m_in.indexOf(quote, m_at);
            if (close < 0)
                fail(attribute.offset, QStringLiteral("Attributwert ohne Ende"));
            attribute.raw = m_in.sliced(m_at, close - m_at);
            // XML does not allow a bare '<' in a value. The check also catches a forgotten closing
            // quote early, because the value then runs into the next tag.
            if (attribute.raw.contains('<'))
                fail(m_at + attribute.raw.indexOf('<'), QStringLiteral("\"<\" im Attributwert"));
            m_at = close + 1;
            result.attributes.push_back(attribute);
        }
    }

    QByteArrayView m_in;
    // The next byte to read. It moves forward through the input and stays within its length.
    qsizetype m_at = 0;
};

void appendCodePoint(QByteArray& out, char32_t point)
{
    // UTF-8 with one to four bytes by size of the number: 0xE4 becomes C3 A4. The caller has
    // already turned away surrogates and numbers above 0x10FFFF.
    if (point < 0x80) {
        out.append(char(point));
    } else if (point < 0x800) {
        out.append(char(0xC0 | (point >> 6)));
        out.append(char(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.append(char(0xE0 | (point >> 12)));
        out.append(char(0x80 | ((point >> 6) & 0x3F)));
        out.append(char(0x80 | (point & 0x3F)));
    } else {
        out.append(char(0xF0 | (point >> 18)));
        out.append(char(0x80 | ((point >> 12) & 0x3F)));
        out.append(char(0x80 | ((point >> 6) & 0x3F)));
        out.append(char(0x80 | (point & 0x3F)));
    }
}

// The attribute's value with the predefined entities and character references replaced.
QByteArray decodeValue(const Scanner& scanner, const Attribute& attribute)
{
    const QByteArrayView raw = attribute.raw;
    // Without references the value is the input itself; every caller copies what it keeps.
    if (!raw.contains('&'))
        return QByteArray::fromRawData(raw.data(), raw.size());
    QByteArray out;
    // Replacing a reference shortens the text, so the raw length is room enough.
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            out.append(raw[i++]);
            continue;
        }
        const qsizetype end = raw.indexOf(';', i);
        // Turns the place within the value into an offset in the whole input, as the error needs
        // it for line and column.
        const qsizetype at = (raw.data() - scanner.input().data()) + i;
        // The semicolon may be at most twelve characters behind the '&'. The longest usual form,
        // "&#x10FFFF;", needs nine, and a stray '&' does not swallow a distant semicolon.
        if (end < 0 || end - i > 12)
            scanner.fail(at, QStringLiteral("\"&\" ohne Entität"));
        const QByteArrayView entity = raw.sliced(i + 1, end - i - 1);
        if (entity == "lt") {
            out.append('<');
        } else if (entity == "gt") {
            out.append('>');
        } else if (entity == "amp") {
            out.append('&');
        } else if (entity == "apos") {
            out.append('\'');
        } else if (entity == "quot") {
            out.append('"');
        } else if (entity.startsWith('#')) {
            // "&#228;" and "&#xE4;" name the same character; the digits start one place later in
            // the hexadecimal form.
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            const QByteArrayView digits = entity.sliced(hex ? 2 : 1);
            bool ok = !digits.isEmpty();
            char32_t point = 0;
            for (const char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                // Checked before multiplying: the number is then at most 0x10FFFF, and sixteen
                // times that still fits 32 bits, so long digit strings cannot wrap around.
                if (digit < 0 || point > 0x10FFFF) {
                    ok = false;
                    break;
                }
                point = point * (hex ? 16 : 10) + char32_t(digit);
            }
            // Zero and the surrogate halves D800 to DFFF are not characters in XML and are refused
            // along with numbers that are too large.
            if (!ok || point == 0 || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
                scanner.fail(at, QStringLiteral("ungültiger Zeichenverweis"));
            appendCodePoint(out, point);
        } else {
            scanner.fail(at, QStringLiteral("Entität &%1; ist nicht erlaubt").arg(nameText(entity)));
        }
        i = end + 1;
    }
    return out;
}

std::optional<qint64> parseInteger(QByteArrayView text)
{
    text = text.trimmed();
    // Twenty characters suffice for the longest number of 64 bits, "-9223372036854775808".
    if (text.isEmpty() || text.size() > 20)
        return std::nullopt;
    bool ok = false;
    const qint64 value = QByteArray(text.data(), text.size()).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<quint64> parseUnsigned(QByteArrayView text)
{
    text = text.trimmed();
    // A minus sign is refused before converting, so "-0" is no unsigned number either.
    if (text.isEmpty() || text.size() > 20 || text.startsWith('-'))
        return std::nullopt;
    bool ok = false;
    const quint64 value = QByteArray(text.data(), text.size()).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool fitsSigned(qint64 value, quint32 size)
{
    // Eight bytes hold every qint64, and the shift below would overflow for them. For one byte the
    // limit is 128, which allows -128 to 127.
    if (size >= 8)
        return true;
    const qint64 limit = qint64(1) << (8 * size - 1);
    return value >= -limit && value < limit;
}

bool fitsUnsigned(quint64 value, quint32 size)
{
    // For one byte values below 256 fit. Eight bytes are answered first, since a shift by 64 is
    // undefined.
    return size >= 8 || value < (quint64(1) << (8 * size));
}

// Standard Base64 with padding, in one piece (the writer's form); nullopt for anything else.
std::optional<QByteArray> decodeCompactBase64(QByteArrayView text)
{
    // Characters outside the alphabet get FF. Real values stay below 64, so bit 0x80 alone marks a
    // bad character.
    static const std::array<quint8, 256> kValues = [] {
        std::array<quint8, 256> values {};
        values.fill(0xFF);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[quint8(alphabet[i])] = quint8(i);
        return values;
    }();
    // Groups of four are required, so a blank or line break in the value leads to nullopt, either
    // here or through the table, and the caller takes its slower way.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (text.endsWith("=="))
        padding = 2;
    else if (text.endsWith('='))
        padding = 1;
    // Eight characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes. An empty text gives an empty
    // array, which counts as success.
    QByteArray out(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    const auto* from = reinterpret_cast<const quint8*>(text.data());
    char* to = out.data();
    const qsizetype groups = text.size() / 4;
    for (qsizetype g = 0; g < groups; ++g) {
        const quint8* in = from + 4 * g;
        const bool last = g == groups - 1;
        const quint32 a = kValues[in[0]], b = kValues[in[1]];
        // Padding is read as zero in the last group alone; an '=' elsewhere meets the FF of the
        // table and is refused.
        const quint32 c = last && padding == 2 ? 0 : kValues[in[2]];
        const quint32 d = last && padding >= 1 ? 0 : kValues[in[3]];
        // One test for all four characters, by joining their bits.
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        const quint32 triple = (a << 18) | (b << 12) | (c << 6) | d;
        const qsizetype at = 3 * g;
        to[at] = char(triple >> 16);
        // The last group may have fewer than three bytes: "TQ==" gives 4D0000, and just the 4D
        // fits the array.
        if (at + 1 < out.size())
            to[at + 1] = char((triple >> 8) & 0xFF);
        if (at + 2 < out.size())
            to[at + 2] = char(triple & 0xFF);
    }
    return out;
}

std::optional<QByteArray> decodeBase64(const QByteArray& text)
{
    // The form our own writer makes is tried first; what it refuses may still be valid with blanks
    // in it.
    if (std::optional<QByteArray> fast = decodeCompactBase64(text))
        return fast;
    // Line breaks and blanks inside the value, as other writers put them.
    QByteArray compact = text;
    compact.removeIf([](char c) { return isSpace(c); });
    // Decoded strictly, so a foreign character fails the value instead of being skipped.
    QByteArray::FromBase64Result result
        = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (result)
        return std::move(*result);
    return std::nullopt;
}

void appendLE(QByteArray& out, quint64 value, int size)
{
    // Lowest byte first whatever the machine's order: 300 in two bytes is 2C 01. Negative numbers
    // arrive as their two's complement and keep their low bytes. The size may be at most 8.
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A field value from its attribute text.
std::optional<DataValue> parseValue(const FieldDef& field, const QByteArray& text)
{
    // The byte width for numbers, against which the range is checked: 200 is refused for an "i1"
    // field. For texts it is the prefix length and plays no part here.
    const quint32 size = sizeOf(field.type);
    switch (field.valueClass()) {
    case ValueClass::Signed: {
        const std::optional<qint64> value = parseInteger(text);
        if (!value || !fitsSigned(*value, size))
            return std::nullopt;
        return DataValue(*value);
    }
    case ValueClass::Unsigned: {
        const std::optional<quint64> value = parseUnsigned(text);
        if (!value || !fitsUnsigned(*value, size))
            return std::nullopt;
        return DataValue(*value);
    }
    case ValueClass::Boolean: {
        // The words are taken in either case. Numbers are accepted too, as propertyText writes
        // booleans that way.
        const QByteArray upper = text.trimmed().toUpper();
        if (upper == "TRUE")
            return DataValue(qint64(1));
        if (upper == "FALSE")
            return DataValue(qint64(0));
        const std::optional<qint64> value = parseInteger(text);
        if (!value || !fitsSigned(*value, size))
            return std::nullopt;
        return DataValue(*value);
    }
    case ValueClass::Float: {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return DataValue(value);
    }
    case ValueClass::DateTime: {
        const std::optional<double> value = XmlValueForms::parseDateTime(text.trimmed());
        if (!value)
            return std::nullopt;
        return DataValue(*value);
    }
    case ValueClass::AnsiText:
        // Text classes cannot fail: whatever stands in the attribute becomes the value.
        return DataValue(QString::fromUtf8(text));
    case ValueClass::WideText:
        return DataValue(XmlValueForms::stringUniDecode(text));
    case ValueClass::Bytes: {
        std::optional<QByteArray> bytes = decodeBase64(text);
        if (!bytes)
            return std::nullopt;
        return DataValue(std::move(*bytes));
    }
    case ValueClass::Raw: {
        std::optional<QByteArray> bytes = decodeBase64(text);
        // Types without a text form are carried as Base64; with a fixed size the decoded bytes
        // must have exactly that length.
        if (!bytes || (field.isFixed() && bytes->size() != qsizetype(size)))
            return std::nullopt;
        return DataValue(std::move(*bytes));
    }
    }
    return std::nullopt;
}

// A property's stored bytes from its text, for the type given.
std::optional<QByteArray> parseProperty(quint32 type, const QByteArray& text)
{
    QByteArray stored;
    if (isArray(type)) {
        // Lists of integers are stored as a four-byte count and then the elements. With two-byte
        // elements "1 3" becomes 02 00 00 00 01 00 03 00.
        const quint32 element = type & ~kArray;
        const ValueClass vc = FieldDef::valueClassOf(element);
        // Arrays of other classes were written as the Base64 of everything stored, count included,
        // so the decoded bytes are taken as they are.
        if (vc != ValueClass::Signed && vc != ValueClass::Unsigned && vc != ValueClass::Boolean)
            return decodeBase64(text);
        const QList<QByteArray> parts = text.simplified().split(' ');
        QList<qint64> numbers;
        for (const QByteArray& part : parts) {
            // An empty text splits into one empty part; skipping it gives a list with count 0.
            if (part.isEmpty())
                continue;
            const std::optional<qint64> number = parseInteger(part);
            if (!number)
                return std::nullopt;
            numbers.append(*number);
        }
        appendLE(stored, quint64(numbers.size()), 4);
        for (const qint64 number : numbers)
            appendLE(stored, quint64(number), int(sizeOf(element)));
        return stored;
    }
    // A field made up for the moment, so that the value goes through the same checks as one in a
    // row.
    FieldDef probe;
    probe.type = type;
    const quint32 size = sizeOf(type);
    const ValueClass vc = probe.valueClass();
    if (vc == ValueClass::Raw) {
        std::optional<QByteArray> bytes = decodeBase64(text);
        // These bytes bring their own length information; the length worked out from type and
        // content has to match what was decoded.
        if (!bytes || DataProperty::storedLength(type, *bytes) != bytes->size())
            return std::nullopt;
        return bytes;
    }
    const std::optional<DataValue> value = parseValue(probe, text);
    if (!value)
        return std::nullopt;
    switch (vc) {
    case ValueClass::Signed:
    case ValueClass::Boolean:
        appendLE(stored, quint64(std::get<qint64>(*value)), int(size));
        break;
    case ValueClass::Unsigned:
        appendLE(stored, std::get<quint64>(*value), int(size));
        break;
    case ValueClass::Float:
    case ValueClass::DateTime: {
        // The bits of the double are taken as an integer, so that they too are stored lowest byte
        // first.
        const double number = std::get<double>(*value);
        quint64 raw = 0;
        std::memcpy(&raw, &number, 8);
        appendLE(stored, raw, 8);
        break;
    }
    case ValueClass::AnsiText:
    case ValueClass::WideText:
    case ValueClass::Bytes: {
        QByteArray bytes;
        if (vc == ValueClass::AnsiText) {
            // The terminating zero is part of the stored text and is counted: "ab" with a two-byte
            // prefix is 03 00 61 62 00.
            bytes = Windows1252::encode(std::get<QString>(*value)) + '\0';
        } else if (vc == ValueClass::WideText) {
            // UTF-16 units without a terminating zero; the prefix counts bytes, so "ab" is 04 00
            // 61 00 62 00.
            for (const QChar ch : std::get<QString>(*value))
                appendLE(bytes, ch.unicode(), 2);
        } else {
            bytes = std::get<QByteArray>(*value);
        }
        if (size != 1 && size != 2 && size != 4)
            return std::nullopt;
        // The length has to fit its prefix: at most 255 bytes with one byte, 65535 with two. The
        // test is left out for four.
        if (size < 4 && quint64(bytes.size()) >= (quint64(1) << (8 * size)))
            return std::nullopt;
        appendLE(stored, quint64(bytes.size()), int(size));
        stored.append(bytes);
        break;
    }
    case ValueClass::Raw:
        break;
    }
    return stored;
}

// The type of a property given by a known name as an attribute; fieldType for the value
// properties of a field. Names of unsure type are guessed from the value.
quint32 knownPropertyType(QStringView name, const QByteArray& text, std::optional<quint32> fieldType)
{
    // Names with a fixed meaning come first, so the look of their value cannot change the type: a
    // single key column "1" is still a list.
    if (sameName(name, "UNIQUE_KEY") || sameName(name, "DEFAULT_ORDER") || sameName(name, "PRIMARY_KEY"))
        return kTypeFieldList;
    if (sameName(name, "WIDTH") || sameName(name, "DECIMALS"))
        return kTypeWidth;
    if (sameName(name, "SUBTYPE") || sameName(name, "TABLENAME") || sameName(name, "TYPENAME"))
        return kTypeSubtype;
    if (sameName(name, "LCID") || sameName(name, "MD_SEMANTICS") || sameName(name, "UPDATEMODE"))
        return makeType(kKindUnsigned, 4);
    if (sameName(name, "AUTOINCVALUE"))
        return makeType(kKindSigned, 4);
    // These values have the type of their field. At table level there is no field, and the same
    // names fall through to the guess.
    if (fieldType
        && (sameName(name, "MINVALUE") || sameName(name, "MAXVALUE") || sameName(name, "DEFVALUE"))) {
        // The roundtrip flag belongs to the property, not to the value's form. A one-byte length
        // prefix is widened to two, so that a value of more than 255 bytes still fits.
        quint32 type = *fieldType & ~kRoundtrip;
        if (isVarying(type) && sizeOf(type) < 2)
            type = (type & ~kSizeMask) | 2;
        return type;
    }
    const QList<QByteArray> parts = text.simplified().split(' ');
    // The guess: "5" is a four-byte number, "1 2" a list, "a 2" and the empty text are text. A
    // number too large for four bytes also makes the whole value text.
    bool numbers = !text.trimmed().isEmpty();
    for (const QByteArray& part : parts)
        numbers = numbers && parseInteger(part).has_value() && fitsSigned(*parseInteger(part), 4);
    if (numbers)
        return parts.size() > 1 ? kTypeFieldList : makeType(kKindSigned, 4);
    return kTypeSubtype;
}

// Builds the datapacket from the tags, checking the structure.
class Builder {
public:
    // The memory allowed for rows grows with the size of the input, plus a fixed amount so that
    // small files are not turned away.
    Builder(Scanner& scanner, qsizetype inputSize)
        : m_scanner(scanner)
        , m_budget(kMemoryPerInputByte * inputSize + kMemorySlack)
    {
    }

    // Meant for one call, since the packet is moved out at the end. A self-closed DATAPACKET has
    // no children to read and fails for want of METADATA.
    Datapacket build()
    {
        Tag root = next();
        if (root.kind != Tag::Start || root.name != "DATAPACKET")
            fail(root.offset, QStringLiteral("DATAPACKET erwartet"));
        if (!root.selfClosing)
            datapacket();
        const Tag after = next();
        if (after.kind != Tag::Eof)
            fail(after.offset, QStringLiteral("Inhalt hinter DATAPACKET"));
        if (!m_haveMetadata)
            fail(root.offset, QStringLiteral("METADATA fehlt"));
        return std::move(m_packet);
    }

private:
    [[noreturn]] void fail(qsizetype offset, const QString& what) const { m_scanner.fail(offset, what); }

    Tag next()
    {
        Tag tag = m_scanner.next();
        // Only elements left open count as a level; self-closing ones have no end tag that would
        // take it back.
        if (tag.kind == Tag::Start && !tag.selfClosing && ++m_depth > kMaxDepth)
            fail(tag.offset, QStringLiteral("zu tief verschachtelt"));
        if (tag.kind == Tag::End)
            --m_depth;
        return tag;
    }

    // Children of the open element `parent` until its end tag; each start tag goes to child.
    template <typename Child> void children(QByteArrayView parent, Child child)
    {
        // The child function has to read an open element through to its own end tag. Otherwise
        // that end tag would come up here and be taken for the parent's.
        for (;;) {
            Tag tag = next();
            if (tag.kind == Tag::Eof)
                fail(tag.offset, QStringLiteral("Ende von %1 fehlt").arg(nameText(parent)));
            if (tag.kind == Tag::End) {
                // Names of elements are compared with case, as XML demands.
                if (tag.name != parent)
                    fail(tag.offset, QStringLiteral("</%1> erwartet").arg(nameText(parent)));
                return;
            }
            child(tag);
        }
    }

    [[noreturn]] void unexpected(const Tag& tag) const
    {
        fail(tag.offset, QStringLiteral("unerwartetes Element <%1>").arg(nameText(tag.name)));
    }

    void leaf(const Tag& tag)
    {
        // Allows the long form <ROW></ROW> next to <ROW/> and reads up to the end tag, but accepts
        // no element in between.
        if (!tag.selfClosing)
            children(tag.name, [&](const Tag& inner) { unexpected(inner); });
    }

    // The result may point into the input instead of owning its bytes; what is to last has to be
    // copied or converted.
    QByteArray value(const Attribute& attribute) const { return decodeValue(m_scanner, attribute); }

    void datapacket()
    {
        children("DATAPACKET", [&](const Tag& tag) {
            // The conditions fix the order: METADATA once, then ROWDATA once. Rows can therefore
            // rely on the finished field list and its index.
            if (tag.name == "METADATA" && !m_haveMetadata) {
                m_haveMetadata = true;
                if (!tag.selfClosing)
                    metadata();
                // Runs even for an empty METADATA, which then fails because it has no fields.
                finishDefinition(tag.offset);
            } else if (tag.name == "ROWDATA" && m_haveMetadata && !m_haveRows) {
                m_haveRows = true;
                if (!tag.selfClosing)
                    rowdata();
            } else {
                unexpected(tag);
            }
        });
    }

    void metadata()
    {
        bool haveFields = false;
        bool haveParams = false;
        children("METADATA", [&](const Tag& tag) {
            // FIELDS and PARAMS may come in either order, but once each; a second one is an
            // unexpected element.
            if (tag.name == "FIELDS" && !haveFields) {
                haveFields = true;
                if (!tag.selfClosing)
                    children("FIELDS", [&](const Tag& field) {
                        if (field.name != "FIELD")
                            unexpected(field);
                        this->field(field);
                    });
            } else if (tag.name == "PARAMS" && !haveParams) {
                haveParams = true;
                params(tag);
            } else {
                unexpected(tag);
            }
        });
    }

    void field(const Tag& tag)
    {
        if (m_packet.definition.fields.size() >= kMaxFields)
            fail(tag.offset, QStringLiteral("zu viele Felder"));
        FieldDef field;
        std::optional<QByteArray> name;
        std::optional<QByteArray> type;
        // First pass: name and type, wherever they stand among the attributes, because the other
        // attributes can be judged only when the type is known.
        for (const Attribute& a : tag.attributes) {
            if (a.name.compare("attrname", Qt::CaseInsensitive) == 0)
                name = value(a);
            else if (a.name.compare("fieldtype", Qt::CaseInsensitive) == 0)
                type = value(a);
        }
        if (!name || name->isEmpty())
            fail(tag.offset, QStringLiteral("FIELD ohne attrname"));
        if (!type)
            fail(tag.offset, QStringLiteral("FIELD ohne fieldtype"));
        field.name = QString::fromUtf8(*name);
        // Names that differ only in case count as the same field.
        if (m_names.contains(field.name.toLower()))
            fail(tag.offset, QStringLiteral("Feldname \"%1\" doppelt").arg(field.name));
        m_names.insert(field.name.toLower());
        // The length prefix of a text follows from its width.
        quint32 prefix = 2;
        QSet<QString> seen;
        // Second pass: refuses repeated attributes and finds the width before the type is settled.
        // WIDTH 20 gives a one-byte prefix; 1000, or no width, leaves two.
        for (const Attribute& a : tag.attributes) {
            const QString attributeName = nameText(a.name);
            if (seen.contains(attributeName.toLower()))
                fail(a.offset, QStringLiteral("Attribut %1 doppelt").arg(attributeName));
            seen.insert(attributeName.toLower());
            if (sameName(attributeName, "WIDTH")) {
                const std::optional<qint64> width = parseInteger(value(a));
                if (width && *width > 0 && *width <= 255)
                    prefix = 1;
            }
        }
        const std::optional<quint32> fieldType = typeOfName(*type, prefix);
        if (!fieldType)
            fail(tag.offset,
                QStringLiteral("Feldtyp \"%1\" wird nicht unterstützt").arg(QString::fromUtf8(*type)));
        field.type = *fieldType;
        field.attributes = kAttrUnNamed;
        // Third pass, with the type at hand: flags go into the attribute bits, everything else
        // becomes a property, even under a name that is not in the known list.
        for (const Attribute& a : tag.attributes) {
            const QString attributeName = nameText(a.name);
            if (sameName(attributeName, "attrname") || sameName(attributeName, "fieldtype"))
                continue;
            const QByteArray text = value(a);
            // A flag counts as set with "true" in either case; other texts leave it off without an
            // error.
            const bool on = text.compare("true", Qt::CaseInsensitive) == 0;
            if (sameName(attributeName, "readonly")) {
                field.attributes |= on ? kAttrReadOnly : 0;
            } else if (sameName(attributeName, "required")) {
                field.attributes |= on ? kAttrRequired : 0;
            } else if (sameName(attributeName, "hidden")) {
                field.attributes |= on ? kAttrHidden : 0;
            } else if (sameName(attributeName, "linkfield")) {
                field.attributes |= on ? kAttrLink : 0;
            } else {
                field.properties.append(attributeProperty(a, attributeName, text, field.type));
            }
        }
        if (!tag.selfClosing) {
            children("FIELD", [&](const Tag& child) {
                if (child.name != "PARAM")
                    unexpected(child);
                field.properties.append(param(child));
            });
        }
        m_packet.definition.fields.append(std::move(field));
    }

    DataProperty attributeProperty(
        const Attribute& a, const QString& name, const QByteArray& text, std::optional<quint32> fieldType)
    {
        DataProperty property;
        property.name = name;
        property.type = knownPropertyType(name, text, fieldType);
        std::optional<QByteArray> stored = parseProperty(property.type, text);
        if (!stored)
            fail(a.offset, QStringLiteral("Wert von %1 ungültig").arg(name));
        property.stored = std::move(*stored);
        return property;
    }

    DataProperty param(const Tag& tag)
    {
        // Reads past the end tag first. The attributes stay usable, as they point into the input.
        leaf(tag);
        std::optional<QByteArray> name;
        QByteArray text;
        std::optional<QByteArray> type;
        bool roundtrip = false;
        for (const Attribute& a : tag.attributes) {
            if (a.name.compare("Name", Qt::CaseInsensitive) == 0)
                name = value(a);
            else if (a.name.compare("Value", Qt::CaseInsensitive) == 0)
                text = value(a);
            else if (a.name.compare("Type", Qt::CaseInsensitive) == 0)
                type = value(a);
            else if (a.name.compare("Roundtrip", Qt::CaseInsensitive) == 0)
                roundtrip = value(a).compare("true", Qt::CaseInsensitive) == 0;
        }
        if (!name || name->isEmpty())
            fail(tag.offset, QStringLiteral("PARAM ohne Name"));
        DataProperty property;
        property.name = QString::fromUtf8(*name);
        if (type) {
            // Texts get a two-byte prefix here, since a PARAM states no width.
            std::optional<quint32> code = typeOfName(*type, 2);
            if (!code)
                fail(tag.offset,
                    QStringLiteral("Typ \"%1\" wird nicht unterstützt").arg(QString::fromUtf8(*type)));
            // A list of numbers is an array of the element type.
            const ValueClass vc = FieldDef::valueClassOf(*code);
            const bool integer
                = vc == ValueClass::Signed || vc == ValueClass::Unsigned || vc == ValueClass::Boolean;
            // The writer names a list by its element type: "i4" with "1 2" is an array, "i4" with
            // "1" a single number.
            if (integer && !isArray(*code) && text.trimmed().contains(' '))
                *code |= kArray;
            property.type = *code;
        } else {
            // The counterpart of writeParam, which leaves Type out for single-byte text.
            property.type = kTypeSubtype;
        }
        if (roundtrip)
            property.type |= kRoundtrip;
        // The flag is kept in the property's type but taken off for parsing, as it has no
        // influence on the stored form.
        std::optional<QByteArray> stored = parseProperty(property.type & ~kRoundtrip, text);
        if (!stored)
            fail(tag.offset, QStringLiteral("Wert von %1 ungültig").arg(property.name));
        property.stored = std::move(*stored);
        return property;
    }

    void params(const Tag& tag)
    {
        QSet<QString> seen;
        for (const Attribute& a : tag.attributes) {
            const QString name = nameText(a.name);
            if (seen.contains(name.toLower()))
                fail(a.offset, QStringLiteral("Attribut %1 doppelt").arg(name));
            seen.insert(name.toLower());
            // The change log is made anew from the rows' states when the table is written.
            if (sameName(name, "CHANGE_LOG"))
                continue;
            // No field type is passed, so MINVALUE and its like are guessed from their text here.
            m_packet.definition.properties.append(attributeProperty(a, name, value(a), std::nullopt));
        }
        if (!tag.selfClosing) {
            children("PARAMS", [&](const Tag& child) {
                if (child.name != "PARAM")
                    unexpected(child);
                m_packet.definition.properties.append(param(child));
            });
        }
    }

    void finishDefinition(qsizetype offset)
    {
        const QList<FieldDef>& fields = m_packet.definition.fields;
        if (fields.isEmpty())
            fail(offset, QStringLiteral("keine Felder"));
        // Keyed by the UTF-8 bytes, so rows can be looked up without conversion. The names in a
        // row therefore have to match in case as well.
        for (int i = 0; i < fields.size(); ++i)
            m_fieldIndex.insert(QByteArray(fields[i].name.toUtf8()), i);
        // A field of that name takes the attribute for itself; the rows are then read without a
        // state.
        m_rowStateIsField = m_fieldIndex.contains("RowState");
        // What a record costs even when its row is empty: the record and a value for every field.
        // Texts and blobs are not counted in it.
        m_perRecord = qint64(sizeof(DataRecord) + std::size_t(fields.size()) * sizeof(DataValue));
    }

    void rowdata()
    {
        const QList<FieldDef>& fields = m_packet.definition.fields;
        // One mark per field, cleared for each row instead of being allocated anew.
        std::vector<quint8> seen(std::size_t(fields.size()), 0);
        children("ROWDATA", [&](const Tag& tag) {
            if (tag.name != "ROW")
                unexpected(tag);
            leaf(tag);
            // Counted before the record is made: <ROW/> takes six bytes of input but memory for
            // every field, so many short rows in a wide table could outgrow the input by far.
            m_used += m_perRecord;
            if (m_used > m_budget)
                fail(tag.offset, QStringLiteral("zu viele Datensätze für die Dateigröße"));
            DataRecord record;
            record.sequence = m_packet.records.size();
            // Every field gets a value at once; those without an attribute in the row keep this
            // initial one.
            record.values.resize(std::size_t(fields.size()));
            std::fill(seen.begin(), seen.end(), 0);
            bool seenState = false;
            for (const Attribute& a : tag.attributes) {
                if (!m_rowStateIsField && a.name == "RowState") {
                    // A second RowState is turned into an empty result and fails in the same check
                    // as a number that is no known state.
                    const std::optional<qint64> state = seenState ? std::nullopt : parseInteger(value(a));
                    if (!state
                        || (*state != qint64(RowState::Unchanged) && *state != qint64(RowState::Inserted)
                            && *state != qint64(RowState::Modified)))
                        fail(a.offset, QStringLiteral("RowState ungültig"));
                    record.state = RowState(*state);
                    seenState = true;
                    continue;
                }
                // The key is wrapped around the input bytes without copying them, as this lookup
                // runs for every value of the file.
                const auto found
                    = m_fieldIndex.constFind(QByteArray::fromRawData(a.name.data(), a.name.size()));
                if (found == m_fieldIndex.constEnd())
                    fail(a.offset, QStringLiteral("unbekanntes Feld %1").arg(nameText(a.name)));
                const std::size_t index = std::size_t(*found);
                if (seen[index])
                    fail(a.offset, QStringLiteral("Feld %1 doppelt").arg(nameText(a.name)));
                seen[index] = 1;
                // The text may lie in the input itself; parseValue turns it into a value of its
                // own.
                std::optional<DataValue> parsed = parseValue(fields[qsizetype(index)], value(a));
                if (!parsed)
                    fail(a.offset, QStringLiteral("Wert des Feldes %1 ungültig").arg(nameText(a.name)));
                record.values[index] = std::move(*parsed);
            }
            m_packet.records.push_back(std::move(record));
        });
    }

    // Not owned. The scanner, and the input behind it, has to live until build returns.
    Scanner& m_scanner;
    Datapacket m_packet;
    // Field names in small letters, for finding duplicates; m_fieldIndex keeps the exact spelling
    // for the rows.
    QSet<QString> m_names;
    QHash<QByteArray, int> m_fieldIndex;
    bool m_haveMetadata = false;
    bool m_haveRows = false;
    bool m_rowStateIsField = false;
    int m_depth = 0;
    qint64 m_perRecord = 0;
    qint64 m_used = 0;
    qint64 m_budget;
};

// The input as UTF-8: UTF-16 with a byte order mark and a declared single-byte encoding are
// converted first.
std::optional<QByteArray> toUtf8(QByteArrayView bytes, QByteArray& declaredEncoding)
{
    // Three results: nullopt for broken UTF-16, the converted text, or an empty array when the
    // input can be used as it is. For UTF-16 the declared encoding is left empty, so read does not
    // judge it.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(
            bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
            QStringDecoder::Flag::Stateless);
        // The mark of two bytes has told the byte order and is not part of the text.
        const QString text = decoder(bytes.sliced(2));
        if (decoder.hasError())
            return std::nullopt;
        return text.toUtf8();
    }
    // A scanner of its own reads just the declaration, which is plain ASCII in these encodings.
    Scanner probe(bytes);
    declaredEncoding = probe.prolog();
    // ISO 8859-1 is decoded as Windows-1252 too; the two differ in the bytes 80 to 9F alone.
    if (declaredEncoding == "iso-8859-1" || declaredEncoding == "windows-1252" || declaredEncoding == "latin1"
        || declaredEncoding == "cp1252")
        return Windows1252::decode(bytes).toUtf8();
    return QByteArray();
}

} // namespace

Datapacket XmlDatapacket::read(QByteArrayView bytes)
{
    QByteArray encoding;
    const std::optional<QByteArray> converted = toUtf8(bytes, encoding);
    if (!converted)
        failAt(bytes, 0, QStringLiteral("UTF-16-Text fehlerhaft"));
    // `converted` has to stay alive while the scanner works on this view. Places in later errors
    // refer to the converted text.
    const QByteArrayView input = converted->isEmpty() ? bytes : QByteArrayView(*converted);
    // A declared encoding that was neither converted nor is UTF-8 is refused here, before its
    // bytes could be misread.
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "utf8" && converted->isEmpty())
        failAt(input, 0,
            QStringLiteral("Zeichensatz %1 wird nicht unterstützt").arg(QString::fromLatin1(encoding)));
    Scanner scanner(input);
    // Called again to move past the declaration. The encoding it returns is ignored, since
    // converted text still carries the old name.
    scanner.prolog();
    // The budget goes by the size of the original bytes, not of the converted text.
    Builder builder(scanner, bytes.size());
    return builder.build();
}
