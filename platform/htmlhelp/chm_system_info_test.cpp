/*
 * Builds "#SYSTEM" objects byte by byte and checks which names ChmSystemInfo::parse finds in
 * complete, cut and tiny input.
 */
#include "platform/htmlhelp/chm_system_info.h"

#include <gtest/gtest.h>

namespace {

// Writes code and length with the low byte first, then the data as given, including any NUL.
QByteArray record(quint16 code, const QByteArray& data)
{
    QByteArray bytes;
    bytes.append(char(code & 0xff)).append(char(code >> 8));
    bytes.append(char(data.size() & 0xff)).append(char(data.size() >> 8));
    return bytes + data;
}

} // namespace

TEST(ChmSystemInfo, ReadsTheNamedRecordsAndSkipsOthers)
{
    // The explicit lengths keep the NUL bytes inside the arrays. The index file has no NUL, so its
    // name ends with the record.
    const QByteArray bytes = QByteArray("\x03\x00\x00\x00", 4) + record(9, "compiler") + record(2, QByteArray("a.htm\0", 6))
        + record(3, QByteArray("Hilfe f\xfcr alle\0", 15)) + record(0, QByteArray("t.hhc\0", 6))
        + record(1, QByteArray("t.hhk", 5));
    const ChmSystemInfo info = ChmSystemInfo::parse(bytes);
    EXPECT_EQ(info.defaultTopic, "a.htm");
    EXPECT_EQ(info.title, QString::fromUtf8("Hilfe für alle"));
    EXPECT_EQ(info.contentsFile, "t.hhc");
    EXPECT_EQ(info.indexFile, "t.hhk");
}

TEST(ChmSystemInfo, StopsAtARecordThatRunsPastTheEnd)
{
    const QByteArray good = QByteArray("\x03\x00\x00\x00", 4) + record(2, QByteArray("a.htm\0", 6));
    QByteArray truncated = good + record(3, "Title that is cut");
    // The record still announces 17 bytes but only 12 are left, so it is dropped while the one
    // before it stays.
    truncated.chop(5);
    const ChmSystemInfo info = ChmSystemInfo::parse(truncated);
    EXPECT_EQ(info.defaultTopic, "a.htm");
    EXPECT_TRUE(info.title.isEmpty());

    for (const QByteArray& tiny : {QByteArray(), QByteArray("\x03"), QByteArray("\x03\x00\x00\x00\x02\x00\xff", 7)})
        EXPECT_TRUE(ChmSystemInfo::parse(tiny).defaultTopic.isEmpty());
}
