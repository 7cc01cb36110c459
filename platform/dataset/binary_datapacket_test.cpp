/*
 * Checks the binary datapacket form in both directions: round trips, header bytes, and input that
 * must be refused. The tests share one definition and two records that between them use each value
 * form, and most derive their bad input by patching the bytes written from these. The patches work
 * with offsets computed from the layout, so a changed field, property or value in the shared data
 * can move them. Refusal means PlatformError; another exception or a crash fails the test.
 */
#include "platform/dataset/binary_datapacket.h"

#include "platform/dataset/datapacket_format.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cstring>

using namespace DatapacketFormat;

namespace {

// When must stay the first field, with its four-letter name: a damage case finds its property
// count at 24 + 1 + 4 + 4 + 2 = 35. Nine fields make the null bitmap two bytes long, so its second
// byte is used as well.
TableDefinition definitionOfEveryKind()
{
    TableDefinition d;
    auto add = [&](const char* name, quint32 type, QList<DataProperty> properties = {}) {
        d.fields.append({ QString::fromLatin1(name), type, kAttrUnNamed, std::move(properties) });
    };
    add("When", kTypeDateTime, { DataProperty::signed32(QStringLiteral("PROVFLAGS"), 7, true) });
    add("Small", makeType(kKindSigned, 2));
    add("Big", makeType(kKindUnsigned, 8));
    add("Flag", makeType(kKindBoolean, 2));
    add("Ratio", makeType(kKindFloat, 8));
    add("Ansi", makeType(kKindAnsiText, 1, kVarying),
        { DataProperty::unsigned16(QStringLiteral("WIDTH"), 20) });
    add("Wide", kTypeWideText, { DataProperty::unsigned16(QStringLiteral("WIDTH"), 40) });
    add("Blob", kTypeBlob, { DataProperty::ansiText(QStringLiteral("SUBTYPE"), QStringLiteral("Binary")) });
    add("Odd", makeType(12, 3)); // a kind we do not interpret, carried as its bytes
    d.properties = { DataProperty::fieldList(QStringLiteral("DEFAULT_ORDER"), { 1 }),
        { QStringLiteral("CUSTOM"), makeType(kKindBytes, 4, kVarying), QByteArray("\x02\0\0\0hi", 6) } };
    return d;
}

// The values stand in the order of the fields. The second record is all null and has another row
// state, so it consists of the state byte and the bitmap alone.
std::vector<DataRecord> recordsOfEveryKind()
{
    DataRecord full;
    full.values = { 45356.427719907, qint64(-300), quint64(0xFFFFFFFFFFFFFFFFull), qint64(1), 0.25,
        QString::fromUtf8("Öl"), QString::fromUtf16(u"\U0001F600x"), QByteArray("\0\1\2", 3),
        QByteArray("abc") };
    DataRecord empty;
    empty.values.resize(9);
    empty.state = RowState::Inserted;
    return { full, empty };
}

// The pointers refer to the caller's records and are needed only during the call.
QByteArray write(const TableDefinition& d, const std::vector<DataRecord>& records)
{
    std::vector<const DataRecord*> pointers;
    for (const DataRecord& r : records)
        pointers.push_back(&r);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    BinaryDatapacket::write(buffer, d, pointers);
    return bytes;
}

// Overwrites bytes in place and does not lengthen the array, so the range must already exist.
void putLE(QByteArray& bytes, qsizetype at, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

TEST(BinaryDatapacket, EveryKindRoundTripsExactly)
{
    const TableDefinition d = definitionOfEveryKind();
    const std::vector<DataRecord> records = recordsOfEveryKind();
    const QByteArray bytes = write(d, records);
    const Datapacket packet = BinaryDatapacket::read(bytes);
    EXPECT_EQ(packet.definition, d);
    ASSERT_EQ(packet.records.size(), 2u);
    EXPECT_EQ(packet.records[0].values, records[0].values);
    EXPECT_EQ(packet.records[1].values, records[1].values);
    EXPECT_EQ(packet.records[1].state, RowState::Inserted);
    // Writing again what was read must give the same bytes, which also covers the stored form of
    // types and properties.
    EXPECT_EQ(write(packet.definition, packet.records), bytes);
}

TEST(BinaryDatapacket, HeaderCarriesCountsFlagsAndDefinitionLength)
{
    const TableDefinition d = definitionOfEveryKind();
    const QByteArray head = BinaryDatapacket::encodeHeaderAndDefinition(d, 77);
    EXPECT_EQ(head.left(12), QByteArray("\x96\x19\xE0\xBD\x01\x00\x00\x00\x18\x00\x00\x00", 12));
    EXPECT_EQ(quint8(head[12]), 9);
    EXPECT_EQ(quint8(head[14]), 77);
    EXPECT_EQ(quint8(head[18]), 3);
    // The definition length includes the 24 header bytes, so it equals the size of the whole
    // result.
    EXPECT_EQ(quint8(head[22]) | (quint8(head[23]) << 8), head.size());
}

// Damage made to a valid packet, and whether it must be refused.
TEST(BinaryDatapacket, DamagedInputFailsWithTheLoadError)
{
    const QByteArray good = write(definitionOfEveryKind(), recordsOfEveryKind());
    // The records begin here. The record count has a fixed width, so it does not change this size.
    const qsizetype definitionEnd
        = BinaryDatapacket::encodeHeaderAndDefinition(definitionOfEveryKind(), 2).size();
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        { "wrong signature", [](QByteArray& b) { b[0] = 'X'; } },
        { "version 2", [](QByteArray& b) { b[4] = 2; } },
        { "header size past the end", [](QByteArray& b) { putLE(b, 8, 0x7FFFFFFF, 4); } },
        { "header size below 24", [](QByteArray& b) { putLE(b, 8, 4, 4); } },
        { "65535 fields", [](QByteArray& b) { putLE(b, 12, 0xFFFF, 2); } },
        { "record count 2^32-1", [](QByteArray& b) { putLE(b, 14, 0xFFFFFFFF, 4); } },
        { "record count one too many", [](QByteArray& b) { putLE(b, 14, 3, 4); } },
        { "definition length wrong", [](QByteArray& b) { putLE(b, 22, 99, 2); } },
        { "property count 65535", [](QByteArray& b) { putLE(b, 24 + 1 + 4 + 4 + 2, 0xFFFF, 2); } },
        { "property array of 2^31 elements",
            [&](QByteArray& b) {
                // Behind the 13 letters of the name and the four-byte type code stands the element
                // count.
                const qsizetype at = b.indexOf("DEFAULT_ORDER") + 13 + 4;
                putLE(b, at, 0x80000000u, 4);
            } },
        { "varying property length past the end",
            [&](QByteArray& b) {
                // Six letters and the type code lead to the length in front of the stored bytes.
                const qsizetype at = b.indexOf("CUSTOM") + 6 + 4;
                putLE(b, at, 0x7FFFFFF0u, 4);
            } },
        { "bad row state", [&](QByteArray& b) { b[definitionEnd] = 3; } },
        { "date-time NaN",
            [&](QByteArray& b) {
                // When is the first value, behind one state byte and two bitmap bytes.
                const double nan = std::numeric_limits<double>::quiet_NaN();
                quint64 raw;
                std::memcpy(&raw, &nan, 8);
                putLE(b, definitionEnd + 1 + 2, raw, 8);
            } },
        { "value length past the end",
            [&](QByteArray& b) { putLE(b, definitionEnd + 1 + 2 + 8 + 2 + 8 + 2 + 8, 0x7FFFFFFF, 4); } },
        { "odd UTF-16 length",
            [&](QByteArray& b) {
                // State, bitmap and five fixed values take 1 + 2 + 8 + 2 + 8 + 2 + 8 = 31 bytes,
                // the Ansi text a length of 4 and 2 bytes for Öl. The length of Wide thus stands
                // 37 bytes behind the definition.
                const qsizetype at = definitionEnd + 1 + 2 + 8 + 2 + 8 + 2 + 8 + 4 + 2;
                putLE(b, at, 5, 4);
            } },
        { "trailing bytes", [](QByteArray& b) { b.append('\0'); } },
        { "empty", [](QByteArray& b) { b.clear(); } },
        { "duplicate field name",
            [](QByteArray& b) {
                // Small becomes When: the name is overwritten, its length byte set to 4 and the
                // spare fifth byte removed. The reader meets the repeated name while it reads the
                // fields, before it compares the definition length.
                const qsizetype at = b.indexOf("Small");
                std::memcpy(b.data() + at, "When\0", 5);
                b[at - 1] = 4;
                b.remove(at + 4, 1);
            } },
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damages do not add up.
        QByteArray bad = good;
        c.damage(bad);
        EXPECT_THROW(BinaryDatapacket::read(bad), PlatformError) << c.what;
    }
}

TEST(BinaryDatapacket, EveryTruncationAndEveryFlippedByteIsHandled)
{
    const QByteArray good = write(definitionOfEveryKind(), recordsOfEveryKind());
    // No proper prefix is a valid packet, because the counts in the header promise more than is
    // left.
    for (qsizetype length = 0; length < good.size(); ++length)
        EXPECT_THROW(BinaryDatapacket::read(good.left(length)), PlatformError) << length;
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0xA5);
        // A flipped byte may still give a readable packet, for instance inside a text, so success
        // is accepted as well as PlatformError.
        try {
            BinaryDatapacket::read(bad);
        } catch (const PlatformError&) {
        }
    }
}

TEST(BinaryDatapacket, EmptyRecordsCannotExhaustMemory)
{
    TableDefinition wide;
    for (int i = 0; i < 2000; ++i)
        wide.fields.append({ QStringLiteral("F%1").arg(i), kTypeInteger, kAttrUnNamed, {} });
    QByteArray bytes = BinaryDatapacket::encodeHeaderAndDefinition(wide, 0);
    // 100,000 records of nothing but null bitmaps: 25 MB of input would hold 6 GB.
    const quint32 count = 100000;
    putLE(bytes, 14, count, 4);
    // 2000 fields need 250 bitmap bytes. All bits are set for null, then the first byte becomes
    // the row state 0.
    QByteArray record(1 + 250, char(0xFF));
    record[0] = 0;
    bytes.reserve(bytes.size() + qsizetype(count) * record.size());
    for (quint32 i = 0; i < count; ++i)
        bytes.append(record);
    try {
        BinaryDatapacket::read(bytes);
        ADD_FAILURE();
    } catch (const PlatformError& error) {
        // The records really are in the input, so the check against the remaining bytes passes.
        // The message shows that the memory budget was what refused them.
        EXPECT_TRUE(error.message().contains(QStringLiteral("zu viele"))) << error.what();
    }
}

} // namespace
