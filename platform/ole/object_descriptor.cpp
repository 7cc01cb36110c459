/*
 * Turns an ObjectDescriptor into its little-endian clipboard block and back. Encoding fills a
 * zeroed fixed part, appends the strings behind it and records where each one starts; decoding
 * reads the same positions and follows those offsets. The positions are written out in both
 * directions, so a change in one needs the same change in the other.
 */
#include "platform/ole/object_descriptor.h"

#include <QtEndian>

namespace {

void putU32(QByteArray& out, int offset, std::uint32_t value)
{
    qToLittleEndian<quint32>(value, out.data() + offset);
}

std::uint32_t getU32(const QByteArray& in, int offset)
{
    return qFromLittleEndian<quint32>(in.constData() + offset);
}

std::int32_t getI32(const QByteArray& in, int offset)
{
    return qFromLittleEndian<qint32>(in.constData() + offset);
}

void appendString(QByteArray& out, const QString& text)
{
    for (const QChar c : text) {
        char bytes[2];
        qToLittleEndian<quint16>(c.unicode(), bytes);
        out.append(bytes, 2);
    }
    out.append(2, '\0');
}

// The zero-ended UTF-16LE string at offset, or empty when it does not lie wholly in the block.
QString readString(const QByteArray& in, std::uint32_t offset)
{
    if (offset == 0 || offset < ObjectDescriptor::kFixedSize || offset >= std::uint32_t(in.size()))
        return {};
    QString text;
    // A step needs two whole bytes, so an odd byte left at the end is not read.
    for (qsizetype pos = offset; pos + 1 < in.size(); pos += 2) {
        const char16_t c = qFromLittleEndian<quint16>(in.constData() + pos);
        if (c == 0)
            return text;
        text.append(QChar(c));
    }
    return {};
}

} // namespace

QByteArray ObjectDescriptor::encode() const
{
    QByteArray out(kFixedSize, '\0');
    // Exactly 16 bytes must go in: replacing 16 bytes by fewer or more would shift the fields
    // behind them.
    const QByteArray id = clsid.left(16).leftJustified(16, '\0');
    out.replace(4, 16, id);
    putU32(out, kDrawAspectOffset, drawAspect);
    putU32(out, 24, std::uint32_t(extentHimetric.width()));
    putU32(out, 28, std::uint32_t(extentHimetric.height()));
    putU32(out, 32, std::uint32_t(dragPoint.x()));
    putU32(out, 36, std::uint32_t(dragPoint.y()));
    putU32(out, 40, status);
    if (!fullUserTypeName.isEmpty()) {
        // The current size is where the string will start: "Equation.3" begins at 52 and takes 22
        // bytes with its zero end, so a source name after it begins at 74.
        putU32(out, 44, std::uint32_t(out.size()));
        appendString(out, fullUserTypeName);
    }
    if (!sourceOfCopy.isEmpty()) {
        putU32(out, 48, std::uint32_t(out.size()));
        appendString(out, sourceOfCopy);
    }
    // Written last, because the size counts the appended strings too.
    putU32(out, 0, std::uint32_t(out.size()));
    return out;
}

std::optional<ObjectDescriptor> ObjectDescriptor::decode(const QByteArray& bytes)
{
    if (bytes.size() < kFixedSize)
        return std::nullopt;
    ObjectDescriptor d;
    d.clsid = bytes.mid(4, 16);
    d.drawAspect = getU32(bytes, kDrawAspectOffset);
    d.extentHimetric = QSize(getI32(bytes, 24), getI32(bytes, 28));
    d.dragPoint = QPoint(getI32(bytes, 32), getI32(bytes, 36));
    d.status = getU32(bytes, 40);
    d.fullUserTypeName = readString(bytes, getU32(bytes, 44));
    d.sourceOfCopy = readString(bytes, getU32(bytes, 48));
    return d;
}
