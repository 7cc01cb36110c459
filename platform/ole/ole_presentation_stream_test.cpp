// The standard presentation stream: what a container adds to a storage that has none, and what
// any reader draws the object from when its server is not there.
#include "platform/ole/ole_presentation_stream.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/dib_image.h"
#include "platform/ole/ole_clipboard.h"
#include "platform/ole/ole_object.h"
#include "platform/ole/ole_test_objects.h"

#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Packs each value as four little-endian bytes, whatever the host's byte order, so that a whole
// stream header can be compared as one byte array.
QByteArray u32s(std::initializer_list<quint32> values)
{
    QByteArray out;
    for (const quint32 v : values) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    }
    return out;
}

// Only the key at the front is filled in. The bounds and the other fields of the 22 bytes stay
// zero, so the key alone tells this input from a bare metafile.
QByteArray placeable(const QByteArray& wmf)
{
    QByteArray header(22, '\0');
    qToLittleEndian<quint32>(0x9AC6CDD7, header.data());
    return header + wmf;
}

// The default size is what an extent of 1270 x 529 HIMETRIC gives at 96 pixels per inch. The white
// ground keeps an unpainted pixel apart from the fill colours checked here.
QImage drawn(const OlePicture& picture, QSize size = QSize(48, 20))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_TRUE(picture.draw(painter, image.rect()));
    return image;
}

} // namespace

// Each row is encoded, compared with the layout as raw bytes, and only then decoded. A mistake
// made alike in both directions would survive a mere round trip, but not the byte comparison.
TEST(OlePresentationStreamTest, MetafilesStayMetafilesAndOtherPicturesBecomeBitmaps)
{
    const QByteArray wmf = oletest::formulaMetafile();
    const OlePicture png = oletest::pngPicture(QSize(6, 4), Qt::green);
    QImage bitmap(5, 3, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    const OlePicture emptyPicture;
    const struct {
        const char* name;
        OlePicture picture;
        quint32 format;
        QByteArray data; // empty: not compared
    } cases[] = {
        {"metafile", {"wmf", wmf, QSize(48, 20)}, 3, wmf},
        {"placeable metafile", {"wmf", placeable(wmf), QSize(48, 20)}, 3, wmf},
        {"png", png, 8, {}},
        {"dib", {"dib", QByteArray("DIB bytes"), QSize(5, 3)}, 8, QByteArray("DIB bytes")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray stream = OlePresentationStream::encode(c.picture, 1, QSize(1270, 529));
        // This must stop the test on failure, because the size field read below lies at offset 36
        // and needs the full 40 bytes.
        ASSERT_GE(stream.size(), OlePresentationStream::kFixedSize);
        const QByteArray payload = stream.mid(OlePresentationStream::kFixedSize);
        EXPECT_EQ(stream.left(36), u32s({0xFFFFFFFF, c.format, 4, 1, 0xFFFFFFFF, 2, 0, 1270, 529}));
        EXPECT_EQ(qFromLittleEndian<quint32>(stream.constData() + 36), quint32(payload.size()));
        // The png row has no expected bytes; its pixels are compared after the loop instead. The
        // dib row's data is no real bitmap, so it also shows that encode hands dib data on without
        // parsing it.
        if (!c.data.isEmpty()) {
            EXPECT_EQ(payload, c.data);
        }
        const auto decoded = OlePresentationStream::decode(stream);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->aspect, 1);
        EXPECT_EQ(decoded->extentHimetric, QSize(1270, 529));
        // The size follows from the extent, not from the source picture: 1270 * 96 / 2540 is 48,
        // and 529 * 96 / 2540 is 19.99, rounded to 20. Even the 6 x 4 png therefore comes back as
        // 48 x 20.
        EXPECT_EQ(decoded->picture.sizePixels, QSize(48, 20));
        EXPECT_EQ(decoded->picture.format, QByteArray(c.format == 3 ? "wmf" : "dib"));
    }
    // The png as a bitmap shows the same pixels.
    const auto asDib = OlePresentationStream::decode(OlePresentationStream::encode(png, 4, QSize(100, 50)));
    ASSERT_TRUE(asDib);
    EXPECT_EQ(asDib->aspect, 4);
    EXPECT_EQ(DibImage::fromDib(asDib->picture.data).pixelColor(2, 2), QColor(Qt::green));
    // Nothing to draw, or no extent: no stream.
    EXPECT_TRUE(OlePresentationStream::encode(emptyPicture, 1, QSize(10, 10)).isEmpty());
    // A default QSize is -1 x -1, which counts as empty just as a zero extent does.
    EXPECT_TRUE(OlePresentationStream::encode({"wmf", wmf, QSize(48, 20)}, 1, QSize()).isEmpty());
    EXPECT_TRUE(OlePresentationStream::encode({"gif", QByteArray("GIF89a"), QSize(4, 4)}, 1, QSize(10, 10)).isEmpty());
}

TEST(OlePresentationStreamTest, DamagedStreamsAreRefused)
{
    const QByteArray good = OlePresentationStream::encode({"wmf", oletest::formulaMetafile(), QSize(48, 20)}, 1, QSize(1270, 529));
    // Without this check, the refusals below could come from a stream that was bad from the start.
    ASSERT_TRUE(OlePresentationStream::decode(good));
    // Overwrites four bytes in a copy, so the cases stay independent. The offsets are those of the
    // header: 0 marker, 4 format, 8 target device, 28 width, 32 height, 36 data size.
    const auto with = [&](qsizetype at, quint32 value) {
        QByteArray bytes = good;
        qToLittleEndian<quint32>(value, bytes.data() + at);
        return bytes;
    };
    // Some values sit on a limit: a target device size counts its own four bytes, so 3 is
    // impossible, and 0xFFFFFFF0 would wrap if an offset were added in 32 bits. In the last case,
    // a size of 0 agrees with the 0 bytes that follow, so it is the lack of data that is refused,
    // not a length mismatch.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in the header", good.left(30)},
        {"cut in the data", good.left(good.size() - 1)},
        {"size beyond the data", with(36, 0x7FFFFFFF)},
        {"no format", with(0, 0)},
        {"a format by name", with(0, 7)},
        {"a format not drawn here", with(4, 2)},
        {"target device smaller than its size field", with(8, 3)},
        {"target device beyond the stream", with(8, 0xFFFFFFF0)},
        {"no extent", with(28, 0)},
        {"negative extent", with(32, 0xFFFFFF00)},
        {"no data", with(36, 0).left(40)},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(OlePresentationStream::decode(c.bytes)) << c.name;
    EXPECT_TRUE(OlePresentationStream::isPresentationName(QStringLiteral("\002OlePres123")));
    EXPECT_FALSE(OlePresentationStream::isPresentationName(QStringLiteral("\002OlePres12")));
    EXPECT_FALSE(OlePresentationStream::isPresentationName(QStringLiteral("\002OlePresabc")));
    EXPECT_FALSE(OlePresentationStream::isPresentationName(QStringLiteral("OlePres000")));
}

TEST(OlePresentationStreamTest, AnObjectAddsOneOnlyWhenItsStorageHasNone)
{
    // Without: the picture of the descriptor's aspect is added, everything else stays.
    OleClipboardObject plain = oletest::equationObject("ohne");
    // A metafile replaces the default png because encode keeps its bytes, which lets the data be
    // compared exactly below.
    plain.presentation = {"wmf", oletest::formulaMetafile(), QSize(48, 20)};
    QMimeData data;
    OleClipboard::setObject(data, plain);
    const auto object = OleObject::createFromData(data);
    EXPECT_EQ(oletest::streamsBesidesPresentation(object->storage()), oletest::streamsBesidesPresentation(plain.storage));
    // The class id belongs to the root entry and not to a stream, so the stream comparison above
    // would not notice its loss.
    EXPECT_EQ(CompoundFile::rootClassId(object->storage()), CompoundFile::rootClassId(plain.storage));
    const auto presentation = OlePresentationStream::fromStorage(object->storage());
    ASSERT_TRUE(presentation);
    EXPECT_EQ(presentation->picture.data, plain.presentation.data);
    EXPECT_EQ(presentation->extentHimetric, plain.extentHimetric);

    // With one of its own, in a sub-storage beside it too: the storage stays byte for byte.
    OleClipboardObject own = plain;
    // The text in the presentation stream would not decode. The storage must still stay as it is,
    // so the stream's name decides whether one is added, not whether its content can be read.
    own.storage = CompoundFile::build({{QStringLiteral("\001CompObj"),
                                          CompoundFile::compObjStream(QStringLiteral("Formel"), QString(), QStringLiteral("Equation.3"))},
                                          {QStringLiteral("\002OlePres000"), QByteArray("eigene Darstellung")},
                                          {QStringLiteral("Ablage/Innen"), QByteArray("tief")}},
        oletest::equationClassId());
    QMimeData ownData;
    OleClipboard::setObject(ownData, own);
    EXPECT_EQ(OleObject::createFromData(ownData)->storage(), own.storage);
}

TEST(OlePresentationStreamTest, AStorageFromElsewhereDrawsItsPresentation)
{
    // A storage this process never saw before: its presentation is what the object shows.
    const QByteArray stream = OlePresentationStream::encode({"wmf", oletest::formulaMetafile(Qt::cyan), QSize(48, 20)}, 1,
        QSize(1270, 529));
    // Cyan differs from the metafile's default yellow and from the white ground, so finding it in
    // the drawn image proves that this stream was the source.
    const QByteArray storage = *CompoundFile::withRootStream(oletest::equationStorage("von woanders"),
        OlePresentationStream::firstName(), stream);
    const auto object = OleObject::load(storage);
    EXPECT_EQ(object->extent(1), QSize(1270, 529));
    const QImage image = drawn(object->picture(1));
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::cyan));
}
