#pragma once

#include <QObject>
#include <QTextObjectInterface>

// Draws the embedded objects of a source document: the object's result picture at its size, or
// a framed box with the class name when the picture cannot be drawn.
class EmbeddedObjectPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};
