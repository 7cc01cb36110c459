#pragma once

#include "platform/dataset/datapacket.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class QIODevice;

// The binary datapacket form (the working file): a 24-byte header, the definition, then the
// records. Layout and numbers: datapacket_format.h and docs/datapacket_format.md.
class BinaryDatapacket {
public:
    // Whether the bytes begin with the signature of the binary form.
    static bool hasSignature(QByteArrayView bytes);

    // Reads a whole datapacket. The bytes are outside input: every count and length is checked
    // against the bytes that remain, nothing larger than the input is allocated, and the memory
    // the records take is bounded (datapacket_format.h). Throws PlatformError with a message that
    // names the byte offset of the damage.
    static Datapacket read(QByteArrayView bytes);

    // Header and definition for that many records, exactly as the reader expects them.
    // Throws PlatformError when a name does not fit its length byte or a count its word.
    static QByteArray encodeHeaderAndDefinition(const TableDefinition& definition, quint32 recordCount);
    // Writes the whole datapacket with the records in the order given. Throws PlatformError when
    // the device fails.
    static void write(
        QIODevice& out, const TableDefinition& definition, const std::vector<const DataRecord*>& records);
};
