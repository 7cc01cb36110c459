/*
 * Turns a bitmap without file header into a QImage by working out where its pixels start, writing
 * a 14-byte file header in front and leaving the decoding to Qt.
 */
#include "platform/ole/dib_image.h"

#include <QtEndian>

QImage DibImage::fromDib(const QByteArray& dib)
{
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.constData());
    const quint16 bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
    const quint32 compression = qFromLittleEndian<quint32>(dib.constData() + 16);
    const quint32 colorsUsed = qFromLittleEndian<quint32>(dib.constData() + 32);
    if (headerSize < 40 || headerSize > quint32(dib.size()) || bitCount > 32)
        return {};
    // With no colour count given, 8 bits mean a full table of 256 entries: 1024 bytes, so pixels
    // start at 14 + 40 + 1024 = 1078. The limit of 32 bits above keeps the shift in range.
    quint64 palette = colorsUsed ? quint64(colorsUsed) * 4 : (bitCount <= 8 ? (quint64(1) << bitCount) * 4 : 0);
    if (compression == 3 && headerSize == 40)
        palette += 12; // bit-field masks follow the header
    const quint64 offset = 14 + quint64(headerSize) + palette;
    if (offset > quint64(dib.size()) + 14)
        return {};
    // QImage reads the file form: put the file header in front.
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(dib.size() + 14), file.data() + 2);
    qToLittleEndian<quint32>(quint32(offset), file.data() + 10);
    return QImage::fromData(file + dib, "BMP");
}
