/*
 * Applies the state of a metafile's device context to a QPainter. select copies an object into the
 * context, and applyPen and drawText use those copies, so later changes to the object table do not
 * reach them. drawText restores the painter when it is done; what lasts is the current position,
 * when the alignment asks for it.
 */
#include "platform/ole/metafile_dc.h"

#include "platform/ole/metafile_limits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRect>

void MetafileDc::select(const MetafileObject& object)
{
    if (const auto* selectedPen = std::get_if<QPen>(&object))
        pen = *selectedPen;
    else if (const auto* selectedBrush = std::get_if<QBrush>(&object))
        brush = *selectedBrush;
    else if (const auto* selectedFont = std::get_if<MetafileFont>(&object))
        font = *selectedFont;
}

void MetafileDc::applyPen(QPainter& painter, const QRect& target) const
{
    painter.setPen(MetafileLimits::boundedPen(pen, painter.transform(), target));
}

void MetafileDc::drawText(
    QPainter& painter, const QRect& target, QPointF at, const QString& text, const std::vector<int>& dx)
{
    const bool updateCp = textAlign & 1;
    if (updateCp)
        at = position;
    if (!MetafileLimits::textDrawable(painter.transform(), font.font.pixelSize(), target))
        return;
    // Without exactly one advance per character, dx is ignored and the font's own widths count.
    const bool placed = dx.size() == std::size_t(text.size());
    painter.save();
    painter.setFont(font.font);
    painter.setPen(textColor);
    const QFontMetricsF metrics(font.font, painter.device());
    qreal width = 0;
    if (placed)
        for (const int d : dx)
            width += d;
    else
        width = metrics.horizontalAdvance(text);
    // Moving before turning makes the text rotate about its reference point; Qt turns clockwise,
    // hence the minus: 900 becomes -90 degrees.
    painter.translate(at);
    if (font.escapement != 0)
        painter.rotate(-qreal(font.escapement) / 10);
    const quint32 horizontal = textAlign & 6;
    const qreal x = horizontal == 6 ? -width / 2 : (horizontal == 2 ? -width : 0);
    // y is the baseline: top alignment puts it one ascent below the reference point, bottom
    // alignment one descent above.
    const quint32 vertical = textAlign & 24;
    const qreal y = vertical == 0 ? metrics.ascent() : (vertical == 8 ? -metrics.descent() : 0);
    if (placed) {
        qreal cx = x;
        for (qsizetype i = 0; i < text.size(); ++i) {
            painter.drawText(QPointF(cx, y), QString(text[i]));
            cx += dx[std::size_t(i)];
        }
    } else {
        painter.drawText(QPointF(x, y), text);
    }
    painter.restore();
    if (updateCp)
        position = at + QPointF(width, 0);
}
