/*
 * Reads an XML datapacket into a Datapacket in one forward pass over its tags. The bytes are first
 * brought to UTF-8; then a Scanner hands tags to a Builder whose methods mirror the element
 * nesting. The metadata fills the table definition, and each ROW is parsed against it, which is
 * why METADATA has to come before ROWDATA. parseValue and parseProperty answer nullopt for bad
 * text, and the Builder turns that into an error with an input offset. Attribute values may point
 * straight into the input, so that buffer has to outlive the Builder.
 */
#include "platform/dataset/xml_datapacket.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/xml_datapacket_names.h"
#include "platform/dataset/xml_datapacket_scanner.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ui/windows1252.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <cstring>

using namespace DatapacketFormat;
using namespace xmldatapacket;

// The reader; the writer is in xml_datapacket_writer.cpp, the tag scanner in
// xml_datapacket_scanner.h.

namespace {

// The deepest accepted path is DATAPACKET, METADATA, FIELDS, FIELD, PARAM, five open elements, so
// 16 leaves room while still bounding the nesting.
constexpr int kMaxDepth = 16;

// A decimal number with blanks around it allowed. Empty text gives nullopt, not 0, so an attribute
// with an empty value is an error for a numeric field; a field without a value has to leave its
// attribute out.
std::optional<qint64> parseInteger(QByteArrayView text)
{
    text = text.trimmed();
    // The longest qint64, "-9223372036854775808", has 20 characters. Longer text is refused before
    // it is copied, even if it is only padded with zeros.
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
    // The sign is tested here, so "-0" is refused as well. Twenty characters are just enough for
    // the largest quint64, 18446744073709551615.
    if (text.isEmpty() || text.size() > 20 || text.startsWith('-'))
        return std::nullopt;
    bool ok = false;
    const quint64 value = QByteArray(text.data(), text.size()).toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// Whether value fits a two's complement integer of size bytes. For size 1 the limit is 1 << 7 =
// 128, so -128 passes and 128 does not.
bool fitsSigned(qint64 value, quint32 size)
{
    // With 8 bytes the shift below would reach the sign bit of qint64, and any qint64 fits anyway.
    if (size >= 8)
        return true;
    const qint64 limit = qint64(1) << (8 * size - 1);
    return value >= -limit && value < limit;
}

// For size 2 the bound is 1 << 16, so 65535 passes and 65536 does not. The size is tested first
// because shifting a 64-bit value by 64 is undefined.
bool fitsUnsigned(quint64 value, quint32 size)
{
    return size >= 8 || value < (quint64(1) << (8 * size));
}

// Standard Base64 with padding, in one piece (the writer's form); nullopt for anything else.
std::optional<QByteArray> decodeCompactBase64(QByteArrayView text)
{
    // Maps a character to its 6-bit value, 0 to 63, or to 0xFF if it is outside the alphabet; '='
    // is outside too. Built once, on the first call.
    static const std::array<quint8, 256> kValues = [] {
        std::array<quint8, 256> values {};
        values.fill(0xFF);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            values[quint8(alphabet[i])] = quint8(i);
        return values;
    }();
    // Empty text passes this test and ends as an empty array, which is a valid value and not a
    // failure.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (text.endsWith("=="))
        padding = 2;
    else if (text.endsWith('='))
        padding = 1;
    // Each group of four characters gives three bytes, less the padding: "QUI=" gives 4 / 4 * 3 -
    // 1 = 2. The memory is uninitialized, so the loop has to write each byte before out is
    // returned.
    QByteArray out(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    const auto* from = reinterpret_cast<const quint8*>(text.data());
    char* to = out.data();
    const qsizetype groups = text.size() / 4;
    for (qsizetype g = 0; g < groups; ++g) {
        const quint8* in = from + 4 * g;
        const bool last = g == groups - 1;
        const quint32 a = kValues[in[0]], b = kValues[in[1]];
        // Padding counts as zero bits, but just in the last group. Anywhere else '=' gets 0xFF
        // from the table and makes the text fail.
        const quint32 c = last && padding == 2 ? 0 : kValues[in[2]];
        const quint32 d = last && padding >= 1 ? 0 : kValues[in[3]];
        // Valid values stay below 64, so bit 7 is set only if at least one of the four characters
        // is outside the alphabet.
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        // For "QUI=" the values 16, 20, 8 and 0 join to 0x414200. The bytes 0x41 and 0x42 are
        // stored; the third would lie beyond out, and the bounds tests below drop it.
        const quint32 triple = (a << 18) | (b << 12) | (c << 6) | d;
        const qsizetype at = 3 * g;
        to[at] = char(triple >> 16);
        if (at + 1 < out.size())
            to[at + 1] = char((triple >> 8) & 0xFF);
        if (at + 2 < out.size())
            to[at + 2] = char(triple & 0xFF);
    }
    return out;
}

// Tries the compact form first, which needs no second buffer. Text that fails there gets another
// chance without its blanks, so "QU I=" still decodes to the two bytes of "QUI=".
std::optional<QByteArray> decodeBase64(const QByteArray& text)
{
    if (std::optional<QByteArray> fast = decodeCompactBase64(text))
        return fast;
    // Line breaks and blanks inside the value, as other writers put them.
    QByteArray compact = text;
    compact.removeIf([](char c) { return isSpace(c); });
    QByteArray::FromBase64Result result
        = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (result)
        return std::move(*result);
    return std::nullopt;
}

// Appends the low size bytes of value, lowest first. Negative numbers come in cast to quint64 and
// keep their two's complement form: -2 with size 2 gives FE FF.
void appendLE(QByteArray& out, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A field value from its attribute text.
std::optional<DataValue> parseValue(const FieldDef& field, const QByteArray& text)
{
    const quint32 size = sizeOf(field.type);
    // The class decides which alternative the DataValue holds: qint64 for Signed and Boolean,
    // quint64 for Unsigned, double for Float and DateTime, QString for both texts, QByteArray for
    // Bytes and Raw. parseProperty takes the values out with std::get on the same basis, so a
    // change here needs one there.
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
    // The words count in any letter case and become 1 and 0. A number is accepted too and kept as
    // it is, so "-1" stays -1 and is not turned into 1.
    case ValueClass::Boolean: {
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
        // text may be a view of the input without a copy of its own; the conversion to QString
        // makes the value independent of it.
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
        // A fixed type has no length stored with it, so the decoded bytes have to be exactly as
        // many as the type says. Varying ones may have any length.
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
    // An array of integers is stored as a 4-byte element count and then the elements. "3 5" with
    // 2-byte elements gives 02 00 00 00 03 00 05 00. Arrays of other classes come as Base64 of
    // their stored bytes and are taken over undivided.
    if (isArray(type)) {
        const quint32 element = type & ~kArray;
        const ValueClass vc = FieldDef::valueClassOf(element);
        if (vc != ValueClass::Signed && vc != ValueClass::Unsigned && vc != ValueClass::Boolean)
            return decodeBase64(text);
        const QList<QByteArray> parts = text.simplified().split(' ');
        QList<qint64> numbers;
        for (const QByteArray& part : parts) {
            // Splitting an empty text gives one empty part. Skipping it makes the result an array
            // with count 0 instead of an error.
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
    // A FieldDef with nothing but its type set, so that a property's text goes through the same
    // parsing and range checks as a row value.
    FieldDef probe;
    probe.type = type;
    const quint32 size = sizeOf(type);
    const ValueClass vc = probe.valueClass();
    if (vc == ValueClass::Raw) {
        std::optional<QByteArray> bytes = decodeBase64(text);
        // The Base64 text holds the whole stored form, including a length prefix if the type has
        // one. The length computed from type and bytes has to match what was decoded, so neither
        // missing nor surplus bytes get through.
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
        const double number = std::get<double>(*value);
        quint64 raw = 0;
        // The bit pattern of the double is copied and then written lowest byte first, so the
        // stored form does not depend on the machine's byte order.
        std::memcpy(&raw, &number, 8);
        appendLE(stored, raw, 8);
        break;
    }
    case ValueClass::AnsiText:
    case ValueClass::WideText:
    case ValueClass::Bytes: {
        QByteArray bytes;
        if (vc == ValueClass::AnsiText) {
            // The terminating zero belongs to the stored text and is counted in the length: "ab"
            // with a 2-byte length gives 03 00 61 62 00. Wide text gets no such terminator.
            bytes = Windows1252::encode(std::get<QString>(*value)) + '\0';
        } else if (vc == ValueClass::WideText) {
            // One UTF-16 code unit gives two bytes, so the length stored for wide text counts
            // bytes and not characters.
            for (const QChar ch : std::get<QString>(*value))
                appendLE(bytes, ch.unicode(), 2);
        } else {
            bytes = std::get<QByteArray>(*value);
        }
        if (size != 1 && size != 2 && size != 4)
            return std::nullopt;
        // The length has to fit its own prefix: one byte reaches to 255, two bytes to 65535.
        // Longer data is refused because a cut-off length would make the stored bytes unreadable.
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
    if (fieldType
        && (sameName(name, "MINVALUE") || sameName(name, "MAXVALUE") || sameName(name, "DEFVALUE"))) {
        // The value has the type of its field, without the roundtrip flag. A one-byte length is
        // widened to two: a text field of width 40 has a 1-byte prefix, but its DEFVALUE is stored
        // with a 2-byte one.
        quint32 type = *fieldType & ~kRoundtrip;
        if (isVarying(type) && sizeOf(type) < 2)
            type = (type & ~kSizeMask) | 2;
        return type;
    }
    const QList<QByteArray> parts = text.simplified().split(' ');
    // "7" becomes a 4-byte integer and "1 2" a list. "3000000000" does not fit 4 signed bytes and
    // so stays text, as does an empty value.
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
    // The budget grows with the size of the input, so a short file cannot ask for a huge number of
    // records. The slack keeps small files with many fields from failing.
    Builder(Scanner& scanner, qsizetype inputSize)
        : m_scanner(scanner)
        , m_budget(kMemoryPerInputByte * inputSize + kMemorySlack)
    {
    }

    // Expects the scanner to be past the prolog. A self-closing DATAPACKET is let through here at
    // first and then fails below because no METADATA was seen.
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
        // A self-closing tag brings no end tag, so it must not count; m_depth would otherwise rise
        // with each ROW.
        if (tag.kind == Tag::Start && !tag.selfClosing && ++m_depth > kMaxDepth)
            fail(tag.offset, QStringLiteral("zu tief verschachtelt"));
        if (tag.kind == Tag::End)
            --m_depth;
        return tag;
    }

    // Children of the open element `parent` until its end tag; each start tag goes to child.
    template <typename Child> void children(QByteArrayView parent, Child child)
    {
        for (;;) {
            Tag tag = next();
            if (tag.kind == Tag::Eof)
                fail(tag.offset, QStringLiteral("Ende von %1 fehlt").arg(nameText(parent)));
            // The handler has already consumed the end tags of the children, so an end tag seen
            // here has to be the parent's. The names are compared with regard to case.
            if (tag.kind == Tag::End) {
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

    // For elements that must stay empty. <ROW/> and <ROW></ROW> are both accepted, and an element
    // inside is an error.
    void leaf(const Tag& tag)
    {
        if (!tag.selfClosing)
            children(tag.name, [&](const Tag& inner) { unexpected(inner); });
    }

    QByteArray value(const Attribute& attribute) const { return decodeValue(m_scanner, attribute); }

    void datapacket()
    {
        children("DATAPACKET", [&](const Tag& tag) {
            // The flags enforce order and number: a second METADATA, a second ROWDATA or a ROWDATA
            // before METADATA falls through to unexpected. ROWDATA may be absent, which gives a
            // table without records.
            if (tag.name == "METADATA" && !m_haveMetadata) {
                m_haveMetadata = true;
                if (!tag.selfClosing)
                    metadata();
                // Called for a self-closing METADATA too, so that a definition without fields is
                // refused there. It has to run before rowdata, which needs the index built in it.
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

    // Goes over the attributes three times because they may stand in any order: name and type name
    // first, then WIDTH, and last the properties, whose types can depend on the finished field
    // type.
    void field(const Tag& tag)
    {
        if (m_packet.definition.fields.size() >= kMaxFields)
            fail(tag.offset, QStringLiteral("zu viele Felder"));
        FieldDef field;
        std::optional<QByteArray> name;
        std::optional<QByteArray> type;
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
        // Names that differ just in letter case count as duplicates here, although a ROW has to
        // give the name in exactly the case used in attrname.
        if (m_names.contains(field.name.toLower()))
            fail(tag.offset, QStringLiteral("Feldname \"%1\" doppelt").arg(field.name));
        m_names.insert(field.name.toLower());
        // The length prefix of a text follows from its width.
        quint32 prefix = 2;
        QSet<QString> seen;
        for (const Attribute& a : tag.attributes) {
            const QString attributeName = nameText(a.name);
            // Also catches a doubled attrname or fieldtype, where the loop above simply kept the
            // last one.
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
        for (const Attribute& a : tag.attributes) {
            const QString attributeName = nameText(a.name);
            if (sameName(attributeName, "attrname") || sameName(attributeName, "fieldtype"))
                continue;
            const QByteArray text = value(a);
            // Anything but "true" leaves the flag off and is no error, so readonly="yes" has no
            // effect.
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
        // PARAM children are appended after the properties taken from attributes, so the order of
        // the document is kept within each of the two groups.
        if (!tag.selfClosing) {
            children("FIELD", [&](const Tag& child) {
                if (child.name != "PARAM")
                    unexpected(child);
                field.properties.append(param(child));
            });
        }
        m_packet.definition.fields.append(std::move(field));
    }

    // Without a fieldType, as for table properties, names such as DEFVALUE get their type guessed
    // from the text.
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
        // Moves the scanner past the element's end before the attributes are used; they stay
        // available in tag.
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
            // A PARAM has no WIDTH to go by, so texts get a 2-byte length prefix.
            std::optional<quint32> code = typeOfName(*type, 2);
            if (!code)
                fail(tag.offset,
                    QStringLiteral("Typ \"%1\" wird nicht unterstützt").arg(QString::fromUtf8(*type)));
            // A list of numbers is an array of the element type.
            const ValueClass vc = FieldDef::valueClassOf(*code);
            const bool integer
                = vc == ValueClass::Signed || vc == ValueClass::Unsigned || vc == ValueClass::Boolean;
            // The type name is the same for a number and a list, so a blank between the digits
            // decides: "1 2" makes an array, " 5 " is trimmed first and stays a single number.
            if (integer && !isArray(*code) && text.trimmed().contains(' '))
                *code |= kArray;
            property.type = *code;
        } else {
            property.type = kTypeSubtype;
        }
        if (roundtrip)
            property.type |= kRoundtrip;
        // The roundtrip flag is kept in the property's type but says nothing about the layout of
        // the value, so it is removed for the parsing.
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
            // Tested before CHANGE_LOG is skipped, so a doubled CHANGE_LOG is still an error.
            if (seen.contains(name.toLower()))
                fail(a.offset, QStringLiteral("Attribut %1 doppelt").arg(name));
            seen.insert(name.toLower());
            // The change log is made anew from the rows' states when the table is written.
            if (sameName(name, "CHANGE_LOG"))
                continue;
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

    // Prepares what rowdata needs once the fields are complete. The index has the names as UTF-8,
    // the form in which they stand in the input, so rows are matched without converting each
    // attribute name.
    void finishDefinition(qsizetype offset)
    {
        const QList<FieldDef>& fields = m_packet.definition.fields;
        if (fields.isEmpty())
            fail(offset, QStringLiteral("keine Felder"));
        for (int i = 0; i < fields.size(); ++i)
            m_fieldIndex.insert(QByteArray(fields[i].name.toUtf8()), i);
        // A field of this name takes precedence: the attribute is then an ordinary value and the
        // records keep their default state.
        m_rowStateIsField = m_fieldIndex.contains("RowState");
        // The fixed part of a record's memory, taken up even if the ROW has no attributes. It
        // grows with the number of fields, and this is what lets a tiny <ROW/> weigh much in a
        // wide table.
        m_perRecord = qint64(sizeof(DataRecord) + std::size_t(fields.size()) * sizeof(DataValue));
    }

    void rowdata()
    {
        const QList<FieldDef>& fields = m_packet.definition.fields;
        // One marker per field, allocated once and cleared for each ROW.
        std::vector<quint8> seen(std::size_t(fields.size()), 0);
        children("ROWDATA", [&](const Tag& tag) {
            if (tag.name != "ROW")
                unexpected(tag);
            leaf(tag);
            // Charged before the record is allocated, so the limit takes effect before the memory
            // is used.
            m_used += m_perRecord;
            if (m_used > m_budget)
                fail(tag.offset, QStringLiteral("zu viele Datensätze für die Dateigröße"));
            DataRecord record;
            record.sequence = m_packet.records.size();
            // Fields without an attribute in this ROW keep the default-constructed DataValue made
            // here.
            record.values.resize(std::size_t(fields.size()));
            std::fill(seen.begin(), seen.end(), 0);
            bool seenState = false;
            for (const Attribute& a : tag.attributes) {
                if (!m_rowStateIsField && a.name == "RowState") {
                    // A second RowState becomes nullopt and so fails with the same message as an
                    // unreadable one.
                    const std::optional<qint64> state = seenState ? std::nullopt : parseInteger(value(a));
                    if (!state
                        || (*state != qint64(RowState::Unchanged) && *state != qint64(RowState::Inserted)
                            && *state != qint64(RowState::Modified)))
                        fail(a.offset, QStringLiteral("RowState ungültig"));
                    // The test above admits three numbers, so the cast cannot produce a value
                    // outside the enumeration.
                    record.state = RowState(*state);
                    seenState = true;
                    continue;
                }
                // The key wraps the name in the input without copying it. It lives just for this
                // lookup, so the missing ownership does no harm.
                const auto found
                    = m_fieldIndex.constFind(QByteArray::fromRawData(a.name.data(), a.name.size()));
                if (found == m_fieldIndex.constEnd())
                    fail(a.offset, QStringLiteral("unbekanntes Feld %1").arg(nameText(a.name)));
                const std::size_t index = std::size_t(*found);
                if (seen[index])
                    fail(a.offset, QStringLiteral("Feld %1 doppelt").arg(nameText(a.name)));
                seen[index] = 1;
                std::optional<DataValue> parsed = parseValue(fields[qsizetype(index)], value(a));
                if (!parsed)
                    fail(a.offset, QStringLiteral("Wert des Feldes %1 ungültig").arg(nameText(a.name)));
                record.values[index] = std::move(*parsed);
            }
            m_packet.records.push_back(std::move(record));
        });
    }

    Scanner& m_scanner;
    Datapacket m_packet;
    // Lower-case field names, used to find duplicates while the fields are read.
    QSet<QString> m_names;
    // From the exact UTF-8 name to the position in fields, which is also the position in a
    // record's values.
    QHash<QByteArray, int> m_fieldIndex;
    bool m_haveMetadata = false;
    bool m_haveRows = false;
    bool m_rowStateIsField = false;
    int m_depth = 0;
    qint64 m_perRecord = 0;
    // Estimated bytes of the records so far, m_perRecord for each ROW; it must not exceed
    // m_budget.
    qint64 m_used = 0;
    qint64 m_budget;
};

// The input as UTF-8: UTF-16 with a byte order mark and a declared single-byte encoding are
// converted first.
std::optional<QByteArray> toUtf8(QByteArrayView bytes, QByteArray& declaredEncoding)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Stateless makes a cut-off sequence at the end an error instead of something kept for a
        // later call. The mark itself is skipped below.
        QStringDecoder decoder(
            bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
            QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes.sliced(2));
        if (decoder.hasError())
            return std::nullopt;
        return text.toUtf8();
    }
    // A scanner of its own, used just to learn the declared encoding; the real one starts again
    // from the beginning of the converted text.
    Scanner probe(bytes);
    declaredEncoding = probe.prolog();
    if (declaredEncoding == "iso-8859-1" || declaredEncoding == "windows-1252" || declaredEncoding == "latin1"
        || declaredEncoding == "cp1252")
        return Windows1252::decode(bytes).toUtf8();
    return QByteArray();
}

} // namespace

// converted owns the UTF-8 text and has to live until build returns, because input, the scanner
// and the attribute values point into it. Offsets in errors refer to this text, not to the
// original bytes.
Datapacket XmlDatapacket::read(QByteArrayView bytes)
{
    QByteArray encoding;
    const std::optional<QByteArray> converted = toUtf8(bytes, encoding);
    if (!converted)
        failAt(bytes, 0, QStringLiteral("UTF-16-Text fehlerhaft"));
    const QByteArrayView input = converted->isEmpty() ? bytes : QByteArrayView(*converted);
    // An encoding that was converted still stands in the declaration, so it is refused just when
    // no conversion took place.
    if (!encoding.isEmpty() && encoding != "utf-8" && encoding != "utf8" && converted->isEmpty())
        failAt(input, 0,
            QStringLiteral("Zeichensatz %1 wird nicht unterstützt").arg(QString::fromLatin1(encoding)));
    Scanner scanner(input);
    scanner.prolog();
    // The budget follows the size of the bytes given, not of the converted text.
    Builder builder(scanner, bytes.size());
    return builder.build();
}
