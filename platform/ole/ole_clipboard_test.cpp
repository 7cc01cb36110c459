/*
 * Checks the clipboard formats from both ends: an object is put into a QMimeData and read back
 * through OleClipboard, and the descriptor block is also examined as raw bytes, so that a mistake
 * made alike in encoding and decoding would still show. Further tests cover data that offers no
 * complete object, damaged descriptor blocks, and the picture's clipboard form.
 */
#include "platform/ole/ole_clipboard.h"

#include "platform/ole/compound_file.h"
#include "platform/rtf/embedded_object.h"

#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A small compound file with a class id in storage byte order. Because it starts with the compound
// file signature, it passes through fromEmbeddedObject unconverted, which lets the test compare
// the bytes directly.
QByteArray equationStorage()
{
    return CompoundFile::build(
        {{QStringLiteral("\001CompObj"),
             CompoundFile::compObjStream(QStringLiteral("Microsoft Formel-Editor 3.0"), QStringLiteral("DS Equation"),
                 QStringLiteral("Equation.3"))},
            {QStringLiteral("Equation Native"), QByteArray(40, 'e')}},
        QByteArray::fromHex("02CE020000000000C000000000000046"));
}

} // namespace

TEST(OleClipboardTest, ObjectGoesOnTheClipboardWithDescriptorAndPicture)
{
    EmbeddedObject source;
    source.className = QStringLiteral("Equation.3");
    source.nativeData = equationStorage();
    source.sizeTwips = QSize(1440, 720);
    source.pictureFormat = "wmf";
    source.pictureData = QByteArray("metafile bytes");
    source.pictureSize = QSize(96, 48);

    QMimeData data;
    OleClipboard::setObject(data, OleClipboard::fromEmbeddedObject(source));

    EXPECT_TRUE(OleClipboard::canCreateFromData(&data));
    EXPECT_FALSE(OleClipboard::canCreateLinkFromData(&data));
    EXPECT_EQ(OleClipboard::embeddedObject(data), source.nativeData);

    const QByteArray raw = data.data(QString::fromLatin1(kObjectDescriptorMime));
    ASSERT_GE(raw.size(), ObjectDescriptor::kFixedSize);
    // The size field must cover the strings as well: 52 bytes of fixed part plus 22 for
    // "Equation.3" and its zero end make 74.
    EXPECT_EQ(qFromLittleEndian<quint32>(raw.constData()), quint32(raw.size()));
    EXPECT_EQ(qFromLittleEndian<quint32>(raw.constData() + 20), 1u);
    const auto descriptor = OleClipboard::descriptor(data);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->clsid, QByteArray::fromHex("02CE020000000000C000000000000046"));
    // One inch by half an inch: 1440 twips are 2540 HIMETRIC, 720 are 1270.
    EXPECT_EQ(descriptor->extentHimetric, QSize(2540, 1270));
    EXPECT_EQ(descriptor->fullUserTypeName, QStringLiteral("Equation.3"));

    const auto picture = OleClipboard::presentation(data, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, QByteArray("wmf"));
    EXPECT_EQ(picture->data, source.pictureData);
    EXPECT_EQ(picture->sizePixels, QSize(96, 48));
    // The source object has no icon, so the icon format was not added.
    EXPECT_FALSE(OleClipboard::presentation(data, 4));
}

TEST(OleClipboardTest, TextOrBitmapOrDescriptorAloneIsNoObject)
{
    QMimeData text;
    text.setText(QStringLiteral("x"));
    EXPECT_FALSE(OleClipboard::canCreateFromData(&text));
    QMimeData image;
    image.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_FALSE(OleClipboard::canCreateFromData(&image));
    // The storage without its descriptor is not enough, even though the storage itself is
    // complete.
    QMimeData onlyObject;
    onlyObject.setData(QString::fromLatin1(kEmbeddedObjectMime), equationStorage());
    EXPECT_FALSE(OleClipboard::canCreateFromData(&onlyObject));
    EXPECT_FALSE(OleClipboard::canCreateFromData(nullptr));
    QMimeData link;
    // The content is arbitrary, as only the presence of the format is asked for.
    link.setData(QString::fromLatin1(kLinkSourceMime), QByteArray("x"));
    EXPECT_TRUE(OleClipboard::canCreateLinkFromData(&link));
}

TEST(ObjectDescriptorTest, DamagedBlocksDecodeSafely)
{
    ObjectDescriptor d;
    d.drawAspect = 4;
    d.fullUserTypeName = QStringLiteral("Paint.Picture");
    d.sourceOfCopy = QStringLiteral("Aufgaben.rtf");
    const QByteArray good = d.encode();
    auto back = ObjectDescriptor::decode(good);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->drawAspect, 4u);
    EXPECT_EQ(back->fullUserTypeName, d.fullUserTypeName);
    EXPECT_EQ(back->sourceOfCopy, d.sourceOfCopy);

    // One byte less than the fixed part of 52.
    EXPECT_FALSE(ObjectDescriptor::decode(good.left(51)));
    // The strings lose their zero end: both names become empty, the fixed part stays.
    back = ObjectDescriptor::decode(good.left(good.size() - 2));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->drawAspect, 4u);
    // The source name is written last: it starts at 80 in a block of 106 bytes, so the cut removes
    // just its zero end. Reading then runs out of the block and gives an empty string instead of
    // the unfinished name.
    EXPECT_TRUE(back->sourceOfCopy.isEmpty());
    QByteArray wild = good;
    // Byte 44 holds the offset of the type name. The value is far beyond the block and must be
    // compared as unsigned; as a signed number it would be -16 and look smaller than the block's
    // size.
    qToLittleEndian<quint32>(0xFFFFFFF0u, wild.data() + 44);
    EXPECT_TRUE(ObjectDescriptor::decode(wild)->fullUserTypeName.isEmpty());
}

TEST(OlePictureTest, ClipboardFormRoundTripsAndRejectsWrongSizes)
{
    OlePicture p{"png", QByteArray("abc"), QSize(3, 4)};
    const QByteArray bytes = p.encode();
    const auto back = OlePicture::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->format, QByteArray("png"));
    EXPECT_EQ(back->data, p.data);
    EXPECT_EQ(back->sizePixels, p.sizePixels);
    // One byte short, one byte too many and a bare four-byte start must each be refused.
    EXPECT_FALSE(OlePicture::decode(bytes.left(bytes.size() - 1)));
    EXPECT_FALSE(OlePicture::decode(bytes + "x"));
    EXPECT_FALSE(OlePicture::decode(QByteArray("OPIC")));
}
