/*
 * Paints the toolbar icons in code: toolBarImages runs a list of motif functions through render,
 * once at 16 and once at 32 pixels, and puts both pixmaps into one icon. The motifs draw in a
 * fixed 16 x 16 square and know nothing of the real size, because render scales the painter first.
 * They share small helpers for paths, pages and folders, and paint from back to front, so the
 * order of calls within a motif decides what stays visible.
 */
#include "app/tool_bar_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <initializer_list>

namespace {

const QColor kOutline(64, 64, 64);
const QColor kPaper(255, 255, 255);
const QColor kBlue(0, 64, 200);
const QColor kFolder(240, 200, 40);
const QColor kFolderLight(255, 230, 110);
const QColor kFolderEdge(150, 110, 0);

// A path through the points; closed unless told otherwise. Coordinates in a 16 x 16 square.
QPainterPath pathThrough(std::initializer_list<QPointF> points, bool closed = true)
{
    QPainterPath path;
    for (const QPointF& point : points) {
        // The first point must be a moveTo; a lineTo on an empty path would start the line at (0,
        // 0).
        if (path.elementCount() == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

void draw(QPainter& p, const QPainterPath& path, const QPen& pen, const QBrush& brush)
{
    // Pen and brush stay set on the painter afterwards, and exclamation relies on this for its
    // dot.
    p.setPen(pen);
    p.setBrush(brush);
    p.drawPath(path);
}

// A page with its top right corner folded down.
void page(QPainter& p)
{
    const QPen outline(kOutline, 1);
    draw(p, pathThrough({{2.5, 0.5}, {10.5, 0.5}, {13.5, 3.5}, {13.5, 15.5}, {2.5, 15.5}}), outline, kPaper);
    // Left open, the fold is still filled as a triangle, but its diagonal is not stroked again
    // over the page outline.
    draw(p, pathThrough({{10.5, 0.5}, {10.5, 3.5}, {13.5, 3.5}}, false), outline, QColor(210, 210, 210));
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
    draw(p, pathThrough({{6.0, 1.0}, {10.0, 1.0}, {9.0, 10.5}, {7.0, 10.5}}), QPen(QColor(120, 0, 0), 0.8),
        QColor(220, 20, 20));
    p.drawEllipse(QPointF(8.0, 13.5), 1.8, 1.8);
}

// A yellow folder: its back with the tab, and in front of it the flap through the points.
void folder(QPainter& p, std::initializer_list<QPointF> flap)
{
    const QPen edge(kFolderEdge, 1);
    draw(p, pathThrough({{0.5, 3.5}, {5.5, 3.5}, {6.5, 4.5}, {13.5, 4.5}, {13.5, 13.5}, {0.5, 13.5}}), edge, kFolder);
    draw(p, pathThrough(flap), edge, kFolderLight);
}

void openFolder(QPainter& p)
{
    // The front flap tilted open towards the viewer.
    folder(p, {{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {0.5, 13.5}});
}

void floppyDisk(QPainter& p)
{
    const QColor body(40, 60, 140);
    draw(p, pathThrough({{1.5, 1.5}, {13.5, 1.5}, {14.5, 2.5}, {14.5, 14.5}, {1.5, 14.5}}), QPen(QColor(20, 20, 60), 1),
        body);
    // The metal shutter at the top and the paper label below.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 205));
    p.drawRect(QRectF(4.0, 2.0, 8.0, 4.5));
    // The body colour over the shutter makes this rectangle look like a hole.
    p.setBrush(body);
    p.drawRect(QRectF(9.0, 2.8, 1.8, 3.0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 8.5, 9.0, 5.5));
    p.setPen(QPen(QColor(150, 150, 150), 0.8));
    p.drawLine(QPointF(4.5, 10.5), QPointF(11.5, 10.5));
    p.drawLine(QPointF(4.5, 12.5), QPointF(11.5, 12.5));
}

void folderWithArrow(QPainter& p)
{
    folder(p, {{0.5, 6.5}, {13.5, 6.5}, {13.5, 13.5}, {0.5, 13.5}});
    draw(p,
        pathThrough({{4.0, 8.5}, {10.0, 8.5}, {10.0, 6.0}, {15.5, 10.0}, {10.0, 14.0}, {10.0, 11.5}, {4.0, 11.5}}),
        QPen(QColor(0, 30, 110), 0.8), kBlue);
}

void helpDocument(QPainter& p)
{
    page(p);
    QPainterPath mark;
    mark.moveTo(5.5, 6.0);
    mark.cubicTo(5.5, 3.0, 10.5, 3.0, 10.5, 6.0);
    mark.cubicTo(10.5, 8.0, 8.0, 8.0, 8.0, 10.5);
    draw(p, mark, QPen(kBlue, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin), Qt::NoBrush);
    // Without this the 1.8 wide pen would add 0.9 to the dot's radius of 1.1.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(8.0, 13.2), 1.1, 1.1);
}

QPixmap render(const std::function<void(QPainter&)>& motif, int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at size 32 the factor is 2 and a 1 wide outline covers two pixels.
    painter.scale(size / 16.0, size / 16.0);
    motif(painter);
    return pixmap;
}

} // namespace

QList<QIcon> toolBarImages()
{
    // The position here is the image index callers use, so the order must match the list in the
    // header.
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
