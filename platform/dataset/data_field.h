#pragma once

#include "platform/dataset/data_value.h"
#include "platform/dataset/field_def.h"
#include "platform/ui/date_time.h"

#include <QByteArray>
#include <QString>

class ClientDataSet;
class QIODevice;

// The kind a field component stands for. Opening a data set with a definition whose field of
// that name has another kind fails.
enum class FieldKind {
    DateTime, // "dateTime"
    Integer, // 32-bit signed integer, "i4"
    WideString, // UTF-16 text, "string.uni"
    Blob, // bytes, "bin.hex"
    Any, // whatever the definition says (the components the data set makes itself)
};

// Provider flags of a field component. They travel with the component only; the data set does
// not act on them.
enum ProviderFlag : quint8 {
    pfInUpdate = 0x1,
    pfInWhere = 0x2,
    pfInKey = 0x4,
    pfHidden = 0x8,
};
using ProviderFlags = quint8;

// A field component: reads and assigns one field of the current record of its data set,
// reached by the field's name. A component made by its owner (a persistent component) is bound
// to its field whenever the data set opens; the data set makes components of its own for the
// other fields of the definition (ClientDataSet::fieldByName).
//
// Reading on a closed data set, and assigning outside the inserting or editing state, throw
// PlatformError with the platform's message. A getter of a field without a value returns 0,
// 0.0, an empty text or no bytes.
class DataField {
public:
    // A persistent component. The data set must outlive it.
    DataField(ClientDataSet& dataSet, const QString& fieldName, FieldKind kind,
        ProviderFlags flags = pfInUpdate | pfInWhere);
    ~DataField();
    DataField(const DataField&) = delete;
    DataField& operator=(const DataField&) = delete;

    const QString& fieldName() const { return m_name; }
    FieldKind kind() const { return m_kind; }
    ProviderFlags providerFlags() const { return m_flags; }
    void setProviderFlags(ProviderFlags flags) { m_flags = flags; }
    // The field's definition in the open data set. Precondition: the data set is open.
    const FieldDef& definition() const;

    bool isNull() const;
    const DataValue& value() const;

    TDateTime asDateTime() const;
    // Throws PlatformError for a value outside 1 January 0001 to 31 December 9999.
    void setAsDateTime(TDateTime value);

    qint32 asInteger() const;
    void setAsInteger(qint32 value);

    // A text field's text; other kinds as text (numbers in decimal, date-times in the XML form,
    // bytes as Latin-1).
    QString asString() const;
    // A text longer than the field's size is cut to its first size characters, silently. On a
    // number field the text is parsed.
    void setAsString(const QString& text);

    QByteArray asBytes() const;
    void setAsBytes(const QByteArray& bytes);
    // Assigns the device's content from its current position to its end.
    void loadFromStream(QIODevice& device);

    // Removes the value (null).
    void clear();

private:
    friend class ClientDataSet;
    struct Own { };
    DataField(Own, ClientDataSet& dataSet, const QString& fieldName);
    void assign(DataValue value);
    [[noreturn]] void wrongKind(const char* what) const;

    ClientDataSet& m_dataSet;
    QString m_name;
    FieldKind m_kind;
    ProviderFlags m_flags;
    bool m_persistent;
    int m_index = -1; // in the definition, while the data set is open
    ValueClass m_class = ValueClass::Raw;
    int m_maxLength = 0;
};
