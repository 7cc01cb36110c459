#pragma once

#include "platform/dataset/data_field.h"
#include "platform/dataset/data_record.h"
#include "platform/dataset/table_definition.h"
#include "platform/dataset/whole_file_writer.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <memory>
#include <set>
#include <vector>

// The client dataset: an in-memory table with a definition (TableDefinition), records held in
// ascending DEFAULT_ORDER, a current record, the states browsing / inserting / editing, an
// optional change log, locate, and loading and saving of the binary and the XML datapacket
// forms (BinaryDatapacket, XmlDatapacket).
//
// Every operation but createDataSet, loadFromFile/loadFromBytes and close throws PlatformError
// "Operation bei geschlossener Datenmenge nicht ausführbar" while the data set is closed.
// Inserting a record costs O(log n); locate on a leading part of DEFAULT_ORDER costs O(log n),
// on other fields O(n). Keys are not enforced: records with equal keys are kept in the order
// they were stored.
//
// A record being inserted or edited that is neither posted nor cancelled is discarded by the
// next operation that moves or replaces records (insert, edit, locate, first, next,
// emptyDataSet, setLogChanges, save, load, close).
//
// Change log: on after every load and createDataSet. While it is on, a posted new record is
// marked Inserted and an edited unchanged one Modified; switching it off marks every record
// unchanged. Saved with the log on, records come in the order they were stored, with their
// states (XmlDatapacket); with it off, in DEFAULT_ORDER. Emptying removes records and their
// marks alike.
//
// Single-threaded; field components (DataField) hold a reference to their data set.
class ClientDataSet {
public:
    enum class State { Inactive, Browse, Insert, Edit };
    enum class Format { Binary, Xml };

    explicit ClientDataSet(QString name = {});
    ~ClientDataSet();
    ClientDataSet(const ClientDataSet&) = delete;
    ClientDataSet& operator=(const ClientDataSet&) = delete;

    const QString& name() const { return m_name; }

    // Opens the data set with the definition and no records. Throws PlatformError (and stays
    // closed) when a persistent field component finds no field of its name and kind.
    void createDataSet(const TableDefinition& definition);
    bool active() const { return m_state != State::Inactive; }
    void close();

    // Closes the data set, reads a datapacket file in the binary or the XML form (told apart by
    // content) and opens the data set with its definition and records. On any failure (the file
    // cannot be read, is no datapacket or is damaged, a persistent field component finds no
    // field of its name and kind) throws PlatformError and stays closed.
    void loadFromFile(const QString& path);
    void loadFromBytes(QByteArrayView bytes);
    // Writes definition and records, creating or replacing the file whole as WholeFileWriter
    // does (refused and allowed as a direct write, never half a file under the name but on the
    // one road it names). Throws PlatformError with the system's reason. Roads: for tests.
    void saveToFile(const QString& path, Format format, const WholeFileWriter::Roads& roads = {});
    QByteArray saveToBytes(Format format);

    bool logChanges() const;
    void setLogChanges(bool on);

    // Removes all records; the definition stays.
    void emptyDataSet();
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }

    // Finds the first record (in DEFAULT_ORDER) whose fields, named in a list separated by
    // semicolons (blanks around names are ignored), equal the values exactly (no partial match,
    // case counts; a null QVariant matches a field without a value), and makes it the current
    // record. The values are QVariants of TDateTime (double), integers, QString or QByteArray.
    // Returns false, keeping the current record, when there is none. Throws PlatformError for
    // an unknown field name or a value count that differs from the field count.
    bool locate(const QString& keyFields, const QVariantList& values);

    // Starts a new, empty record / changing the current record. edit on an empty data set
    // throws PlatformError.
    void insert();
    void edit();
    // Stores the record being inserted or edited at its place in DEFAULT_ORDER; it becomes the
    // current record. Throws PlatformError outside inserting or editing.
    void post();
    void cancel();
    State state() const { return m_state; }

    // The records in DEFAULT_ORDER.
    void first();
    void next();
    bool eof() const;

    int fieldCount() const;
    const TableDefinition& definition() const;
    // The field component of that name (compared without regard to case): the persistent one
    // if there is one, else the data set's own. Throws PlatformError when the definition has no
    // such field. Own components live until the data set closes.
    DataField& fieldByName(const QString& fieldName);
    DataField* findField(const QString& fieldName);
    DataField& field(int index);

    // The value of a field of the current record (of the record being inserted or edited);
    // null when there is no current record.
    const DataValue& value(int fieldIndex) const;

    // The records in the order the files take them (see above).
    std::vector<const DataRecord*> recordsForSaving() const;

private:
    friend class DataField;

    struct RecordLess {
        const std::vector<int>* order;
        bool operator()(const DataRecord* a, const DataRecord* b) const;
    };
    using Index = std::set<DataRecord*, RecordLess>;

    void checkActive() const;
    void discardPending();
    void open(TableDefinition definition, std::vector<DataRecord> records);
    void bindFields();
    void bindField(DataField* field);
    void registerField(DataField* field);
    void unregisterField(DataField* field);
    void assign(int fieldIndex, DataValue value);

    QString m_name;
    State m_state = State::Inactive;
    bool m_logChanges = true;
    TableDefinition m_definition;
    std::vector<int> m_order;
    std::vector<std::unique_ptr<DataRecord>> m_storage; // in the order of storage
    Index m_index { RecordLess { &m_order } };
    Index::iterator m_cursor = m_index.end();
    DataRecord m_buffer; // the record being inserted or edited
    std::vector<DataField*> m_persistent;
    std::vector<std::unique_ptr<DataField>> m_own;
    std::vector<DataField*> m_byIndex; // field component per definition field
    QString m_locateFields; // the field list locate parsed last
    std::vector<int> m_locateIndices;
    DataRecord m_probe;
};
