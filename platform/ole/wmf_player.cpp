/*
 * Draws a Windows metafile by walking its records in file order and turning each supported one
 * into QPainter calls. WmfPlayer::play refuses an empty target and hands the rest to a Player,
 * which checks the headers, sets up the mapping and clip, and then passes record after record to
 * one switch. The records share the drawing state, the object table and the bounds of the current
 * record, so their order matters: objects are created, then selected by index, then used by the
 * drawing records. Handlers check the record's length before reading its parameters.
 */
#include "platform/ole/wmf_player.h"

#include "platform/ole/dib_image.h"
#include "platform/ole/metafile_dc.h"
#include "platform/ole/metafile_text.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>
#include <QTransform>
#include <QtEndian>

#include <vector>

namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr int kPlaceableSize = 22;
constexpr int kHeaderSize = 18;

enum Function : quint16 {
    kEof = 0x0000,
    kSaveDC = 0x001E,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetPolyFillMode = 0x0106,
    kRestoreDC = 0x0127,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kCreateRegion = 0x06FF,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
};

// Keeping the window here makes SaveDC and RestoreDC cover it together with pens, brushes and text
// settings. A restore can thus change the mapping, which is why it has to be followed by
// applyTransform.
struct DcState : MetafileDc {
    QPointF windowOrg;
    QSizeF windowExt;
};

// Holds references to the bytes and the painter, so both must outlive it. It is meant for one
// play, since the drawing state and saved states are not cleared at the start of another.
class Player {
public:
    Player(const QByteArray& wmf, QPainter& painter) : m_data(wmf), m_painter(painter) {}

    // Returns false only for headers it cannot accept, before the painter is touched. Once the
    // records start, the result is true even if a damaged one ends the loop early, and what was
    // drawn until then stays.
    bool play(const QRect& target)
    {
        qsizetype pos = 0;
        QRectF bounds;
        if (m_data.size() >= 4 && u32(0) == kPlaceableKey) {
            if (m_data.size() < kPlaceableSize)
                return false;
            const qint16 left = i16(6), top = i16(8), right = i16(10), bottom = i16(12);
            bounds = QRectF(left, top, right - left, bottom - top);
            pos = kPlaceableSize;
        }
        if (m_data.size() < pos + kHeaderSize)
            return false;
        const quint16 type = u16(pos);
        const quint16 headerWords = u16(pos + 2);
        if ((type != 1 && type != 2) || headerWords != 9)
            return false;
        // The header states how many objects the metafile uses; the table is set up with that
        // count before any record can create or select one.
        m_objects.reset(u16(pos + 10));
        pos += kHeaderSize;

        m_target = target;
        m_state.windowOrg = bounds.topLeft();
        // Without usable placeable bounds, one logical unit is one pixel of the target until a
        // SetWindowExt record says otherwise. Bounds with a zero or negative side count as empty
        // here.
        m_state.windowExt = bounds.isEmpty() ? QSizeF(target.width(), target.height()) : bounds.size();
        m_painter.save();
        // The clip is set before the window mapping, because the target is not in the metafile's
        // logical units. Intersecting keeps a clip the caller has already set.
        m_painter.setClipRect(target, Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setRenderHint(QPainter::TextAntialiasing, true);
        applyTransform();

        while (pos + 6 <= m_data.size()) {
            const quint32 words = u32(pos);
            const quint16 function = u16(pos + 4);
            // The length counts 16-bit words, including the three of the record's own header, so a
            // smaller value could leave the loop standing still. The doubling is done in 64 bits:
            // 0x80000000 words would become 0 bytes in 32 bits and pass the check.
            if (function == kEof || words < 3 || quint64(words) * 2 > quint64(m_data.size() - pos))
                break;
            m_record = pos + 6;
            m_recordEnd = pos + qsizetype(words) * 2;
            record(function);
            // The next position comes from the stated length and not from what the handler read,
            // so skipped records and extra parameters do not upset the walk.
            pos = m_recordEnd;
        }
        m_painter.restore();
        return true;
    }

private:
    // These readers do not check bounds. Callers must first make sure that the bytes exist, inside
    // a record through has().
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_data.constData() + at); }
    qint16 i16(qsizetype at) const { return qFromLittleEndian<qint16>(m_data.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_data.constData() + at); }
    // Parameter words of the current record; false when the record is too short for n of them.
    bool has(qsizetype words) const { return m_record + words * 2 <= m_recordEnd; }
    qint16 p(qsizetype index) const { return i16(m_record + index * 2); }
    quint16 pu(qsizetype index) const { return u16(m_record + index * 2); }

    // Maps the window onto the target: the origin is subtracted first, then the scale applied,
    // then the target's corner added, the reverse of the order of the calls. With a 720 x 300
    // window on a 96 x 40 target, both scales are 0.133, so the point (720, 300) lands on (96,
    // 40). A negative extent mirrors its axis. A zero extent would divide by zero, so the previous
    // mapping stays.
    void applyTransform()
    {
        const QSizeF ext = m_state.windowExt;
        if (ext.width() == 0 || ext.height() == 0)
            return;
        QTransform t;
        t.translate(m_target.x(), m_target.y());
        t.scale(m_target.width() / ext.width(), m_target.height() / ext.height());
        t.translate(-m_state.windowOrg.x(), -m_state.windowOrg.y());
        m_painter.setTransform(t);
    }

    void record(quint16 function)
    {
        switch (function) {
        case kSaveDC:
            m_saved.save(m_state);
            break;
        case kRestoreDC:
            if (has(1) && m_saved.restore(p(0), m_state))
                applyTransform();
            break;
        case kSetWindowOrg:
            // Metafile records store most call arguments last to first, so y comes before x and
            // height before width: the words 300, 720 give an extent 720 wide and 300 high.
            if (has(2)) {
                m_state.windowOrg = QPointF(p(1), p(0));
                applyTransform();
            }
            break;
        case kSetWindowExt:
            if (has(2)) {
                m_state.windowExt = QSizeF(p(1), p(0));
                applyTransform();
            }
            break;
        case kSetTextColor:
            if (has(2))
                m_state.textColor = MetafileObjectTable::color(u32(m_record));
            break;
        case kSetTextAlign:
            if (has(1))
                m_state.textAlign = pu(0);
            break;
        case kSetPolyFillMode:
            // Mode 2 is the winding rule; every other value gives the alternate rule.
            if (has(1))
                m_state.winding = pu(0) == 2;
            break;
        // The words are style, width, an unused second width, and a colour of two words, which
        // therefore starts at byte 6. A record that is too short still adds an entry: later
        // records select objects by index, and a missing one would shift those that follow.
        case kCreatePenIndirect:
            if (has(5))
                m_objects.add(MetafileObjectTable::pen(pu(0), p(1), MetafileObjectTable::color(u32(m_record + 6))));
            else
                m_objects.add(MetafileOtherObject{});
            break;
        case kCreateBrushIndirect:
            if (has(4))
                m_objects.add(MetafileObjectTable::brush(pu(0), MetafileObjectTable::color(u32(m_record + 2))));
            else
                m_objects.add(MetafileOtherObject{});
            break;
        case kCreateFontIndirect:
            m_objects.add(createFont());
            break;
        // Nothing is drawn with these kinds, but each still takes its place in the table so that
        // later indexes stay right.
        case kCreatePalette:
        case kCreatePatternBrush:
        case kDibCreatePatternBrush:
        case kCreateRegion:
            m_objects.add(MetafileOtherObject{});
            break;
        case kSelectObject:
            if (has(1)) {
                if (const MetafileObject* object = m_objects.find(pu(0)))
                    m_state.select(*object);
            }
            break;
        case kDeleteObject:
            if (has(1))
                m_objects.remove(pu(0));
            break;
        case kMoveTo:
            if (has(2))
                m_state.position = QPointF(p(1), p(0));
            break;
        case kLineTo:
            if (has(2)) {
                const QPointF to(p(1), p(0));
                m_state.applyPen(m_painter, m_target);
                m_painter.drawLine(m_state.position, to);
                // The end becomes the current position, so that a run of LineTo records draws
                // connected lines after one MoveTo.
                m_state.position = to;
            }
            break;
        case kRectangle:
        case kEllipse:
            if (has(4)) {
                // The words are bottom, right, top, left. Rectangles may come with swapped
                // corners, hence the normalizing before they are drawn.
                const QRectF r(QPointF(p(3), p(2)), QPointF(p(1), p(0)));
                m_state.applyPen(m_painter, m_target);
                m_painter.setBrush(m_state.brush);
                if (function == kRectangle)
                    m_painter.drawRect(r.normalized());
                else
                    m_painter.drawEllipse(r.normalized());
            }
            break;
        case kPolygon:
        case kPolyline:
            if (has(1)) {
                // Points, unlike other coordinates here, are stored x first. A list that does not
                // fit its record comes back empty.
                const QPolygonF points = readPoints(1, pu(0));
                m_state.applyPen(m_painter, m_target);
                if (function == kPolygon) {
                    m_painter.setBrush(m_state.brush);
                    m_painter.drawPolygon(points, m_state.fillRule());
                } else {
                    m_painter.drawPolyline(points);
                }
            }
            break;
        case kPolyPolygon:
            polyPolygon();
            break;
        case kTextOut:
            if (has(1)) {
                const int count = p(0);
                // The text is padded to whole words and y and x follow it. For 3 characters it
                // fills words 1 and 2, which puts y in word 3 and x in word 4, so five words are
                // needed.
                const qsizetype words = (qsizetype(std::max(0, count)) + 1) / 2;
                if (count > 0 && has(1 + words + 2)) {
                    const QByteArray bytes = m_data.mid(m_record + 2, count);
                    drawText(QPointF(p(1 + words + 1), p(1 + words)), bytes, {});
                }
            }
            break;
        case kExtTextOut:
            extTextOut();
            break;
        case kStretchDib:
            // Eleven words come before the bitmap: a two-word raster operation, the colour usage,
            // then the source and destination rectangles, each as height, width, y, x.
            if (has(11))
                drawDib(QRectF(p(10), p(9), p(8), p(7)), QRectF(p(6), p(5), p(4), p(3)), m_record + 22);
            break;
        case kDibStretchBlt:
            // The same layout without the colour usage word, so each index is one lower and the
            // bitmap starts at byte 20. Some bytes must follow the parameters for there to be a
            // bitmap.
            if (has(10) && m_recordEnd - m_record > 20)
                drawDib(QRectF(p(9), p(8), p(7), p(6)), QRectF(p(5), p(4), p(3), p(2)), m_record + 20);
            break;
        default:
            break; // records that do not draw here
        }
    }

    MetafileFont createFont()
    {
        if (!has(9))
            return {};
        // LOGFONT in 16-bit fields: height, width, escapement, orientation, weight, then bytes
        // for italic, underline, strike-out and charset, four more, then the face name.
        const qsizetype nameStart = m_record + 18;
        // The name ends at the record's end, after 32 bytes or at the first zero, whichever comes
        // first, so it needs no terminator. The length check above keeps the count from going
        // negative.
        QByteArray name = m_data.mid(nameStart, std::min<qsizetype>(32, m_recordEnd - nameStart));
        if (const qsizetype zero = name.indexOf('\0'); zero >= 0)
            name.truncate(zero);
        // The sign of the height only says whether it measures the cell or the characters; both
        // are treated alike here, and 0 becomes 1. Widening to int first lets -32768 be negated.
        return MetafileObjectTable::font(MetafileText::ansi(name), std::max(1, std::abs(int(p(0)))), p(2), p(4),
            m_data[m_record + 10] != 0, m_data[m_record + 11] != 0, m_data[m_record + 12] != 0,
            quint8(m_data[m_record + 13]));
    }

    // Returns an empty polygon both for a count of zero and for a list that runs past the record;
    // a caller that needs to tell them apart must look at the count.
    QPolygonF readPoints(qsizetype firstWord, qsizetype count)
    {
        QPolygonF points;
        if (count <= 0 || !has(firstWord + count * 2))
            return points;
        points.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            points.append(QPointF(p(firstWord + 2 * i), p(firstWord + 2 * i + 1)));
        return points;
    }

    void polyPolygon()
    {
        if (!has(1))
            return;
        const qsizetype polygons = pu(0);
        if (!has(1 + polygons))
            return;
        // All polygons go into one path so that the fill rule works across them and an inner one
        // can leave a hole. The counts come first, then all points: with counts 3 and 4, the
        // points start at word 3 and the second polygon at word 3 + 6 = 9. If any list does not
        // fit, nothing is drawn.
        QPainterPath path;
        path.setFillRule(m_state.fillRule());
        qsizetype word = 1 + polygons;
        for (qsizetype i = 0; i < polygons; ++i) {
            const qsizetype count = pu(1 + i);
            const QPolygonF points = readPoints(word, count);
            if (points.isEmpty() && count > 0)
                return;
            path.addPolygon(points);
            path.closeSubpath();
            word += count * 2;
        }
        m_state.applyPen(m_painter, m_target);
        m_painter.setBrush(m_state.brush);
        m_painter.drawPath(path);
    }

    void extTextOut()
    {
        if (!has(4))
            return;
        const QPointF at(p(1), p(0));
        const int count = p(2);
        const quint16 options = pu(3);
        qsizetype word = 4;
        // Either flag means that four more words stand before the text. They are stepped over, not
        // applied.
        if (options & 0x0006)
            word += 4; // the opaque or clipping rectangle
        if (count <= 0 || !has(word))
            return;
        const qsizetype textWords = (qsizetype(count) + 1) / 2;
        if (!has(word + textWords))
            return;
        const QByteArray bytes = m_data.mid(m_record + word * 2, count);
        word += textWords;
        std::vector<int> dx;
        // The distances are optional, one word for each byte of text. With 3 characters and no
        // rectangle, the text fills words 4 and 5 and the distances would be words 6 to 8; if not
        // all are there, none is used.
        if (has(word + count)) {
            dx.reserve(std::size_t(count));
            for (int i = 0; i < count; ++i)
                dx.push_back(p(word + i));
        }
        drawText(at, bytes, dx);
    }

    void drawText(QPointF at, const QByteArray& bytes, const std::vector<int>& dx)
    {
        const QString text = m_state.font.symbol ? MetafileText::symbol(bytes) : MetafileText::ansi(bytes);
        m_state.drawText(m_painter, m_target, at, text, dx);
    }

    void drawDib(const QRectF& dest, const QRectF& source, qsizetype dibStart)
    {
        if (dibStart >= m_recordEnd)
            return;
        const QImage image = DibImage::fromDib(m_data.mid(dibStart, m_recordEnd - dibStart));
        if (image.isNull())
            return;
        QRectF src = source;
        // A source without area stands for the whole bitmap.
        if (src.isEmpty())
            src = image.rect();
        m_painter.drawImage(dest.normalized(), image, src);
    }

    const QByteArray& m_data;
    QPainter& m_painter;
    QRect m_target;
    DcState m_state;
    MetafileSavedStates<DcState> m_saved;
    MetafileObjectTable m_objects;
    // Byte offsets of the current record's first parameter and of its end. The play loop sets them
    // before each dispatch, and has() and the parameter readers rely on them.
    qsizetype m_record = 0;
    qsizetype m_recordEnd = 0;
};

} // namespace

bool WmfPlayer::play(const QByteArray& wmf, QPainter& painter, const QRect& target)
{
    // A target without area would give a scale of zero, so this also returns false, even for a
    // good metafile.
    if (target.isEmpty())
        return false;
    return Player(wmf, painter).play(target);
}
