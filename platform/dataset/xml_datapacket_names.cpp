/*
 * Translates between the numeric type codes of fields and properties and their names in the XML.
 * typeName picks a plain name where one exists and otherwise spells the code in hex, a form
 * typeOfName can turn back into the same code. The plain names drop detail, namely the length
 * prefix of texts and the array flag of integers, and a caller of typeOfName has to supply these.
 */
#include "platform/dataset/xml_datapacket_names.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/dataset/field_def.h"

using namespace DatapacketFormat;

namespace xmldatapacket {

// Padded to eight digits because typeOfName insists on that length: 0x4A becomes "x.0000004A".
QByteArray fallbackTypeName(quint32 type)
{
    return "x." + QByteArray::number(type, 16).toUpper().rightJustified(8, '0');
}

QByteArray typeName(quint32 type)
{
    const ValueClass vc = FieldDef::valueClassOf(type & ~kArray);
    const quint32 size = sizeOf(type);
    const bool array = isArray(type);
    // Appends the size in bytes, so a signed type of size 4 becomes "i4". Integer arrays get the
    // same name as single numbers.
    auto sized = [&](const char* prefix) { return QByteArray(prefix) + QByteArray::number(size); };
    switch (vc) {
    case ValueClass::Signed:
        return sized("i");
    case ValueClass::Unsigned:
        return sized("ui");
    case ValueClass::Boolean:
        // "boolean" is read back as two bytes, so other sizes take the fallback name to keep
        // theirs.
        if (!array && size == 2)
            return "boolean";
        break;
    case ValueClass::Float:
        if (!array)
            return "r8";
        break;
    case ValueClass::DateTime:
        if (!array)
            return "dateTime";
        break;
    case ValueClass::AnsiText:
        // "string" stands for a 1-byte or 2-byte length prefix; a longer one would be lost with
        // that name.
        if (!array && size <= 2)
            return "string";
        break;
    case ValueClass::WideText:
        if (!array && size <= 2)
            return "string.uni";
        break;
    case ValueClass::Bytes:
        if (!array && size == 4)
            return "bin.hex";
        break;
    case ValueClass::Raw:
        break;
    }
    return fallbackTypeName(type);
}

// Names are compared with regard to case. prefixSize matters for the two texts alone: "string"
// with 1 gives a text with a 1-byte length.
std::optional<quint32> typeOfName(QByteArrayView name, quint32 prefixSize)
{
    struct Entry {
        const char* name;
        quint32 type;
    };
    static constexpr Entry kNames[] = {
        { "i1", makeType(kKindSigned, 1) },
        { "i2", makeType(kKindSigned, 2) },
        { "i4", makeType(kKindSigned, 4) },
        { "i8", makeType(kKindSigned, 8) },
        { "ui1", makeType(kKindUnsigned, 1) },
        { "ui2", makeType(kKindUnsigned, 2) },
        { "ui4", makeType(kKindUnsigned, 4) },
        { "ui8", makeType(kKindUnsigned, 8) },
        { "boolean", makeType(kKindBoolean, 2) },
        { "r8", makeType(kKindFloat, 8) },
        { "dateTime", kTypeDateTime },
        { "bin.hex", kTypeBlob },
    };
    for (const Entry& entry : kNames) {
        if (name == QByteArrayView(entry.name))
            return entry.type;
    }
    if (name == QByteArrayView("string"))
        return makeType(kKindAnsiText, prefixSize, kVarying);
    if (name == QByteArrayView("string.uni"))
        return makeType(kKindWideText, prefixSize, kVarying);
    // Two characters for "x." and eight digits. Text that is not hex falls through to nullopt.
    if (name.size() == 10 && name.startsWith("x.")) {
        bool ok = false;
        const quint32 type = QByteArray(name.sliced(2).data(), 8).toUInt(&ok, 16);
        if (ok)
            return type;
    }
    return std::nullopt;
}

} // namespace xmldatapacket
