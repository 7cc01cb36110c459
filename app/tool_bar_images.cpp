#include "app/tool_bar_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

const QColor kOutline(64, 64, 64);
const QColor kPaper(255, 255, 255);
const QColor kBlue(0, 64, 200);
const QColor kFolder(240, 200, 40);
const QColor kFolderLight(255, 230, 110);
const QColor kFolderEdge(150, 110, 0);

// A page with its top right corner folded down; coordinates in a 16 x 16 square.
void page(QPainter& p)
{
    QPainterPath sheet;
    sheet.moveTo(2.5, 0.5);
    sheet.lineTo(10.5, 0.5);
    sheet.lineTo(13.5, 3.5);
    sheet.lineTo(13.5, 15.5);
    sheet.lineTo(2.5, 15.5);
    sheet.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(10.5, 0.5);
    fold.lineTo(10.5, 3.5);
    fold.lineTo(13.5, 3.5);
    p.setBrush(QColor(210, 210, 210));
    p.drawPath(fold);
}

void wordDocument(QPainter& p)
{
    page(p);
    p.setPen(QPen(kBlue, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF w[] = {{3.6, 5.0}, {5.6, 13.0}, {8.0, 7.5}, {10.4, 13.0}, {12.4, 5.0}};
    p.drawPolyline(w, 5);
}

void exclamation(QPainter& p)
{
    p.setPen(QPen(QColor(120, 0, 0), 0.8));
    p.setBrush(QColor(220, 20, 20));
    QPainterPath bar;
    bar.moveTo(6.0, 1.0);
    bar.lineTo(10.0, 1.0);
    bar.lineTo(9.0, 10.5);
    bar.lineTo(7.0, 10.5);
    bar.closeSubpath();
    p.drawPath(bar);
    p.drawEllipse(QPointF(8.0, 13.5), 1.8, 1.8);
}

void folderBack(QPainter& p)
{
    QPainterPath back;
    back.moveTo(0.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(6.5, 4.5);
    back.lineTo(13.5, 4.5);
    back.lineTo(13.5, 13.5);
    back.lineTo(0.5, 13.5);
    back.closeSubpath();
    p.setPen(QPen(kFolderEdge, 1));
    p.setBrush(kFolder);
    p.drawPath(back);
}

void openFolder(QPainter& p)
{
    folderBack(p);
    // The front flap tilted open towards the viewer.
    QPainterPath front;
    front.moveTo(3.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(13.5, 13.5);
    front.lineTo(0.5, 13.5);
    front.closeSubpath();
    p.setBrush(kFolderLight);
    p.drawPath(front);
}

void floppyDisk(QPainter& p)
{
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(13.5, 1.5);
    body.lineTo(14.5, 2.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    p.setPen(QPen(QColor(20, 20, 60), 1));
    p.setBrush(QColor(40, 60, 140));
    p.drawPath(body);
    // The metal shutter at the top and the paper label below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(4.0, 2.0, 8.0, 4.5));
    p.setBrush(QColor(40, 60, 140));
    p.drawRect(QRectF(9.0, 2.8, 1.8, 3.0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 8.5, 9.0, 5.5));
    p.setPen(QPen(QColor(150, 150, 150), 0.8));
    p.drawLine(QPointF(4.5, 10.5), QPointF(11.5, 10.5));
    p.drawLine(QPointF(4.5, 12.5), QPointF(11.5, 12.5));
}

void folderWithArrow(QPainter& p)
{
    folderBack(p);
    QPainterPath front;
    front.moveTo(0.5, 6.5);
    front.lineTo(13.5, 6.5);
    front.lineTo(13.5, 13.5);
    front.lineTo(0.5, 13.5);
    front.closeSubpath();
    p.setBrush(kFolderLight);
    p.drawPath(front);
    QPainterPath arrow;
    arrow.moveTo(4.0, 8.5);
    arrow.lineTo(10.0, 8.5);
    arrow.lineTo(10.0, 6.0);
    arrow.lineTo(15.5, 10.0);
    arrow.lineTo(10.0, 14.0);
    arrow.lineTo(10.0, 11.5);
    arrow.lineTo(4.0, 11.5);
    arrow.closeSubpath();
    p.setPen(QPen(QColor(0, 30, 110), 0.8));
    p.setBrush(kBlue);
    p.drawPath(arrow);
}

void helpDocument(QPainter& p)
{
    page(p);
    QPainterPath mark;
    mark.moveTo(5.5, 6.0);
    mark.cubicTo(5.5, 3.0, 10.5, 3.0, 10.5, 6.0);
    mark.cubicTo(10.5, 8.0, 8.0, 8.0, 8.0, 10.5);
    p.setPen(QPen(kBlue, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(8.0, 13.2), 1.1, 1.1);
}

QPixmap render(const std::function<void(QPainter&)>& motif, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 16.0, size / 16.0);
    motif(painter);
    return pixmap;
}

} // namespace

QList<QIcon> toolBarImages()
{
    const std::function<void(QPainter&)> motifs[kToolBarImageCount] = {
        wordDocument, exclamation, openFolder, floppyDisk, folderWithArrow, helpDocument};
    QList<QIcon> images;
    for (const auto& motif : motifs) {
        QIcon icon;
        icon.addPixmap(render(motif, 16));
        icon.addPixmap(render(motif, 32));
        images.append(icon);
    }
    return images;
}
