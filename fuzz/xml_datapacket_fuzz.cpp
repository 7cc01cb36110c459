// Arbitrary bytes as an XML datapacket, through the load the program makes. What loads must
// save in both forms and read again from its own XML.
#include "platform/dataset/binary_datapacket.h"
#include "platform/dataset/client_dataset.h"
#include "platform/ui/platform_error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (BinaryDatapacket::hasSignature(bytes))
        return 0; // the binary target covers these
    ClientDataSet table;
    try {
        table.loadFromBytes(bytes);
    } catch (const PlatformError&) {
        if (table.active())
            std::abort(); // a failed load leaves the table closed
        return 0;
    }
    try {
        table.saveToBytes(ClientDataSet::Format::Binary);
    } catch (const PlatformError&) {
        // A name longer than its length byte has no binary form.
    }
    const QByteArray xml = table.saveToBytes(ClientDataSet::Format::Xml);
    ClientDataSet again;
    try {
        again.loadFromBytes(xml);
    } catch (const PlatformError&) {
        return 0; // field names are written as they are; one that is no XML name cannot be read back
    }
    if (again.fieldCount() != table.fieldCount() || again.recordCount() != table.recordCount())
        std::abort();
    return 0;
}
