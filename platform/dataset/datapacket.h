#pragma once

#include "platform/dataset/data_record.h"
#include "platform/dataset/table_definition.h"

#include <vector>

// The content of a datapacket as its readers deliver it: the definition and the records in the
// order of the file, each with as many values as the definition has fields.
struct Datapacket {
    TableDefinition definition;
    std::vector<DataRecord> records;
};
