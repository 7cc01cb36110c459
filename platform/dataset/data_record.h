#pragma once

#include "platform/dataset/data_value.h"

#include <vector>

// How a record stands in the change log. Also the values of the RowState attribute and of the
// row-state byte of the binary record encoding.
enum class RowState : quint8 {
    Unchanged = 0, // as loaded, or changed while the log was off
    Inserted = 4, // posted as a new record while the log was on (edits keep it so)
    Modified = 8, // an unchanged record edited while the log was on
};

// One record: a value per field of the definition, in field order.
struct DataRecord {
    std::vector<DataValue> values;
    RowState state = RowState::Unchanged;
    // Position in the order of storage (set by the dataset; 0 for the first record).
    quint64 sequence = 0;
};
