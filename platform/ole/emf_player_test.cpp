/*
 * Plays enhanced metafiles assembled in memory and checks the outcome as an image or as the
 * player's return value. EmfBuilder writes the header and records, formulaEmf() uses it for a
 * yellow rectangle with a short text, and render() plays the bytes into an image of a given size.
 * The tests then look at pixels of the intact picture, play cut and overwritten copies of it, and
 * finally feed in numbers at the ends of the 32-bit range.
 */
#include "platform/ole/emf_player.h"

#include "platform/ole/ole_picture.h"
#include "platform/ole/ole_test_objects.h"

#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// An enhanced metafile built record by record.
class EmfBuilder {
public:
    // The bounds are inclusive, which suits QRect: a rectangle 100 wide from 0 has right() 99. The
    // signature 0x464D4520 is stored as the bytes of " EMF". Header fields not written here, such
    // as the file size and record count, stay zero.
    explicit EmfBuilder(QRect bounds)
    {
        QByteArray header(88, '\0');
        put(header, 0, 1);
        put(header, 4, 88);
        put(header, 8, quint32(bounds.left()));
        put(header, 12, quint32(bounds.top()));
        put(header, 16, quint32(bounds.right()));
        put(header, 20, quint32(bounds.bottom()));
        put(header, 40, 0x464D4520);
        put(header, 44, 0x10000);
        m_bytes = header;
    }
    // The first eight bytes are held free for type and size, which are filled in last because the
    // size includes the tail and its padding.
    EmfBuilder& record(quint32 type, std::initializer_list<quint32> words, const QByteArray& tail = {})
    {
        QByteArray r(8, '\0');
        for (const quint32 w : words) {
            char b[4];
            qToLittleEndian<quint32>(w, b);
            r.append(b, 4);
        }
        r += tail;
        // Records are a multiple of four bytes long: the text record has 8 + 17 * 4 = 76 bytes
        // before its tail, 82 with "x=2", and is padded to 84.
        while (r.size() % 4)
            r.append('\0');
        put(r, 0, type);
        put(r, 4, quint32(r.size()));
        m_bytes += r;
        return *this;
    }
    // Appends the end-of-file record, whose last word repeats its size of 20. Call it once, as the
    // last step, since a second call would append another.
    QByteArray bytes()
    {
        record(14, {0, 16, 20});
        return m_bytes;
    }

private:
    static void put(QByteArray& out, int at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); }
    QByteArray m_bytes;
};

QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

QByteArray formulaEmf()
{
    QByteArray logFont(92, '\0');
    qToLittleEndian<qint32>(-30, logFont.data());     // height
    qToLittleEndian<qint32>(400, logFont.data() + 16); // weight
    // The name is 15 characters, so 30 bytes replace 30 and the block keeps its 92 bytes. The
    // zeros that follow end the name.
    logFont.replace(28, 30, utf16(QStringLiteral("Times New Roman")));
    const QByteArray text = utf16(QStringLiteral("x=2"));
    // Objects go into numbered slots and must be created before record 37 selects them; an index
    // with the high bit set names a stock object instead. The brush colour has red in its low
    // byte, so 0x0000FFFF is full red and green.
    return EmfBuilder(QRect(0, 0, 100, 50))
        .record(39, {1, 0, 0x0000FFFF, 0})          // CreateBrushIndirect: yellow
        .record(37, {1})
        .record(37, {0x80000008})                    // NULL_PEN
        .record(43, {0, 0, 100, 50})                 // Rectangle
        .record(82, {2}, logFont)                    // ExtCreateFontIndirectW
        .record(37, {2})
        .record(22, {24})                            // SetTextAlign: baseline
        // ExtTextOutW: bounds, mode, scales, reference (10, 40), 3 characters at offset 76.
        .record(84, {0, 0, 0, 0, 1, 0, 0, 10, 40, 3, 76, 0, 0, 0, 0, 0, 0}, text)
        .bytes();
}

QImage render(const QByteArray& emf, QSize size, bool* played = nullptr)
{
    return oletest::renderedMetafile(&EmfPlayer::play, emf, size, played);
}

} // namespace

TEST(EmfPlayerTest, BoundsAreMappedIntoTheTargetAndTextIsDrawn)
{
    bool played = false;
    const QImage image = render(formulaEmf(), QSize(50, 25), &played);
    ASSERT_TRUE(played);
    // The bounds of 100 x 50 shrink to half size. These two pixels lie just inside opposite
    // corners, so both are yellow only if the rectangle fills the target.
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(image.pixel(48, 23)), QColor(Qt::yellow));
    EXPECT_GT(oletest::darkPixels(image), 3);

    OlePicture picture{"emf", formulaEmf(), QSize(50, 25)};
    QImage viaPicture(50, 25, QImage::Format_RGB32);
    // Declared after the image so that it is destroyed first; a painter must not outlive the
    // device it paints on.
    QPainter painter(&viaPicture);
    EXPECT_TRUE(picture.draw(painter, QRect(0, 0, 50, 25)));
}

TEST(EmfPlayerTest, DamagedMetafilesNeverCrash)
{
    // Starts as true so that the false below must come from the player.
    bool played = true;
    render(QByteArray("no metafile"), QSize(10, 10), &played);
    EXPECT_FALSE(played);
    const QByteArray good = formulaEmf();
    for (qsizetype cut = 0; cut < good.size(); cut += 4)
        render(good.left(cut), QSize(20, 10));
    // Starts behind the 88-byte header so that the damage hits the records. In the top byte of a
    // word, 0xFF makes a signed number negative and 0x7F makes it huge: 100 becomes 0x7F000064.
    for (qsizetype at = 88; at < good.size(); ++at) {
        QByteArray damaged = good;
        damaged[at] = char(0xFF);
        render(damaged, QSize(20, 10));
        damaged[at] = char(0x7F);
        render(damaged, QSize(20, 10));
    }
    SUCCEED();
}

TEST(EmfPlayerTest, ExtremeCoordinatesAndGiantTextArePlayedSafely)
{
    QByteArray logFont(92, '\0');
    qToLittleEndian<qint32>(-(1 << 20), logFont.data()); // a font a million units high
    // Written as a subtraction because 2147483648 does not fit in an int.
    qToLittleEndian<qint32>(-2147483647 - 1, logFont.data() + 8); // escapement
    logFont.replace(28, 30, utf16(QStringLiteral("Times New Roman")));
    const QByteArray text = utf16(QStringLiteral("x=2"));
    const quint32 kMin = 0x80000000u;
    // One logical unit becomes 2147483647 device units, so even the text's x of 10 maps far beyond
    // 32 bits.
    const QByteArray emf = EmfBuilder(QRect(0, 0, 100, 50))
                               .record(9, {1, 1})                   // window extent 1 x 1
                               .record(11, {0x7FFFFFFF, 0x7FFFFFFF}) // viewport extent: the largest
                               .record(82, {2}, logFont)
                               .record(37, {2})
                               .record(84, {0, 0, 0, 0, 1, 0, 0, 10, 40, 3, 76, 0, 0, 0, 0, 0, 0}, text)
                               .record(81, {0, 0, 0, 0, kMin, kMin, kMin, kMin, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0, 0, 0,
                                               0, 0x7FFFFFFF, 0x7FFFFFFF})
                               .bytes();
    bool played = false;
    render(emf, QSize(40, 20), &played);
    EXPECT_TRUE(played);

    // Bounds at the ends of the 32-bit range.
    QByteArray wide = formulaEmf();
    // With left at -2147483648 and right still 99, the width is 2147483748, more than an int can
    // hold.
    qToLittleEndian<quint32>(kMin, wide.data() + 8);
    qToLittleEndian<quint32>(kMin, wide.data() + 12);
    render(wide, QSize(40, 20), &played);
    EXPECT_TRUE(played);
}
