#pragma once

// Objects for tests of every folder: compound files built with the library, as a formula
// object's native data is, and the clipboard content the source editor makes of them.

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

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

inline OleClipboardObject equationObject(const QByteArray& native = QByteArray("formula x^2"))
{
    OleClipboardObject object;
    object.storage = equationStorage(native);
    object.className = QStringLiteral("Equation.3");
    object.extentHimetric = QSize(1270, 529); // 48 x 20 pixels at 96 per inch
    object.presentation = pngPicture(QSize(48, 20), Qt::red);
    return object;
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
