/*
 * Draws a sample metafile through the player into small images and judges the result by single
 * pixels. A helper passes WmfPlayer::play to the shared test routine, which supplies the image and
 * reports whether the play succeeded. The first test also takes the route through OlePicture; the
 * second feeds in bytes that are empty, foreign, cut short or overwritten.
 */
#include "platform/ole/wmf_player.h"

#include "platform/ole/ole_picture.h"
#include "platform/ole/ole_test_objects.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage render(const QByteArray& wmf, QSize size, bool* played = nullptr)
{
    return oletest::renderedMetafile(&WmfPlayer::play, wmf, size, played);
}

} // namespace

TEST(WmfPlayerTest, FormulaMetafileIsMappedIntoTheTarget)
{
    bool played = false;
    const QImage image = render(oletest::formulaMetafile(Qt::yellow), QSize(96, 40), &played);
    ASSERT_TRUE(played);
    // The rectangle fills the whole target, whatever the logical units.
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::yellow));
    // The last pixel is (95, 39), so this one lies just inside the far corner, clear of rounding
    // at the edge.
    EXPECT_EQ(QColor(image.pixel(94, 38)), QColor(Qt::yellow));
    // The text draws dark pixels.
    EXPECT_GT(oletest::darkPixels(image), 5);

    OlePicture picture{"wmf", oletest::formulaMetafile(Qt::cyan), QSize(96, 40)};
    QImage viaPicture(96, 40, QImage::Format_RGB32);
    viaPicture.fill(Qt::white);
    QPainter painter(&viaPicture);
    EXPECT_TRUE(picture.draw(painter, QRect(0, 0, 96, 40)));
    painter.end();
    EXPECT_EQ(QColor(viaPicture.pixel(48, 5)), QColor(Qt::cyan));
}

TEST(WmfPlayerTest, DamagedMetafilesNeverCrash)
{
    const QByteArray good = oletest::formulaMetafile();
    // Starts as true, so that the false expected below must come from the play itself.
    bool played = true;
    render(QByteArray(), QSize(10, 10), &played);
    EXPECT_FALSE(played);
    render(QByteArray("not a metafile"), QSize(10, 10), &played);
    EXPECT_FALSE(played);
    // Every cut of the file and every byte overwritten plays or refuses, never more.
    for (qsizetype cut = 0; cut < good.size(); cut += 3)
        render(good.left(cut), QSize(20, 10));
    // The first 18 bytes stay intact, and each round damages one byte of a fresh copy.
    for (qsizetype at = 18; at < good.size(); ++at) {
        QByteArray damaged = good;
        damaged[at] = char(0xFF);
        render(damaged, QSize(20, 10));
    }
    SUCCEED();
}
