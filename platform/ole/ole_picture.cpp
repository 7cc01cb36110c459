#include "platform/ole/ole_picture.h"

#include "platform/ole/wmf_player.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QtEndian>

namespace {

constexpr char kMagic[4] = {'O', 'P', 'I', 'C'};
constexpr int kHeaderSize = 24;
constexpr int kTagSize = 8;

// A DIB is a bitmap file without its 14-byte file header; QImage reads the file form.
QImage imageFromDib(const QByteArray& dib)
{
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.constData());
    const quint16 bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
    const quint32 colorsUsed = dib.size() >= 36 ? qFromLittleEndian<quint32>(dib.constData() + 32) : 0;
    const quint32 compression = qFromLittleEndian<quint32>(dib.constData() + 16);
    quint64 palette = colorsUsed ? quint64(colorsUsed) * 4 : (bitCount <= 8 ? (quint64(1) << bitCount) * 4 : 0);
    if (compression == 3 && headerSize == 40)
        palette += 12; // bit-field masks follow the header
    const quint64 offset = 14 + quint64(headerSize) + palette;
    if (offset > quint64(dib.size()) + 14)
        return {};
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(dib.size() + 14), file.data() + 2);
    qToLittleEndian<quint32>(quint32(offset), file.data() + 10);
    return QImage::fromData(file + dib, "BMP");
}

} // namespace

QByteArray OlePicture::encode() const
{
    QByteArray out(kHeaderSize, '\0');
    out.replace(0, 4, QByteArray(kMagic, 4));
    qToLittleEndian<qint32>(sizePixels.width(), out.data() + 4);
    qToLittleEndian<qint32>(sizePixels.height(), out.data() + 8);
    out.replace(12, kTagSize, format.left(kTagSize).leftJustified(kTagSize, '\0'));
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 20);
    return out + data;
}

std::optional<OlePicture> OlePicture::decode(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderSize || !bytes.startsWith(QByteArray(kMagic, 4)))
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + 20);
    if (size != quint64(bytes.size() - kHeaderSize))
        return std::nullopt;
    OlePicture picture;
    picture.sizePixels = QSize(qFromLittleEndian<qint32>(bytes.constData() + 4),
        qFromLittleEndian<qint32>(bytes.constData() + 8));
    QByteArray tag = bytes.mid(12, kTagSize);
    const qsizetype end = tag.indexOf('\0');
    picture.format = end < 0 ? tag : tag.left(end);
    picture.data = bytes.mid(kHeaderSize);
    return picture;
}

bool OlePicture::draw(QPainter& painter, const QRect& target) const
{
    if (data.isEmpty() || target.isEmpty())
        return false;
    if (format == "wmf")
        return WmfPlayer::play(data, painter, target);
    QImage image;
    if (format == "dib")
        image = imageFromDib(data);
    else if (format == "png" || format == "jpeg" || format == "bmp")
        image = QImage::fromData(data);
    if (image.isNull())
        return false;
    painter.drawImage(target, image);
    return true;
}
