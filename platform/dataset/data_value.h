#pragma once

#include <QByteArray>
#include <QString>

#include <variant>

// One value of a record. Which alternative a field holds follows from its type code (see
// FieldDef::valueClass): integers and booleans as qint64, unsigned integers as quint64,
// date-times and floating-point numbers as double, texts as QString, blobs and values of kinds
// we do not interpret as their bytes. std::monostate is "no value" (null).
using DataValue = std::variant<std::monostate, qint64, quint64, double, QString, QByteArray>;

inline bool isNull(const DataValue& value)
{
    return std::holds_alternative<std::monostate>(value);
}

// Total order used for the default order and for locate: no value before any value, numbers by
// value (NaN last), texts by UTF-16 code unit, bytes by byte. Equal under this order means
// equal exactly (case counts).
int compareValues(const DataValue& a, const DataValue& b);
