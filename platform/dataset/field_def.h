#pragma once

#include "platform/dataset/data_property.h"
#include "platform/dataset/datapacket_format.h"

#include <QList>
#include <QString>

// How the values of a field are held (DataValue alternative) and encoded.
enum class ValueClass {
    Signed, // qint64; fixed 1, 2, 4 or 8 bytes
    Unsigned, // quint64; fixed 1, 2, 4 or 8 bytes
    Boolean, // qint64 0 or 1; fixed 1, 2 or 4 bytes
    Float, // double; fixed 8 bytes
    DateTime, // double, the platform's day-based date-time; fixed 8 bytes
    AnsiText, // QString of Windows-1252 characters; varying
    WideText, // QString; varying
    Bytes, // QByteArray; varying
    Raw, // QByteArray holding the value as stored, for kinds we do not interpret
};

// One field of a definition, in the stored order of its parts.
struct FieldDef {
    QString name;
    quint32 type = 0;
    quint16 attributes = DatapacketFormat::kAttrUnNamed;
    QList<DataProperty> properties;

    ValueClass valueClass() const { return valueClassOf(type); }
    static ValueClass valueClassOf(quint32 type);
    // Whether the record encoding stores the value with a fixed number of bytes (sizeOf(type)).
    bool isFixed() const { return !DatapacketFormat::isVarying(type) && !DatapacketFormat::isArray(type); }

    // The property of that name (compared without regard to case), or nullptr.
    const DataProperty* property(const QString& propertyName) const;
    // The most characters a text may hold: WIDTH / 2 for UTF-16 text, WIDTH for single-byte
    // text; 0 when there is no limit (no WIDTH, or no text field).
    int maxLength() const;

    bool operator==(const FieldDef&) const = default;
};
