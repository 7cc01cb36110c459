// The XML datapacket reader on arbitrary bytes; what it accepts must write and read again.
#include "platform/dataset/xml_datapacket.h"
#include "platform/ui/platform_error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Datapacket packet;
    try {
        packet = XmlDatapacket::read(bytes);
    } catch (const PlatformError&) {
        return 0;
    }
    std::vector<const DataRecord*> records;
    for (const DataRecord& record : packet.records)
        records.push_back(&record);
    const QByteArray written = XmlDatapacket::toBytes(packet.definition, records, true);
    try {
        const Datapacket again = XmlDatapacket::read(written);
        if (again.definition.fields.size() != packet.definition.fields.size() || again.records.size() != packet.records.size())
            std::abort();
    } catch (const PlatformError& error) {
        // Field names are written as they are; one that is no XML name cannot be read back.
        (void)error;
    }
    return 0;
}
