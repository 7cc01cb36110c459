/*
 * Gives the text layout the size of an embedded object and paints it; both methods read the object
 * from the character format, so nothing is kept between calls.
 */
#include "platform/richedit/embedded_object_painter.h"

#include "platform/rtf/embedded_object.h"

#include <QImage>
#include <QPainter>

namespace {

// 1440 twips to the inch at 96 pixels to the inch.
constexpr int kTwipsPerPixel = 15;

EmbeddedObject objectOf(const QTextFormat& format)
{
    // A format without this property yields a default-constructed object.
    return format.property(kEmbeddedObjectProperty).value<EmbeddedObject>();
}

} // namespace

QSizeF EmbeddedObjectPainter::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const EmbeddedObject object = objectOf(format);
    // The picture's own size wins; otherwise 1500 twips become 100 pixels.
    if (!object.pictureSize.isEmpty())
        return QSizeF(object.pictureSize);
    if (!object.sizeTwips.isEmpty())
        return QSizeF(object.sizeTwips.width() / kTwipsPerPixel, object.sizeTwips.height() / kTwipsPerPixel);
    return QSizeF(32, 32);
}

void EmbeddedObjectPainter::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                       const QTextFormat& format)
{
    const EmbeddedObject object = objectOf(format);
    QImage image;
    // Metafiles are not tried; like undecodable data they leave the image null and get the box.
    if (!object.pictureData.isEmpty() && object.pictureFormat != "wmf" && object.pictureFormat != "emf")
        image.loadFromData(object.pictureData);
    if (!image.isNull()) {
        painter->drawImage(rect, image);
        return;
    }
    painter->save();
    painter->setPen(Qt::gray);
    // The pen draws on the right and bottom edges, so one pixel less keeps the frame inside the
    // rectangle.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, object.className);
    painter->restore();
}
