#pragma once

// Objects for tests of every folder: compound files built with the library, as a formula
// object's native data is, the clipboard content the source editor makes of them, and the RTF
// of object groups as a word processor writes them.

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_clipboard.h"
#include "platform/rtf/ole1_stream.h"

#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QStringList>
#include <QtEndian>

#include <initializer_list>

namespace oletest {

// The class id of "Equation.3".
inline QByteArray equationClassId()
{
    return QByteArray::fromHex("02CE020000000000C000000000000046");
}

// A formula object's storage; the native bytes make different objects.
inline QByteArray equationStorage(const QByteArray& native = QByteArray("formula x^2"))
{
    return CompoundFile::build({{QStringLiteral("\001CompObj"),
                                   CompoundFile::compObjStream(QStringLiteral("Microsoft Formel-Editor 3.0"),
                                       QStringLiteral("DS Equation"), QStringLiteral("Equation.3"))},
                                  {QStringLiteral("Equation Native"), native}},
        equationClassId());
}

inline OlePicture pngPicture(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return OlePicture{"png", buffer.data(), size};
}

// A Windows metafile built record by record: append records, then take bytes().
class WmfBuilder {
public:
    WmfBuilder& record(quint16 function, std::initializer_list<qint16> params, const QByteArray& tail = {})
    {
        QByteArray r(6, '\0');
        for (const qint16 v : params)
            appendWord(r, quint16(v));
        QByteArray padded = tail;
        if (padded.size() % 2)
            padded.append('\0');
        r += padded;
        qToLittleEndian<quint32>(quint32(r.size() / 2), r.data());
        qToLittleEndian<quint16>(function, r.data() + 4);
        if (r.size() / 2 > m_maxRecord)
            m_maxRecord = quint32(r.size() / 2);
        m_records += r;
        return *this;
    }
    WmfBuilder& objects(quint16 count)
    {
        m_objects = count;
        return *this;
    }
    QByteArray bytes() const
    {
        QByteArray header(18, '\0');
        qToLittleEndian<quint16>(1, header.data());
        qToLittleEndian<quint16>(9, header.data() + 2);
        qToLittleEndian<quint16>(0x0300, header.data() + 4);
        QByteArray all = header + m_records + QByteArray::fromHex("030000000000");
        qToLittleEndian<quint32>(quint32(all.size() / 2), all.data() + 6);
        qToLittleEndian<quint16>(m_objects, all.data() + 10);
        qToLittleEndian<quint32>(m_maxRecord, all.data() + 12);
        return all;
    }

private:
    static void appendWord(QByteArray& out, quint16 v)
    {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        out.append(b, 2);
    }
    QByteArray m_records;
    quint16 m_objects = 0;
    quint32 m_maxRecord = 3;
};

// A metafile of a formula's size: a filled rectangle over the whole picture and a text on it,
// in logical units of 1/1440 inch as formula pictures use.
inline QByteArray formulaMetafile(QColor fill = Qt::yellow)
{
    const auto low = [](QRgb v) { return qint16(v & 0xFFFF); };
    const auto high = [](QRgb v) { return qint16((v >> 16) & 0xFFFF); };
    const QRgb ref = quint32(fill.red()) | (quint32(fill.green()) << 8) | (quint32(fill.blue()) << 16);
    QByteArray face("Times New Roman");
    face.append(QByteArray(32 - face.size(), '\0'));
    return WmfBuilder()
        .objects(3)
        .record(0x020B, {0, 0})            // SetWindowOrg
        .record(0x020C, {300, 720})        // SetWindowExt: y, x
        .record(0x02FC, {0, low(ref), high(ref), 0}) // CreateBrushIndirect solid
        .record(0x012D, {0})
        .record(0x02FA, {5, 0, 0, 0, 0})   // CreatePenIndirect: null pen
        .record(0x012D, {1})
        .record(0x041B, {300, 720, 0, 0})  // Rectangle: bottom, right, top, left
        .record(0x02FB, {-200, 0, 0, 0, 400, 0, 0, 0, 0}, face) // CreateFontIndirect
        .record(0x012D, {2})
        .record(0x012E, {24})              // SetTextAlign: baseline
        .record(0x0A32, {250, 40, 3, 0}, QByteArray("x=2")) // ExtTextOut: y, x, count, options
        .bytes();
}

// A picture group ("{\pict ...}") for an object's \result: the formula metafile at 720 x 300
// twips, as Word shows a formula.
inline QByteArray formulaPictRtf(QColor fill = Qt::yellow)
{
    return "{\\pict\\wmetafile8\\picw1270\\pich529\\picwgoal720\\pichgoal300 " + formulaMetafile(fill).toHex() + "}";
}

// A picture group of a PNG picture at its pixel size.
inline QByteArray pngPictRtf(const OlePicture& png)
{
    return "{\\pict\\pngblip\\picw" + QByteArray::number(png.sizePixels.width()) + "\\pich"
        + QByteArray::number(png.sizePixels.height()) + " " + png.data.toHex() + "}";
}

// An embedded object group of the class: the bytes as its \objdata, shown by the picture group.
inline QByteArray objectGroupRtf(const QByteArray& className, const QByteArray& objdata, const QByteArray& pictRtf)
{
    return "{\\object\\objemb{\\*\\objclass " + className + "}\\objw720\\objh300{\\*\\objdata " + objdata.toHex()
        + "}{\\result" + pictRtf + "}}";
}

// An embedded OLE1 object as Word writes it: the OLE1 stream of the class around the native
// data (for a formula a compound file), shown by the picture group.
inline QByteArray objectRtf(const QByteArray& native, const QByteArray& className = "Equation.3",
    const QByteArray& pictRtf = formulaPictRtf())
{
    Ole1Stream stream;
    stream.className = className;
    stream.nativeData = native;
    return objectGroupRtf(className, stream.serialize(), pictRtf);
}

// What a metafile player (play as EmfPlayer::play) draws of the bytes over the whole of a white
// picture of the size; played, when given, tells whether the player took the bytes.
template <typename Play>
QImage renderedMetafile(Play play, const QByteArray& bytes, QSize size, bool* played = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const bool ok = play(bytes, painter, QRect(QPoint(0, 0), size));
    painter.end();
    if (played)
        *played = ok;
    return image;
}

// How many pixels of the image are dark, as drawn text makes them.
inline int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++dark;
    return dark;
}

inline OleClipboardObject equationObject(const QByteArray& native = QByteArray("formula x^2"))
{
    OleClipboardObject object;
    object.storage = equationStorage(native);
    object.className = QStringLiteral("Equation.3");
    object.extentHimetric = QSize(1270, 529); // 48 x 20 pixels at 96 per inch
    object.presentation = pngPicture(QSize(48, 20), Qt::red);
    return object;
}

// The native data an object's storage keeps: an OLE1 object's "\1Ole10Native" behind its
// length, else the whole storage.
inline QByteArray nativeDataOf(const QByteArray& storage)
{
    const auto native = CompoundFile::rootStream(storage, QStringLiteral("\001Ole10Native"));
    return native && native->size() >= 4 ? native->mid(4) : storage;
}

// The streams of a storage as "name sha256" lines, in directory order, without presentation
// streams: what must stay byte for byte when a container adds its presentation.
inline QStringList streamsBesidesPresentation(const QByteArray& storage)
{
    QStringList lines;
    for (const CompoundFile::Stream& stream : CompoundFile::streams(storage).value_or(std::vector<CompoundFile::Stream>{})) {
        if (stream.path.startsWith(QStringLiteral("\002OlePres")))
            continue;
        lines.append(stream.path + u' '
            + QString::fromLatin1(QCryptographicHash::hash(stream.data, QCryptographicHash::Sha256).toHex()));
    }
    return lines;
}

// Replaces the clipboard's content by the object (and optional plain text beside it).
inline void putOnClipboard(const OleClipboardObject& object, const QString& text = {})
{
    auto* data = new QMimeData;
    if (!text.isEmpty())
        data->setText(text);
    OleClipboard::setObject(*data, object);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace oletest
