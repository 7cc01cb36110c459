/*
 * Turns a picture into the bytes of a presentation stream and back, and looks for such streams in
 * the root of a compound file. On the way out the picture is first reduced to a metafile or a
 * bitmap without file header, then written behind a row of little-endian 32-bit fields. Decoding
 * reads the same fields in the same order, so both sides must change together. The search in a
 * storage picks streams by name and leaves it to decoding to judge their content.
 */
#include "platform/ole/ole_presentation_stream.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/himetric.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

using namespace OlePresentationStream;

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr int kPlaceableSize = 22;
constexpr int kBitmapFileHeaderSize = 14;
// Pictures are sized in pixels at 96 per inch.
constexpr int kPixelsPerInch = 96;
// A picture drawn into a bitmap for the stream: twice its size for a sharper print, within a
// bound that keeps a stream of a damaged picture size small.
constexpr int kRasterScale = 2;
// The 64-bit type keeps the products compared with it from overflowing. At twice the size, a
// picture of 2048 x 2048 just reaches the bound and still passes.
constexpr qint64 kMaxRasterPixels = qint64(4096) * 4096;
const QString kPrefix = QStringLiteral("\002OlePres");

void appendU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// A picture of few colours (a formula, a drawing) goes with a palette: a third of the bytes.
QImage withFewestBits(const QImage& rgb)
{
    // The scan reads pixels as QRgb, so the image must have 32 bits per pixel; dibOf converts it
    // beforehand. The 257th distinct colour ends the scan and the image goes back unchanged, which
    // also bounds the linear search in the list.
    QList<QRgb> colors;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (colors.contains(line[x]))
                continue;
            if (colors.size() == 256)
                return rgb;
            colors.append(line[x]);
        }
    }
    // The table holds every colour found, so each pixel has an exact entry and no colour is lost.
    return rgb.convertToFormat(QImage::Format_Indexed8, colors, Qt::ThresholdDither);
}

QByteArray dibOf(const QImage& image)
{
    if (image.isNull())
        return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!withFewestBits(image.convertToFormat(QImage::Format_RGB32)).save(&buffer, "BMP")
        || buffer.data().size() <= kBitmapFileHeaderSize)
        return {};
    // What follows the file header of a saved BMP is the device-independent bitmap itself.
    return buffer.data().mid(kBitmapFileHeaderSize);
}

// The picture as the stream carries it: format number and data.
std::optional<std::pair<quint32, QByteArray>> streamData(const OlePicture& picture)
{
    if (picture.data.isEmpty())
        return std::nullopt;
    if (picture.format == "wmf") {
        const QByteArray& wmf = picture.data;
        // The placeable header comes before the metafile proper and is cut off, as the stream
        // carries the extent in its own fields. A placeable file of 100 bytes leaves 78; one with
        // nothing behind the header gives no data.
        if (wmf.size() >= 4 && qFromLittleEndian<quint32>(wmf.constData()) == kPlaceableKey) {
            if (wmf.size() <= kPlaceableSize)
                return std::nullopt;
            return std::pair{kMetafilePicture, wmf.mid(kPlaceableSize)};
        }
        return std::pair{kMetafilePicture, wmf};
    }
    if (picture.format == "dib")
        return std::pair{kDib, picture.data};
    if (picture.format == "bmp") {
        if (picture.data.size() <= kBitmapFileHeaderSize || !picture.data.startsWith("BM"))
            return std::nullopt;
        return std::pair{kDib, picture.data.mid(kBitmapFileHeaderSize)};
    }
    // Anything else is drawn into a bitmap as a reader would show it.
    QSize size = picture.sizePixels * kRasterScale;
    // These keep their own pixel dimensions; the scaled size above matters only to formats that
    // have to be drawn.
    if (picture.format == "png" || picture.format == "jpeg") {
        const QImage image = QImage::fromData(picture.data);
        if (image.isNull() || qint64(image.width()) * image.height() > kMaxRasterPixels)
            return std::nullopt;
        const QByteArray dib = dibOf(image);
        return dib.isEmpty() ? std::nullopt : std::optional(std::pair{kDib, dib});
    }
    if (size.width() <= 0 || size.height() <= 0 || qint64(size.width()) * size.height() > kMaxRasterPixels)
        return std::nullopt;
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has undefined content, and a metafile need not paint the whole area.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read for the bitmap.
        QPainter painter(&image);
        if (!picture.draw(painter, QRect(QPoint(0, 0), size)))
            return std::nullopt;
    }
    const QByteArray dib = dibOf(image);
    return dib.isEmpty() ? std::nullopt : std::optional(std::pair{kDib, dib});
}

// Reads a byte block from front to back without passing its end. A failed read leaves the position
// where it was: in 10 bytes two numbers can be read, and the third attempt fails at position 8.
// Only a reference is held, so the block must outlive the reader.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_bytes(bytes) {}
    std::optional<quint32> u32()
    {
        if (m_bytes.size() - m_pos < 4)
            return std::nullopt;
        const quint32 value = qFromLittleEndian<quint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return value;
    }
    bool skip(quint32 count)
    {
        // Comparing with what remains, instead of adding to the position, cannot overflow whatever
        // count a stream announces.
        if (quint64(count) > quint64(m_bytes.size() - m_pos))
            return false;
        m_pos += qsizetype(count);
        return true;
    }
    std::optional<QByteArray> bytes(quint32 count)
    {
        const qsizetype at = m_pos;
        if (!skip(count))
            return std::nullopt;
        return m_bytes.mid(at, qsizetype(count));
    }

private:
    const QByteArray& m_bytes;
    qsizetype m_pos = 0;
};

} // namespace

namespace OlePresentationStream {

QString namePrefix()
{
    return kPrefix;
}

QString firstName()
{
    return kPrefix + QStringLiteral("000");
}

// Accepts the prefix followed by exactly three ASCII digits, so an ending of "012" passes while
// "12" and "01a" do not.
bool isPresentationName(QStringView name)
{
    if (name.size() != kPrefix.size() + 3 || !name.startsWith(kPrefix))
        return false;
    for (const QChar c : name.sliced(kPrefix.size()))
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QByteArray encode(const OlePicture& picture, int aspect, const QSize& extentHimetric)
{
    // decode refuses such an extent, so no stream is made; callers recognise that by the empty
    // result.
    if (extentHimetric.width() <= 0 || extentHimetric.height() <= 0)
        return {};
    const auto data = streamData(picture);
    if (!data)
        return {};
    QByteArray out;
    out.reserve(kFixedSize + data->second.size());
    appendU32(out, kStandardFormatMarker);
    appendU32(out, data->first);
    appendU32(out, kNoTargetDevice);
    appendU32(out, quint32(aspect == 4 ? 4 : 1));
    appendU32(out, quint32(kAllPieces));
    appendU32(out, kAdviseFlags);
    appendU32(out, 0);
    appendU32(out, quint32(extentHimetric.width()));
    appendU32(out, quint32(extentHimetric.height()));
    appendU32(out, quint32(data->second.size()));
    out.append(data->second);
    return out;
}

std::optional<Presentation> decode(const QByteArray& stream)
{
    Reader reader(stream);
    const auto marker = reader.u32();
    if (!marker || (*marker != kStandardFormatMarker && *marker != kAlternateFormatMarker))
        return std::nullopt; // no format, or a registered format by name: nothing drawn here
    const auto format = reader.u32();
    if (!format || (*format != kMetafilePicture && *format != kDib))
        return std::nullopt;
    const auto targetDeviceSize = reader.u32();
    // The stored size includes the amount that stands for no device data, so only the excess is
    // skipped. The lower bound must be tested first, or the unsigned subtraction would wrap to a
    // huge count.
    if (!targetDeviceSize || *targetDeviceSize < kNoTargetDevice || !reader.skip(*targetDeviceSize - kNoTargetDevice))
        return std::nullopt;
    const auto aspect = reader.u32();
    const auto lindex = reader.u32();
    const auto advise = reader.u32();
    const auto reserved = reader.u32();
    const auto width = reader.u32();
    const auto height = reader.u32();
    const auto size = reader.u32();
    // One test after all seven reads is enough, because every missing field leaves its optional
    // empty.
    if (!size || !aspect || !lindex || !advise || !reserved || !width || !height)
        return std::nullopt;
    // Bytes behind the announced data are ignored, but data shorter than announced makes the
    // stream unusable.
    auto data = reader.bytes(*size);
    if (!data || data->isEmpty())
        return std::nullopt;
    Presentation result;
    result.aspect = *aspect == 4 ? 4 : 1;
    // The fields are read unsigned and taken as signed here: 0xFFFFFFFF becomes -1 and is refused
    // below.
    result.extentHimetric = QSize(qint32(*width), qint32(*height));
    if (result.extentHimetric.width() <= 0 || result.extentHimetric.height() <= 0)
        return std::nullopt;
    result.picture.format = *format == kMetafilePicture ? QByteArray("wmf") : QByteArray("dib");
    result.picture.data = std::move(*data);
    result.picture.sizePixels = QSize(Himetric::toPixels(result.extentHimetric.width(), kPixelsPerInch),
        Himetric::toPixels(result.extentHimetric.height(), kPixelsPerInch));
    // A tiny but positive extent can still come out as zero pixels, which nothing could be drawn
    // from.
    if (result.picture.sizePixels.width() <= 0 || result.picture.sizePixels.height() <= 0)
        return std::nullopt;
    return result;
}

// Returns the first stream that decodes, in the order the names are listed. One that cannot be
// read or decoded is passed over, so a later one can still supply the picture.
std::optional<Presentation> fromStorage(const QByteArray& storage)
{
    const auto names = CompoundFile::rootStreamNames(storage);
    if (!names)
        return std::nullopt;
    for (const QString& name : *names) {
        if (!isPresentationName(name))
            continue;
        if (const auto stream = CompoundFile::rootStream(storage, name))
            if (auto presentation = decode(*stream))
                return presentation;
    }
    return std::nullopt;
}

// Goes by names alone, so it can be true for a storage from which fromStorage gets no picture. A
// storage whose names cannot be listed counts as having none.
bool storageHasPresentation(const QByteArray& storage)
{
    const auto names = CompoundFile::rootStreamNames(storage);
    if (!names)
        return false;
    for (const QString& name : *names)
        if (isPresentationName(name))
            return true;
    return false;
}

} // namespace OlePresentationStream
