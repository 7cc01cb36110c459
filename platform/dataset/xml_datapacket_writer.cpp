/*
 * Turns a table definition and its records into one XML datapacket, written to a device or
 * returned as bytes. The write() method emits the field definitions, then the table properties,
 * then one ROW element per record, all through a Writer that collects output in a buffer and
 * passes it on in large pieces. Properties are split into plain attributes and PARAM elements, and
 * propertyText() and valueText() produce the texts for both properties and cells. The Writer has
 * no flush on destruction, so flush() must be the last call. A failed device write throws
 * PlatformError and may leave a partial document behind.
 */
#include "platform/dataset/xml_datapacket.h"

#include "platform/dataset/base64_encoder.h"
#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/xml_datapacket_names.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QIODevice>
#include <QLocale>
#include <QSet>

#include <array>
#include <cstring>

using namespace DatapacketFormat;
using namespace xmldatapacket;

namespace {

// Properties with these names may become attributes of their element; others are written as PARAM
// elements, which can also carry a type.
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

// ---------------------------------------------------------------------------------------------
// Value texts

QByteArray numberText(double value)
{
    // The shortest digits that read back as the same double, so 0.1 gives "0.1" and not a long
    // expansion.
    return QString::number(value, 'g', QLocale::FloatingPointShortest).toLatin1();
}

// The case numbers are the positions of the alternatives in DataValue, so reordering that variant
// changes what is written. The value class only matters for booleans, date-times and wide text; a
// null gives an empty text.
QByteArray valueText(ValueClass vc, const DataValue& value)
{
    switch (value.index()) {
    case 1: {
        const qint64 number = std::get<qint64>(value);
        if (vc == ValueClass::Boolean)
            return number != 0 ? "TRUE" : "FALSE";
        return QByteArray::number(number);
    }
    case 2:
        return QByteArray::number(std::get<quint64>(value));
    case 3: {
        const double number = std::get<double>(value);
        // dateTimeText() requires a valid date-time, so a number outside the range is written as a
        // plain number instead.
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

// Tries the text form that fits the property's type; a case that finds no such form breaks out to
// the Base64 of the stored bytes at the end. For integers and texts propertyTypeName() repeats
// these tests to name the fallback type, so change both together.
QByteArray propertyText(const DataProperty& property)
{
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
        if (const std::optional<qint64> number = property.integer())
            return QByteArray::number(*number);
        break;
    case ValueClass::Unsigned:
        // integer() delivers a signed number, and the cast restores the upper half of the range:
        // -1 is written as 18446744073709551615.
        if (const std::optional<qint64> number = property.integer())
            return QByteArray::number(quint64(*number));
        break;
    case ValueClass::Float:
    case ValueClass::DateTime:
        if (property.stored.size() == 8) {
            double number = 0;
            // Copying the bytes avoids reading a double through a pointer that may not be aligned
            // for it.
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
        // The leading bytes counted by sizeOf() are left out. With a prefix of 4 and 10 stored
        // bytes, the last 6 are encoded.
        const qsizetype prefix = sizeOf(property.type);
        if (property.stored.size() >= prefix)
            return property.stored.sliced(prefix).toBase64();
        break;
    }
    case ValueClass::Raw:
        break;
    }
    // Here the stored bytes go out whole, any prefix included.
    return property.stored.toBase64();
}

// The type name written for a property: the fallback when its value has no text form of its type.
QByteArray propertyTypeName(const DataProperty& property)
{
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
    // An array that gets this far has an integer list, and it is written under the type name of
    // its elements.
    return isArray(property.type) ? typeName(property.type & ~kArray) : name;
}

// ---------------------------------------------------------------------------------------------
// Writer

class Writer {
public:
    explicit Writer(QIODevice& out)
        : m_out(out)
    {
        // The size is checked after appending, so the extra 64 KiB lets a piece cross the limit
        // without the buffer growing.
        m_buffer.reserve(kFlushAt + 65536);
    }

    void raw(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        flushIfFull();
    }
    void attribute(QByteArrayView name, QByteArrayView value)
    {
        // Only the value is escaped; the name is written as given.
        m_buffer.append(' ');
        m_buffer.append(name);
        m_buffer.append("=\"");
        XmlValueForms::appendEscaped(m_buffer, value);
        m_buffer.append('"');
        flushIfFull();
    }
    void namedAttribute(const QString& name, QByteArrayView value)
    {
        // The temporary UTF-8 bytes live until the call returns, which is long enough for the
        // view.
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
        // A short write counts as a failure just like an error result.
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
        if (m_buffer.size() >= kFlushAt)
            flush();
    }

    QIODevice& m_out;
    QByteArray m_buffer;
};

void writeParam(Writer& w, const DataProperty& property)
{
    w.raw("<PARAM");
    w.attribute("Name", property.name.toUtf8());
    w.attribute("Value", propertyText(property));
    // Type is left out only for a single ANSI text that can be read as text. An ANSI property
    // without readable text needs it to announce the fallback.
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
    // The results are pointers into `properties`, so that list must stay alive and unchanged until
    // they have been written. `used` holds upper-case names because an element must not repeat an
    // attribute; `taken` holds the entries already placed.
    QSet<QString> used;
    QSet<const DataProperty*> taken;
    for (const QString& name : first) {
        for (const DataProperty& p : properties) {
            if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
                attributes.append(&p);
                taken.insert(&p);
                used.insert(p.name.toUpper());
                // Only the first match becomes an attribute. If WIDTH occurs twice, the second
                // finds its name in `used` below and ends up as a PARAM.
                break;
            }
        }
    }
    for (const DataProperty& p : properties) {
        if (taken.contains(&p))
            continue;
        const QString upper = p.name.toUpper();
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
    w.attribute("fieldtype", typeName(field.type));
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
    // These three come first and in this order, wherever they stand in the field's own list.
    splitProperties(field.properties, attributes, params,
        { QStringLiteral("SUBTYPE"), QStringLiteral("DECIMALS"), QStringLiteral("WIDTH") });
    for (const DataProperty* p : attributes)
        w.namedAttribute(p->name, propertyText(*p));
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
    QList<DataProperty> tableProperties;
    for (const DataProperty& p : definition.properties) {
        // A stored change log is dropped in any case: it is rebuilt from the records below when
        // asked for, and keeping it would give the element two attributes of that name.
        if (!sameName(p.name, "CHANGE_LOG"))
            tableProperties.append(p);
    }
    QList<const DataProperty*> attributes;
    QList<const DataProperty*> params;
    splitProperties(tableProperties, attributes, params, {});
    for (const DataProperty* p : attributes)
        w.namedAttribute(p->name, propertyText(*p));
    // Must be written before the PARAMS start tag is closed below.
    if (changeLog) {
        QByteArray log;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i]->state == RowState::Unchanged)
                continue;
            if (!log.isEmpty())
                log.append(' ');
            // One pair per changed record: its row number counted from 1, then its state. If only
            // the second of three records is changed and its state is 4, the log reads "2 4". With
            // no changes the attribute is written empty.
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

    // Names and classes are worked out once rather than for every row; both share the index of the
    // field and of the record's value.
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
        // A record with fewer values than fields simply lacks the remaining attributes, and
        // surplus values are ignored.
        for (std::size_t f = 0; f < names.size() && f < record->values.size(); ++f) {
            const DataValue& value = record->values[f];
            if (isNull(value))
                continue;
            // An empty text is left out like a null, so the two look the same in the output.
            if (value.index() == 4 && std::get<QString>(value).isEmpty())
                continue;
            // Binary values skip valueText(), which would first build a separate Base64 copy in
            // memory.
            if (value.index() == 5)
                w.base64Attribute(names[f], std::get<QByteArray>(value));
            else
                w.attribute(names[f], valueText(classes[f], value));
        }
        w.raw("/>");
    }
    w.raw("</ROWDATA></DATAPACKET>");
    // Hands over what is left below the flush limit; a small document reaches the device only
    // here.
    w.flush();
}

QByteArray XmlDatapacket::toBytes(
    const TableDefinition& definition, const std::vector<const DataRecord*>& records, bool changeLog)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes into `bytes`, which is complete on return because write() ends with a
    // flush.
    write(buffer, definition, records, changeLog);
    return bytes;
}
