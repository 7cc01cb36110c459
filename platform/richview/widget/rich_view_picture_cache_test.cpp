/*
 * Checks that a minimal metafile decodes to an image of its stored size and that undecodable bytes
 * give a null image, each picture being built afresh so that no result comes from an earlier
 * lookup.
 */
#include "platform/richview/widget/rich_view_picture_cache.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// The smallest enhanced metafile: its header (bounds 0,0 to 31,15) and the end-of-file record.
QByteArray emptyEnhancedMetafile()
{
    // 88 bytes of header and 20 of end record make 108, the file size written at offset 48.
    QByteArray emf(88 + 20, '\0');
    auto put = [&emf](int at, quint32 v) { qToLittleEndian<quint32>(v, emf.data() + at); };
    put(0, 1);     // EMR_HEADER
    put(4, 88);
    put(16, 31);   // bounds right
    put(20, 15);   // bounds bottom
    put(40, 0x464D4520);
    put(44, 0x10000);
    put(48, quint32(emf.size()));
    put(52, 2);    // records
    put(88, 14);   // EMR_EOF
    put(92, 20);
    put(100, 16);
    put(104, 20);
    return emf;
}

std::shared_ptr<const RichPicture> picture(const QByteArray& format, const QByteArray& data)
{
    return std::make_shared<const RichPicture>(RichPicture{format, data, QSize(32, 16)});
}

} // namespace

TEST(RichViewPictureCacheTest, MetafilesAreDrawnAndDamagedPicturesGiveThePlaceholder)
{
    RichViewPictureCache cache;
    // The picture dies with this statement, but the returned image keeps its own pixels.
    const QImage emf = cache.image(picture("emf", emptyEnhancedMetafile()));
    ASSERT_FALSE(emf.isNull());
    EXPECT_EQ(emf.size(), QSize(32, 16));

    EXPECT_TRUE(cache.image(picture("emf", "no metafile")).isNull());
    EXPECT_TRUE(cache.image(picture("wmf", "no metafile")).isNull());
    EXPECT_TRUE(cache.image(picture("png", "no picture")).isNull());
}
