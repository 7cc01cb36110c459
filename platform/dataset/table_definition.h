#pragma once

#include "platform/dataset/data_property.h"
#include "platform/dataset/field_def.h"

#include <QList>
#include <QString>

#include <vector>

// The definition of a client dataset: its fields in stored order and its table properties
// (DEFAULT_ORDER, PRIMARY_KEY, UNIQUE_KEY and any others) in stored order. Everything is kept
// as loaded, so a definition travels from one datapacket form to the other untouched.
struct TableDefinition {
    QList<FieldDef> fields;
    QList<DataProperty> properties;

    // The index of the field of that name (compared without regard to case), or -1.
    int indexOf(const QString& fieldName) const;
    const DataProperty* property(const QString& propertyName) const;
    // The 0-based field indices of DEFAULT_ORDER; numbers outside the field list are skipped.
    std::vector<int> defaultOrder() const;

    bool operator==(const TableDefinition&) const = default;
};
