/*
 * Decides from the painter's transform and the target whether text is drawn and how wide a pen may
 * be.
 */
#include "platform/ole/metafile_limits.h"

#include <QRect>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

qreal deviceScale(const QTransform& transform)
{
    return std::sqrt(std::abs(transform.determinant()));
}

// A 50 by 25 target allows text up to 4 * 50 + 64 = 264 device pixels.
qreal targetLimit(const QRect& target)
{
    return 4.0 * std::max(target.width(), target.height()) + 64;
}

} // namespace

bool MetafileLimits::textDrawable(const QTransform& transform, int pixelSize, const QRect& target)
{
    const QRectF box = transform.mapRect(QRectF(0, 0, pixelSize, pixelSize));
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()))
        return false;
    const qreal size = std::max(box.width(), box.height());
    return size >= 0.5 && size <= targetLimit(target);
}

QPen MetafileLimits::boundedPen(const QPen& pen, const QTransform& transform, const QRect& target)
{
    // A cosmetic pen's width is not scaled by the transform, so it needs no cut.
    if (pen.isCosmetic() || pen.style() == Qt::NoPen)
        return pen;
    const qreal scale = deviceScale(transform);
    if (!std::isfinite(scale) || scale <= 0)
        return QPen(Qt::NoPen);
    // The limit is in the pen's own units: a 50 pixel target at scale 10 allows 5.
    const qreal limit = std::max<qreal>(target.width(), target.height()) / scale;
    if (pen.widthF() <= limit)
        return pen;
    QPen bounded = pen;
    bounded.setWidthF(limit);
    return bounded;
}
