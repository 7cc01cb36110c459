// Arbitrary bytes as a binary datapacket, through the load the program makes. What loads must
// save in both forms, and its binary form must load again to the same definition.
#include "platform/dataset/binary_datapacket.h"
#include "platform/dataset/client_dataset.h"
#include "platform/ui/platform_error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!BinaryDatapacket::hasSignature(bytes))
        return 0; // the XML target covers the rest
    ClientDataSet table;
    try {
        table.loadFromBytes(bytes);
    } catch (const PlatformError&) {
        if (table.active())
            std::abort(); // a failed load leaves the table closed
        return 0;
    }
    const QByteArray binary = table.saveToBytes(ClientDataSet::Format::Binary);
    table.saveToBytes(ClientDataSet::Format::Xml);
    ClientDataSet again;
    again.loadFromBytes(binary);
    if (!(again.definition() == table.definition()) || again.recordCount() != table.recordCount())
        std::abort();
    return 0;
}
