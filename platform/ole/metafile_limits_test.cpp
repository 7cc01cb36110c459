/*
 * Checks both limits against a 50 by 25 target, with transforms from zero to infinite scale.
 */
#include "platform/ole/metafile_limits.h"

#include <QRect>
#include <QTransform>

#include <gtest/gtest.h>

#include <limits>

TEST(MetafileLimitsTest, TextOnlyAtSizesThatFitThePicture)
{
    const QRect target(0, 0, 50, 25);
    // The limit for this target is 264 pixels and the least size 0.5. 200 units at 0.1 give 20
    // pixels and pass; 1 << 20 is far over, and an infinite scale gives a box that is not finite.
    const struct {
        QTransform transform;
        int pixelSize;
        bool drawable;
    } cases[] = {
        {QTransform(), 12, true},
        {QTransform::fromScale(0.1, 0.1), 200, true},   // formula units into a small picture
        {QTransform::fromScale(0.001, 0.001), 200, false}, // a fifth of a pixel
        {QTransform(), 1 << 20, false},
        {QTransform::fromScale(1e6, 1e6), 12, false},
        {QTransform::fromScale(std::numeric_limits<qreal>::infinity(), 1), 12, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetafileLimits::textDrawable(c.transform, c.pixelSize, target), c.drawable) << c.pixelSize;
}

TEST(MetafileLimitsTest, PensAreNoWiderThanThePicture)
{
    const QRect target(0, 0, 50, 25);
    EXPECT_EQ(MetafileLimits::boundedPen(QPen(Qt::black, 3), QTransform(), target).widthF(), 3);
    EXPECT_EQ(MetafileLimits::boundedPen(QPen(Qt::black, 4194304), QTransform(), target).widthF(), 50);
    EXPECT_EQ(MetafileLimits::boundedPen(QPen(Qt::black, 4194304), QTransform::fromScale(10, 10), target).widthF(), 5);
    // A zero scale leaves nothing to divide the target's width by, so the pen is dropped rather
    // than cut.
    EXPECT_EQ(MetafileLimits::boundedPen(QPen(Qt::black, 5), QTransform::fromScale(0, 0), target).style(), Qt::NoPen);
    QPen cosmetic(Qt::black, 0);
    cosmetic.setCosmetic(true);
    EXPECT_TRUE(MetafileLimits::boundedPen(cosmetic, QTransform::fromScale(1e9, 1e9), target).isCosmetic());
}
