// The binary datapacket reader on arbitrary bytes; what it accepts must write back and read
// again to the same packet.
#include "platform/dataset/binary_datapacket.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Datapacket packet;
    try {
        packet = BinaryDatapacket::read(bytes);
    } catch (const PlatformError&) {
        return 0;
    }
    std::vector<const DataRecord*> records;
    for (const DataRecord& record : packet.records)
        records.push_back(&record);
    QByteArray written;
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    try {
        BinaryDatapacket::write(buffer, packet.definition, records);
    } catch (const PlatformError&) {
        return 0; // a definition longer than its length word can hold is refused on writing
    }
    const Datapacket again = BinaryDatapacket::read(written);
    if (!(again.definition == packet.definition) || again.records.size() != packet.records.size())
        std::abort();
    return 0;
}
