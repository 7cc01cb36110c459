/*
 * Keeps a table in memory and gives access to it through a cursor, a field list and an edit
 * buffer. m_storage owns the records in order of arrival, while m_index holds pointers to the same
 * records sorted by the default order, and m_cursor is a position in that index. insert and edit
 * work on m_buffer, which reaches the table only through post; moving, locating, saving or closing
 * drops it. Loading and creating both end in open, which starts from a closed data set and binds
 * one field object to each column.
 */
#include "platform/dataset/client_dataset.h"

#include "platform/dataset/binary_datapacket.h"
#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/xml_datapacket.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QFile>


namespace {

// value hands out references, so the answer for no value needs an object that outlives the call.
const DataValue kNoValue;

[[noreturn]] void closedError()
{
    throw PlatformError(QStringLiteral("Operation bei geschlossener Datenmenge nicht ausführbar"));
}

// A UTF-16 byte order mark is accepted without looking further; otherwise the first character
// after an optional UTF-8 mark and blanks must be <. Empty or blank input gives false.
bool looksLikeXml(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '<';
    }
    return false;
}

// Two kinds of nothing come back: a null DataValue for a null variant, which can be searched for,
// and nullopt when the conversion fails, as for the text abc in a number field.
std::optional<DataValue> fromVariant(const FieldDef& field, const QVariant& value)
{
    if (value.isNull())
        return DataValue();
    bool ok = true;
    switch (field.valueClass()) {
    case ValueClass::DateTime:
    case ValueClass::Float: {
        const double number = value.toDouble(&ok);
        return ok ? std::optional<DataValue>(number) : std::nullopt;
    }
    case ValueClass::Signed:
    case ValueClass::Boolean: {
        const qint64 number = value.toLongLong(&ok);
        return ok ? std::optional<DataValue>(number) : std::nullopt;
    }
    case ValueClass::Unsigned: {
        const quint64 number = value.toULongLong(&ok);
        return ok ? std::optional<DataValue>(number) : std::nullopt;
    }
    case ValueClass::AnsiText:
    case ValueClass::WideText:
        return DataValue(value.toString());
    case ValueClass::Bytes:
    case ValueClass::Raw:
        return DataValue(value.toByteArray());
    }
    return std::nullopt;
}

} // namespace

// Compares field by field and decides by sequence when all are equal. Two records with the same
// key therefore never count as the same element, and they keep their order of arrival. Without
// order fields the sequence alone sorts.
bool ClientDataSet::RecordLess::operator()(const DataRecord* a, const DataRecord* b) const
{
    for (const int f : *order) {
        const int c = compareValues(a->values[std::size_t(f)], b->values[std::size_t(f)]);
        if (c != 0)
            return c < 0;
    }
    return a->sequence < b->sequence;
}

ClientDataSet::ClientDataSet(QString name)
    : m_name(std::move(name))
{
}

// Persistent fields are not owned here and may live longer, so they are marked as unbound.
ClientDataSet::~ClientDataSet()
{
    for (DataField* field : m_persistent)
        field->m_index = -1;
}

void ClientDataSet::checkActive() const
{
    if (m_state == State::Inactive)
        closedError();
}

// Neither insert nor edit moves the cursor, so dropping the buffer returns to the record that was
// current before. In the other states nothing happens.
void ClientDataSet::discardPending()
{
    if (m_state == State::Insert || m_state == State::Edit) {
        m_state = State::Browse;
        m_buffer = DataRecord();
    }
}

// The index goes before the storage because it points into it. The parsed locate fields are
// dropped too, since their positions belong to the old definition. Field objects owned by the data
// set are destroyed here, so pointers to them end with the closing.
void ClientDataSet::close()
{
    m_state = State::Inactive;
    m_buffer = DataRecord();
    m_index.clear();
    m_cursor = m_index.end();
    m_storage.clear();
    m_definition = TableDefinition();
    m_order.clear();
    m_own.clear();
    m_byIndex.clear();
    m_locateFields.clear();
    m_locateIndices.clear();
    for (DataField* field : m_persistent)
        field->m_index = -1;
}

// Both arguments are taken by value, so a definition copied from this data set survives the close
// at the start.
void ClientDataSet::open(TableDefinition definition, std::vector<DataRecord> records)
{
    close();
    m_definition = std::move(definition);
    try {
        bindFields();
    } catch (...) {
        // A persistent field that does not fit leaves the data set closed, with the fields bound
        // so far released again.
        close();
        throw;
    }
    // The order must be in place before the first insert, since the index sorts by it.
    m_order = m_definition.defaultOrder();
    m_storage.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto record = std::make_unique<DataRecord>(std::move(records[i]));
        // Sequences are numbered anew from 0, which lets post continue with the size of the
        // storage.
        record->sequence = i;
        // Brings each record to one value per field, because comparing and reading index the
        // values without a length test.
        record->values.resize(std::size_t(m_definition.fields.size()));
        m_index.insert(record.get());
        m_storage.push_back(std::move(record));
    }
    // Equals the end when there are no records, so eof holds at once.
    m_cursor = m_index.begin();
    m_logChanges = true;
    m_state = State::Browse;
}

// All checks come before the first assignment, so a field that is refused leaves itself and its
// slot as they were. An Integer field accepts only signed columns of four bytes, while Any accepts
// every class.
void ClientDataSet::bindField(DataField* field)
{
    const int index = m_definition.indexOf(field->m_name);
    if (index < 0)
        throw PlatformError(QStringLiteral("Feld '%1' nicht gefunden").arg(field->m_name));
    const FieldDef& def = m_definition.fields[index];
    bool fits = true;
    switch (field->m_kind) {
    case FieldKind::DateTime:
        fits = def.valueClass() == ValueClass::DateTime;
        break;
    case FieldKind::Integer:
        fits = def.valueClass() == ValueClass::Signed && DatapacketFormat::sizeOf(def.type) == 4;
        break;
    case FieldKind::WideString:
        fits = def.valueClass() == ValueClass::WideText;
        break;
    case FieldKind::Blob:
        fits = def.valueClass() == ValueClass::Bytes;
        break;
    case FieldKind::Any:
        break;
    }
    if (!fits)
        throw PlatformError(QStringLiteral("Typenkonflikt für Feld '%1'").arg(field->m_name));
    DataField*& slot = m_byIndex[std::size_t(index)];
    // An own field may be replaced, a second persistent field for the same column may not.
    if (slot != nullptr && slot->m_persistent)
        throw PlatformError(QStringLiteral("Feld '%1' mehrfach vorhanden").arg(field->m_name));
    // An own component replaced here stays alive (in m_own) for whoever still holds it.
    field->m_index = index;
    field->m_class = def.valueClass();
    field->m_maxLength = def.maxLength();
    slot = field;
}

// Persistent fields bind first, then the data set makes own ones for the columns left over.
// Afterwards no slot of m_byIndex is null, which field and findField rely on.
void ClientDataSet::bindFields()
{
    const QList<FieldDef>& fields = m_definition.fields;
    m_byIndex.assign(std::size_t(fields.size()), nullptr);
    for (DataField* field : m_persistent)
        bindField(field);
    for (int i = 0; i < fields.size(); ++i) {
        if (m_byIndex[std::size_t(i)] != nullptr)
            continue;
        auto own = std::unique_ptr<DataField>(new DataField(DataField::Own {}, *this, fields[i].name));
        own->m_index = i;
        own->m_class = fields[i].valueClass();
        own->m_maxLength = fields[i].maxLength();
        m_byIndex[std::size_t(i)] = own.get();
        m_own.push_back(std::move(own));
    }
}

void ClientDataSet::registerField(DataField* field)
{
    // A component made while the data set is open binds at once, by the rules of opening.
    if (active())
        bindField(field);
    // Added only after binding succeeded, so a refused field does not stay in the list.
    m_persistent.push_back(field);
}

// If the field was bound, an own field with the same position, class and length takes its slot, so
// the column stays reachable. After close its index is -1 and only the list changes.
void ClientDataSet::unregisterField(DataField* field)
{
    std::erase(m_persistent, field);
    if (field->m_index >= 0 && std::size_t(field->m_index) < m_byIndex.size()
        && m_byIndex[std::size_t(field->m_index)] == field) {
        auto own = std::unique_ptr<DataField>(new DataField(DataField::Own {}, *this, field->m_name));
        own->m_index = field->m_index;
        own->m_class = field->m_class;
        own->m_maxLength = field->m_maxLength;
        m_byIndex[std::size_t(field->m_index)] = own.get();
        m_own.push_back(std::move(own));
    }
}

void ClientDataSet::createDataSet(const TableDefinition& definition)
{
    open(definition, {});
}

// Closes first, so any failure leaves the data set closed and not with the old data. The size is
// tested before the file is read into memory.
void ClientDataSet::loadFromFile(const QString& path)
{
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(
            QStringLiteral("Datei \"%1\" kann nicht geöffnet werden: %2").arg(path, file.errorString()));
    if (file.size() > DatapacketFormat::kMaxFileSize)
        throw PlatformError(QStringLiteral("Datei \"%1\" ist zu groß").arg(path));
    const QByteArray bytes = file.readAll();
    // readAll cannot report an error itself: a failed read looks like a short or empty file.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(
            QStringLiteral("Datei \"%1\" kann nicht gelesen werden: %2").arg(path, file.errorString()));
    try {
        loadFromBytes(bytes);
    } catch (const PlatformError& error) {
        // Puts the path in front of the reader's message, which knows only the bytes.
        throw PlatformError(
            QStringLiteral("Datei \"%1\" kann nicht geladen werden: %2").arg(path, error.message()));
    }
}

// The binary signature is asked first because it is exact, while the XML test only looks at the
// beginning. Input that passes neither is refused.
void ClientDataSet::loadFromBytes(QByteArrayView bytes)
{
    close();
    Datapacket packet;
    if (BinaryDatapacket::hasSignature(bytes))
        packet = BinaryDatapacket::read(bytes);
    else if (looksLikeXml(bytes))
        packet = XmlDatapacket::read(bytes);
    else
        throw PlatformError(QStringLiteral("kein Datenpaket"));
    open(std::move(packet.definition), std::move(packet.records));
}

// With change logging the records go out in order of arrival, otherwise in index order. The
// pointers refer to the live records, so the data set must not change until they are written.
std::vector<const DataRecord*> ClientDataSet::recordsForSaving() const
{
    std::vector<const DataRecord*> records;
    records.reserve(m_storage.size());
    if (m_logChanges) {
        for (const auto& record : m_storage)
            records.push_back(record.get());
    } else {
        for (const DataRecord* record : m_index)
            records.push_back(record);
    }
    return records;
}

// A pending insert or edit is dropped, not posted, so callers that want it saved must post first.
// Only the XML form is told whether changes are logged.
void ClientDataSet::saveToFile(const QString& path, Format format, const WholeFileWriter::Roads& roads)
{
    checkActive();
    discardPending();
    const std::vector<const DataRecord*> records = recordsForSaving();
    WholeFileWriter::write(
        path,
        [&](QIODevice& out) {
            if (format == Format::Binary)
                BinaryDatapacket::write(out, m_definition, records);
            else
                XmlDatapacket::write(out, m_definition, records, m_logChanges);
        },
        roads);
}

QByteArray ClientDataSet::saveToBytes(Format format)
{
    checkActive();
    discardPending();
    const std::vector<const DataRecord*> records = recordsForSaving();
    if (format == Format::Xml)
        return XmlDatapacket::toBytes(m_definition, records, m_logChanges);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryDatapacket::write(buffer, m_definition, records);
    return bytes;
}

bool ClientDataSet::logChanges() const
{
    checkActive();
    return m_logChanges;
}

// Switching off resets each record to Unchanged, so earlier insertions and modifications can no
// longer be told apart. Switching on again does not bring the states back.
void ClientDataSet::setLogChanges(bool on)
{
    checkActive();
    discardPending();
    if (!on) {
        for (const auto& record : m_storage)
            record->state = RowState::Unchanged;
    }
    m_logChanges = on;
}

// Definition, field bindings and the logging switch stay. With the storage empty, new records are
// numbered from 0 again.
void ClientDataSet::emptyDataSet()
{
    checkActive();
    discardPending();
    m_index.clear();
    m_cursor = m_index.end();
    m_storage.clear();
}

int ClientDataSet::recordCount() const
{
    checkActive();
    return int(m_index.size());
}

// Moves the cursor to the first match in index order, or leaves it where it was and answers false.
// A pending insert or edit is dropped even if nothing is found.
bool ClientDataSet::locate(const QString& keyFields, const QVariantList& values)
{
    checkActive();
    discardPending();
    // The export run locates with one field list all the time; it is parsed once.
    if (m_locateIndices.empty() || keyFields != m_locateFields) {
        std::vector<int> parsed;
        for (const QString& part : keyFields.split(QLatin1Char(';'))) {
            const QString name = part.trimmed();
            const int index = m_definition.indexOf(name);
            if (index < 0)
                throw PlatformError(QStringLiteral("Feld '%1' nicht gefunden").arg(name));
            parsed.push_back(index);
        }
        // Stored only after all names were found, so an unknown name leaves the earlier parsed
        // list and its text in agreement.
        m_locateIndices = std::move(parsed);
        m_locateFields = keyFields;
    }
    const std::vector<int>& fields = m_locateIndices;
    if (std::size_t(values.size()) != fields.size())
        throw PlatformError(
            QStringLiteral("Anzahl der Suchwerte passt nicht zu den Feldern %1").arg(keyFields));
    DataRecord& probe = m_probe;
    probe.values.assign(std::size_t(m_definition.fields.size()), DataValue());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::optional<DataValue> value = fromVariant(m_definition.fields[fields[i]], values[qsizetype(i)]);
        // A value that cannot be converted to the field's class cannot match any record, so this
        // counts as not found and not as an error.
        if (!value)
            return false;
        probe.values[std::size_t(fields[i])] = std::move(*value);
    }
    auto matches = [&](const DataRecord* record) {
        for (const int f : fields) {
            if (compareValues(record->values[std::size_t(f)], probe.values[std::size_t(f)]) != 0)
                return false;
        }
        return true;
    };
    // The index helps only if the searched fields are the first ones of the order, in the same
    // sequence. With the order 2, 5 a search for 2 or for 2, 5 qualifies; 5 or 5, 2 goes through
    // all records.
    const bool leadingKey
        = fields.size() <= m_order.size() && std::equal(fields.begin(), fields.end(), m_order.begin());
    if (leadingKey) {
        // The probe's other fields are null, the least value, and its sequence 0, so the lower
        // bound is the first record with these leading key values, if there is one.
        const Index::iterator found = m_index.lower_bound(&probe);
        // The lower bound can also be a record with a greater key, so the match is still tested.
        if (found == m_index.end() || !matches(*found))
            return false;
        m_cursor = found;
        return true;
    }
    for (Index::iterator it = m_index.begin(); it != m_index.end(); ++it) {
        if (matches(*it)) {
            m_cursor = it;
            return true;
        }
    }
    return false;
}

void ClientDataSet::insert()
{
    checkActive();
    discardPending();
    m_buffer = DataRecord();
    m_buffer.values.resize(std::size_t(m_definition.fields.size()));
    m_state = State::Insert;
}

// Works on a copy, so the record and its place in the index stay unchanged until post.
void ClientDataSet::edit()
{
    checkActive();
    discardPending();
    if (m_cursor == m_index.end())
        throw PlatformError(QStringLiteral("Leere Datenmenge kann nicht bearbeitet werden"));
    m_buffer = **m_cursor;
    m_state = State::Edit;
}

void ClientDataSet::post()
{
    checkActive();
    if (m_state == State::Insert) {
        auto record = std::make_unique<DataRecord>(std::move(m_buffer));
        // The next free number: with three records numbered 0 to 2 the new one gets 3 and comes
        // last among equal keys.
        record->sequence = m_storage.size();
        record->state = m_logChanges ? RowState::Inserted : RowState::Unchanged;
        m_cursor = m_index.insert(record.get()).first;
        m_storage.push_back(std::move(record));
    } else if (m_state == State::Edit) {
        DataRecord* record = *m_cursor;
        // The record leaves the index before its values change, since a sorted set must not have
        // its keys altered in place. It keeps its sequence and goes in again where the new values
        // belong, and the cursor follows it there.
        m_index.erase(m_cursor);
        record->values = std::move(m_buffer.values);
        // An Inserted record stays Inserted when it is edited.
        if (m_logChanges && record->state == RowState::Unchanged)
            record->state = RowState::Modified;
        m_cursor = m_index.insert(record).first;
    } else {
        throw PlatformError(
            QStringLiteral("Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"));
    }
    m_buffer = DataRecord();
    m_state = State::Browse;
}

void ClientDataSet::cancel()
{
    checkActive();
    discardPending();
}

void ClientDataSet::first()
{
    checkActive();
    discardPending();
    m_cursor = m_index.begin();
}

// Goes on from the record's present place in the index, which an earlier post may have changed. At
// the end it stays at the end.
void ClientDataSet::next()
{
    checkActive();
    discardPending();
    if (m_cursor != m_index.end())
        ++m_cursor;
}

bool ClientDataSet::eof() const
{
    checkActive();
    return m_cursor == m_index.end();
}

int ClientDataSet::fieldCount() const
{
    checkActive();
    return int(m_definition.fields.size());
}

const TableDefinition& ClientDataSet::definition() const
{
    checkActive();
    return m_definition;
}

// An unknown name gives null, a closed data set throws.
DataField* ClientDataSet::findField(const QString& fieldName)
{
    checkActive();
    const int index = m_definition.indexOf(fieldName);
    return index < 0 ? nullptr : m_byIndex[std::size_t(index)];
}

DataField& ClientDataSet::fieldByName(const QString& fieldName)
{
    DataField* found = findField(fieldName);
    if (!found)
        throw PlatformError(QStringLiteral("Feld '%1' nicht gefunden").arg(fieldName));
    return *found;
}

DataField& ClientDataSet::field(int index)
{
    checkActive();
    if (index < 0 || index >= m_definition.fields.size())
        throw PlatformError(QStringLiteral("Feldindex %1 außerhalb des gültigen Bereichs").arg(index));
    return *m_byIndex[std::size_t(index)];
}

// During insert or edit the buffer is read, so values not yet posted are visible. An index out of
// range, such as the -1 of an unbound field, and a cursor at the end give the null value.
const DataValue& ClientDataSet::value(int fieldIndex) const
{
    checkActive();
    if (fieldIndex < 0 || fieldIndex >= m_definition.fields.size())
        return kNoValue;
    if (m_state == State::Insert || m_state == State::Edit)
        return m_buffer.values[std::size_t(fieldIndex)];
    if (m_cursor == m_index.end())
        return kNoValue;
    return (*m_cursor)->values[std::size_t(fieldIndex)];
}

// Changes only the buffer. fieldIndex must lie within the definition, and the value must hold the
// type that suits the field's class, because the binary writer picks the stored form by it.
void ClientDataSet::assign(int fieldIndex, DataValue value)
{
    checkActive();
    if (m_state != State::Insert && m_state != State::Edit)
        throw PlatformError(
            QStringLiteral("Datenmenge befindet sich nicht im Bearbeitungs- oder Einfügemodus"));
    m_buffer.values[std::size_t(fieldIndex)] = std::move(value);
}
