#pragma once

#include <QPen>

class QRect;
class QTransform;

// What the metafile players draw at all: damaged files ask for text and lines far larger than
// the picture, which the font engine does not survive and the rasterizer takes seconds over.
class MetafileLimits {
public:
    // Whether text of that pixel size, under the painter's transform, is worth drawing into the
    // target: not invisibly small, not beyond a few times the target's size.
    static bool textDrawable(const QTransform& transform, int pixelSize, const QRect& target);
    // The pen, its width cut so that under the transform it is no wider than the target.
    static QPen boundedPen(const QPen& pen, const QTransform& transform, const QRect& target);
};
