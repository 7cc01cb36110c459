/*
 * Builds compound file images in memory and checks that CompoundFile reads back what went in,
 * refuses damaged bytes and keeps to its depth limit. Each test starts from sample(), whose
 * streams and class id are the known values the readers are compared with. Along the way the
 * separate readers must agree with summary(), and OleObject::rootClassId must agree with
 * CompoundFile::rootClassId on good and on damaged bytes.
 */
#include "platform/ole/compound_file.h"

#include "platform/ole/ole_object.h"
#include "platform/ui/platform_error.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The slash in "Sub/Inner" makes a storage holding one stream. At 5000 bytes "Equation Native"
// lies above the format's 4096-byte limit for mini streams and "inner" far below it, so large and
// small streams are both covered.
QByteArray sample()
{
    // The octal escape ends after three digits. A hexadecimal \x01 would also take the C of
    // CompObj as a digit and change the name.
    return CompoundFile::build({{QStringLiteral("\001CompObj"),
                                    CompoundFile::compObjStream(QStringLiteral("Microsoft Formel-Editor 3.0"),
                                        QStringLiteral("DS Equation"), QStringLiteral("Equation.3"))},
                                   {QStringLiteral("Equation Native"), QByteArray(5000, 'n')},
                                   {QStringLiteral("Sub/Inner"), QByteArray("inner")}},
        QByteArray::fromHex("02CE020000000000C000000000000046"));
}

} // namespace

TEST(CompoundFileTest, BuiltFileReadsBackWithStreamsClassAndProgId)
{
    const QByteArray image = sample();
    ASSERT_TRUE(CompoundFile::isValid(image));
    // Class ids are compared as stored, with the first three fields little-endian: the bytes 02 CE
    // 02 00 are the field 0002CE02.
    EXPECT_EQ(CompoundFile::rootClassId(image), QByteArray::fromHex("02CE020000000000C000000000000046"));
    EXPECT_EQ(CompoundFile::progId(image), QStringLiteral("Equation.3"));
    const auto streams = CompoundFile::streams(image);
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 3u);
    // Without this flag the loop would pass even if the nested stream were missing from the list.
    bool sawInner = false;
    for (const auto& s : *streams) {
        if (s.path == QStringLiteral("Sub/Inner")) {
            sawInner = true;
            EXPECT_EQ(s.data, QByteArray("inner"));
        }
        if (s.path == QStringLiteral("Equation Native")) {
            EXPECT_EQ(s.data.size(), 5000);
        }
    }
    EXPECT_TRUE(sawInner);
    EXPECT_EQ(CompoundFile::rootStream(image, QStringLiteral("Equation Native"))->size(), 5000);
    // "Sub" exists in the root but is a storage, so asking for it as a stream finds nothing.
    EXPECT_FALSE(CompoundFile::rootStream(image, QStringLiteral("Sub")));

    // The one opening gives what the three would, also without a class or a CompObj stream.
    const QByteArray plain = CompoundFile::build({ { QStringLiteral("Sub/\001CompObj"), QByteArray("x") } });
    for (const QByteArray& bytes : { image, plain }) {
        const auto summary = CompoundFile::summary(bytes);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->progId, CompoundFile::progId(bytes));
        EXPECT_EQ(summary->rootClassId, CompoundFile::rootClassId(bytes));
        for (int time = 0; time < 2; ++time) // checked the first time, remembered the second
            EXPECT_EQ(OleObject::rootClassId(bytes), CompoundFile::rootClassId(bytes));
    }
    // The only CompObj stream in plain lies inside Sub, so the root has no ProgID to offer.
    EXPECT_TRUE(CompoundFile::progId(plain).isEmpty());
}

TEST(CompoundFileTest, DamagedImagesAreRefusedWithTheOleError)
{
    const QByteArray image = sample();
    // These fail at different points: no bytes, no signature, a header whose sectors are gone, a
    // file cut in the middle, and a block long enough for a header but all zeros.
    const QList<QByteArray> damaged = {
        QByteArray(),
        QByteArray("not a compound file at all"),
        image.left(512),
        image.left(image.size() / 2),
        QByteArray(4096, '\0'),
    };
    for (const QByteArray& bytes : damaged) {
        EXPECT_FALSE(CompoundFile::isValid(bytes)) << bytes.size();
        EXPECT_TRUE(CompoundFile::progId(bytes).isEmpty());
        EXPECT_FALSE(CompoundFile::summary(bytes)) << bytes.size();
        // Remembered or not, the class id is what the image itself names.
        EXPECT_EQ(OleObject::rootClassId(bytes), CompoundFile::rootClassId(bytes)) << bytes.size();
        // validate() reports by throwing, unlike the calls above. ADD_FAILURE is reached only when
        // nothing was thrown, and the message is compared in full, so changing its wording means
        // changing it here too.
        try {
            CompoundFile::validate(bytes);
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Die Datei ist kein gültiges Verbunddokument."));
        }
    }
}

TEST(CompoundFileTest, EveryWalkSeesTheNestedStoragesAndStopsAtTheDepthLimit)
{
    // A copy with a stream added keeps every nested stream byte for byte, in directory order.
    const QByteArray image = sample();
    const auto copy = CompoundFile::withRootStream(image, QStringLiteral("Added"), QByteArray("neu"));
    ASSERT_TRUE(copy);
    // Both lists are held by value, since the temporary results they come from are gone at the end
    // of the statement.
    std::vector<CompoundFile::Stream> expected = *CompoundFile::streams(image);
    std::vector<CompoundFile::Stream> copied = *CompoundFile::streams(*copy);
    // The new stream is found by its path because its place in the directory order is not fixed
    // here. Erasing it leaves the others in their order, ready to be compared index by index.
    const auto added = std::find_if(copied.begin(), copied.end(),
        [](const CompoundFile::Stream& s) { return s.path == QStringLiteral("Added"); });
    ASSERT_NE(added, copied.end());
    EXPECT_EQ(added->data, QByteArray("neu"));
    copied.erase(added);
    // Must be an ASSERT: the loop below indexes copied with the size of expected.
    ASSERT_EQ(copied.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(copied[i].path, expected[i].path);
        EXPECT_EQ(copied[i].data, expected[i].data) << expected[i].path.toStdString();
    }
    EXPECT_EQ(CompoundFile::rootClassId(*copy), CompoundFile::rootClassId(image));
    // The root's names leave out storages.
    const auto names = CompoundFile::rootStreamNames(image);
    ASSERT_TRUE(names);
    EXPECT_FALSE(names->contains(QStringLiteral("Sub")));
    EXPECT_TRUE(names->contains(QStringLiteral("Equation Native")));
    // A name the root already has is refused; the existing stream is not replaced.
    EXPECT_FALSE(CompoundFile::withRootStream(image, QStringLiteral("Equation Native"), QByteArray("x")));

    // Storages nested deeper than the walk goes: refused whole, while the root's names, which
    // need no walk below the root, are still listed.
    const struct {
        // Counts the storages around Leaf, not the root: a depth of 2 would give "S0/S1/Leaf". The
        // two cases sit on either side of the limit, 32 being accepted and 33 refused.
        int depth;
        bool valid;
    } cases[] = {{32, true}, {33, false}};
    for (const auto& c : cases) {
        QString path;
        for (int i = 0; i < c.depth; ++i)
            path += QStringLiteral("S%1/").arg(i);
        const QByteArray nested = CompoundFile::build({{path + QStringLiteral("Leaf"), QByteArray("blatt")},
            {QStringLiteral("Top"), QByteArray("oben")}});
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(CompoundFile::isValid(nested), c.valid);
        EXPECT_EQ(CompoundFile::summary(nested).has_value(), c.valid);
        // Adding a stream fails at the same depth, so a caller gets no copy that silently lacks
        // the deep streams.
        EXPECT_EQ(CompoundFile::withRootStream(nested, QStringLiteral("Added"), QByteArray("neu")).has_value(), c.valid);
        EXPECT_EQ(CompoundFile::rootStreamNames(nested), QStringList{QStringLiteral("Top")});
    }
}
