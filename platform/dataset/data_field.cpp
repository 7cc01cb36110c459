/*
 * Gives typed access to one field of a data set's current record, converting between C++ types and
 * the stored DataValue. Reads fetch the value from the data set and treat null as zero or empty;
 * writes check that the set is open, then that the field's class fits, and hand the converted
 * value to the data set's assign. A component holds no value itself, only its name, kind and what
 * binding to a definition gave it, so index and class mean something only while the set is open.
 */
#include "platform/dataset/data_field.h"

#include "platform/dataset/client_dataset.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ui/platform_error.h"

#include <QIODevice>

#include <cmath>

// Registration lets the data set bind this component whenever it opens, so it may be created while
// the set is still closed.
DataField::DataField(ClientDataSet& dataSet, const QString& fieldName, FieldKind kind, ProviderFlags flags)
    : m_dataSet(dataSet)
    , m_name(fieldName)
    , m_kind(kind)
    , m_flags(flags)
    , m_persistent(true)
{
    m_dataSet.registerField(this);
}

// For components the data set creates and owns itself. They fit any kind of field and are not
// registered, which is why the destructor skips them.
DataField::DataField(Own, ClientDataSet& dataSet, const QString& fieldName)
    : m_dataSet(dataSet)
    , m_name(fieldName)
    , m_kind(FieldKind::Any)
    , m_flags(pfInUpdate | pfInWhere)
    , m_persistent(false)
{
}

DataField::~DataField()
{
    if (m_persistent)
        m_dataSet.unregisterField(this);
}

const FieldDef& DataField::definition() const
{
    return m_dataSet.definition().fields[m_index];
}

// The open check comes first because the index belongs to the current definition. Without a
// current record the result is null, not an error.
const DataValue& DataField::value() const
{
    m_dataSet.checkActive();
    return m_dataSet.value(m_index);
}

bool DataField::isNull() const
{
    return ::isNull(value());
}

// Always throws, so getters can end in it without returning a value.
void DataField::wrongKind(const char* what) const
{
    throw PlatformError(
        QStringLiteral("Feld '%1' kann nicht als %2 verwendet werden").arg(m_name, QLatin1String(what)));
}

void DataField::assign(DataValue value)
{
    m_dataSet.assign(m_index, std::move(value));
}

TDateTime DataField::asDateTime() const
{
    const DataValue& v = value();
    if (const double* number = std::get_if<double>(&v))
        return *number;
    if (::isNull(v))
        return 0.0;
    wrongKind("Datum");
}

// Float fields take any number; only true date fields have the range checked.
void DataField::setAsDateTime(TDateTime dateTime)
{
    m_dataSet.checkActive();
    const ValueClass vc = m_class;
    if (vc != ValueClass::DateTime && vc != ValueClass::Float)
        wrongKind("Datum");
    if (vc == ValueClass::DateTime && !XmlValueForms::isValidDateTime(dateTime))
        throw PlatformError(QStringLiteral("Ungültiger Datumswert für Feld '%1'").arg(m_name));
    assign(dateTime);
}

qint32 DataField::asInteger() const
{
    const DataValue& v = value();
    switch (v.index()) {
    case 0:
        return 0;
    case 1:
        return qint32(std::get<qint64>(v));
    case 2:
        return qint32(std::get<quint64>(v));
    case 3: {
        // NaN, infinities and magnitudes from 2147483648 upwards read as 0. Halves round away from
        // zero: 2.5 gives 3.
        const double number = std::get<double>(v);
        return std::isfinite(number) && std::fabs(number) < 2147483648.0 ? qint32(std::lround(number)) : 0;
    }
    default:
        wrongKind("Zahl");
    }
}

void DataField::setAsInteger(qint32 number)
{
    m_dataSet.checkActive();
    const FieldDef& def = definition();
    const quint32 size = DatapacketFormat::sizeOf(def.type);
    switch (def.valueClass()) {
    case ValueClass::Signed:
        // One byte allows -128 to 127, two allow -32768 to 32767. From four bytes on every qint32
        // fits, and the size test also keeps the shift within an int.
        if (size < 4 && (number < -(1 << (8 * size - 1)) || number >= (1 << (8 * size - 1))))
            throw PlatformError(
                QStringLiteral("Wert %1 außerhalb des Bereichs von Feld '%2'").arg(number).arg(m_name));
        assign(qint64(number));
        return;
    case ValueClass::Unsigned:
        // A negative number is refused at any width; one byte holds up to 255, two up to 65535.
        if (number < 0 || (size < 4 && number >= (1 << (8 * size))))
            throw PlatformError(
                QStringLiteral("Wert %1 außerhalb des Bereichs von Feld '%2'").arg(number).arg(m_name));
        assign(quint64(number));
        return;
    case ValueClass::Boolean:
        assign(qint64(number != 0));
        return;
    case ValueClass::Float:
        assign(double(number));
        return;
    default:
        wrongKind("Zahl");
    }
}

QString DataField::asString() const
{
    const DataValue& v = value();
    switch (v.index()) {
    case 0:
        return {};
    case 1:
        return QString::number(std::get<qint64>(v));
    case 2:
        return QString::number(std::get<quint64>(v));
    case 3: {
        const double number = std::get<double>(v);
        // Dates and plain floats are both stored as double, so only the definition tells which
        // text form applies. QString::number gives six significant digits: 1234567.0 becomes
        // "1.23457e+06".
        if (definition().valueClass() == ValueClass::DateTime)
            return QString::fromLatin1(XmlValueForms::dateTimeText(number));
        return QString::number(number);
    }
    case 4:
        return std::get<QString>(v);
    default:
        return QString::fromLatin1(std::get<QByteArray>(v));
    }
}

void DataField::setAsString(const QString& text)
{
    m_dataSet.checkActive();
    switch (m_class) {
    case ValueClass::AnsiText:
    case ValueClass::WideText: {
        // A limit of 0 means unlimited length.
        const int limit = m_maxLength;
        assign(limit > 0 && text.size() > limit ? text.left(limit) : text);
        return;
    }
    case ValueClass::Signed:
    case ValueClass::Unsigned:
    case ValueClass::Boolean: {
        bool ok = false;
        // Blanks around the number are accepted, but empty text or a number beyond 32 bits is an
        // error. The field's own range is left to setAsInteger.
        const qint32 number = text.trimmed().toInt(&ok);
        if (!ok)
            throw PlatformError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
        setAsInteger(number);
        return;
    }
    default:
        wrongKind("Text");
    }
}

QByteArray DataField::asBytes() const
{
    const DataValue& v = value();
    if (const QByteArray* bytes = std::get_if<QByteArray>(&v))
        return *bytes;
    if (::isNull(v))
        return {};
    wrongKind("Blob");
}

void DataField::setAsBytes(const QByteArray& bytes)
{
    m_dataSet.checkActive();
    const FieldDef& def = definition();
    const ValueClass vc = def.valueClass();
    if (vc != ValueClass::Bytes && vc != ValueClass::Raw)
        wrongKind("Blob");
    // A fixed-size raw field needs exactly its size; Bytes fields take any length.
    if (vc == ValueClass::Raw && def.isFixed()
        && bytes.size() != qsizetype(DatapacketFormat::sizeOf(def.type)))
        throw PlatformError(QStringLiteral("Wert hat nicht die Größe von Feld '%1'").arg(m_name));
    assign(bytes);
}

void DataField::loadFromStream(QIODevice& device)
{
    m_dataSet.checkActive();
    // Checked first because readAll on an unreadable device returns no bytes, which would be
    // stored as an empty value.
    if (!device.isReadable())
        throw PlatformError(QStringLiteral("Datenstrom für Feld '%1' ist nicht lesbar").arg(m_name));
    setAsBytes(device.readAll());
}

void DataField::clear()
{
    m_dataSet.checkActive();
    // A default DataValue is null, unlike an empty text or blob, and suits every class.
    assign(DataValue());
}
