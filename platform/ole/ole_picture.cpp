/*
 * Packs a picture into one self-describing block, unpacks such a block, and paints a picture by
 * its format tag. Packing and unpacking use the same fixed offsets, so a change to one needs the
 * same change in the other. Painting hands metafiles to their players and takes bitmaps through a
 * QImage.
 */
#include "platform/ole/ole_picture.h"

#include "platform/ole/dib_image.h"
#include "platform/ole/emf_player.h"
#include "platform/ole/wmf_player.h"

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QtEndian>

namespace {

constexpr char kMagic[4] = {'O', 'P', 'I', 'C'};
constexpr int kHeaderSize = 24;
constexpr int kTagSize = 8;

} // namespace

QByteArray OlePicture::encode() const
{
    QByteArray out(kHeaderSize, '\0');
    out.replace(0, 4, QByteArray(kMagic, 4));
    qToLittleEndian<qint32>(sizePixels.width(), out.data() + 4);
    qToLittleEndian<qint32>(sizePixels.height(), out.data() + 8);
    // Cutting and padding keep the tag at exactly eight bytes; another length would shift the size
    // field at offset 20. "png" is stored as three letters and five zeros.
    out.replace(12, kTagSize, format.left(kTagSize).leftJustified(kTagSize, '\0'));
    qToLittleEndian<quint32>(quint32(data.size()), out.data() + 20);
    return out + data;
}

std::optional<OlePicture> OlePicture::decode(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderSize || !bytes.startsWith(QByteArray(kMagic, 4)))
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + 20);
    // Trailing bytes are refused just as missing ones are: a block of 30 bytes must announce 6.
    if (size != quint64(bytes.size() - kHeaderSize))
        return std::nullopt;
    OlePicture picture;
    picture.sizePixels = QSize(qFromLittleEndian<qint32>(bytes.constData() + 4),
        qFromLittleEndian<qint32>(bytes.constData() + 8));
    QByteArray tag = bytes.mid(12, kTagSize);
    // A tag that fills all eight bytes has no zero to end it.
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
    if (format == "emf")
        return EmfPlayer::play(data, painter, target);
    QImage image;
    if (format == "dib")
        image = DibImage::fromDib(data);
    else if (format == "png" || format == "jpeg" || format == "bmp")
        image = QImage::fromData(data);
    if (image.isNull())
        return false;
    painter.drawImage(target, image);
    return true;
}
