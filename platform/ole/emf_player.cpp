/*
 * Plays an enhanced metafile onto a QPainter. Player::play checks the header, fits the picture's
 * bounds into the target and steps through the records, handing each to record(), which either
 * changes the drawing state or draws. Coordinates go to the painter in logical units, and
 * applyTransform maps them whenever origins or extents change. While a path is open, shapes and
 * lines are gathered in m_path and painted later by a fill or stroke record. Records too short for
 * their fields are skipped, and a broken record size ends playback with what has been drawn so
 * far.
 */
#include "platform/ole/emf_player.h"

#include "platform/ole/dib_image.h"
#include "platform/ole/metafile_dc.h"
#include "platform/ole/metafile_text.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRect>
#include <QTransform>
#include <QtEndian>

#include <optional>
#include <vector>

namespace {

constexpr quint32 kEmfSignature = 0x464D4520; // " EMF"
// Set in handles that mean a built-in object, which has no entry in the object table.
constexpr quint32 kStockObject = 0x80000000u;

enum Record : quint32 {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kEof = 14,
    kSetPolyFillMode = 19,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kMoveToEx = 27,
    kSaveDC = 33,
    kRestoreDC = 34,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kLineTo = 54,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutW = 84,
    // The 16-bit records 85 to 91 follow the order of their 32-bit forms 2 to 8, each 83 higher.
    // polyRecord relies on that distance.
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kExtCreatePen = 95,
};

// All that SaveDC stores and RestoreDC brings back. The open path and the object table are kept
// outside it, so they are untouched by a restore. An extent stays unset until its record has come.
struct DcState : MetafileDc {
    QPointF windowOrg, viewportOrg;
    std::optional<QSizeF> windowExt, viewportExt;
};

class Player {
public:
    Player(const QByteArray& emf, QPainter& painter) : m_data(emf), m_painter(painter) {}

    bool play(const QRect& target)
    {
        // The 88 bytes cover every header field read below, so these reads need no further check.
        if (m_data.size() < 88 || u32(0) != kHeader || u32(40) != kEmfSignature)
            return false;
        // Inclusive bounds in device units, computed in floating point: any 32-bit values.
        const qreal left = i32(8), top = i32(12);
        // Both edges belong to the picture, hence the 1: from 10 to 109 is a width of 100.
        const qreal width = qreal(i32(16)) - left + 1, height = qreal(i32(20)) - top + 1;
        if (width <= 0 || height <= 0)
            return false;
        // Device units of the picture's bounds into the target.
        m_base.translate(target.x(), target.y());
        // QTransform applies the last call first: move the bounds to the origin, scale, then move
        // to the target. With bounds from 10 to 109 and a target 200 wide at 0, x = 10 lands on 0
        // and x = 60 on 100.
        m_base.scale(target.width() / width, target.height() / height);
        m_base.translate(-left, -top);
        m_target = target;

        m_painter.save();
        // Set before applyTransform, because the painter reads the rectangle in the transform then
        // in force.
        m_painter.setClipRect(target, Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        applyTransform();
        qsizetype pos = 0;
        while (pos + 8 <= m_data.size()) {
            const quint32 type = u32(pos);
            const quint32 size = u32(pos + 4);
            // A size of at least 8 makes the loop advance, and one that fits the remaining data
            // keeps has() meaningful. Playback stops at a bad size because the next record can no
            // longer be found.
            if (size < 8 || size % 4 != 0 || size > quint64(m_data.size() - pos))
                break;
            // has(), ru() and ri() count from here, so both ends must be set before record() runs.
            // Offset 8 is the first field after type and size.
            m_record = pos;
            m_recordEnd = pos + qsizetype(size);
            if (type == kEof)
                break;
            record(type);
            pos = m_recordEnd;
        }
        // Takes back clip, transform, pen and brush, so the caller's painter is left as it was.
        m_painter.restore();
        return true;
    }

private:
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_data.constData() + at); }
    qint32 i32(qsizetype at) const { return qFromLittleEndian<qint32>(m_data.constData() + at); }
    qint16 i16(qsizetype at) const { return qFromLittleEndian<qint16>(m_data.constData() + at); }
    // Whether the current record holds n bytes from its offset at.
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && m_record + at + n <= m_recordEnd; }
    quint32 ru(qsizetype at) const { return u32(m_record + at); }
    qint32 ri(qsizetype at) const { return i32(m_record + at); }

    void applyTransform()
    {
        QTransform logical;
        // Scaling needs both extents and a window without a zero side, which would be a division
        // by zero. A window 1000 wide on a viewport 500 wide halves all lengths. Otherwise only
        // the origins count, one unit to one.
        if (m_state.windowExt && m_state.viewportExt && m_state.windowExt->width() != 0
            && m_state.windowExt->height() != 0) {
            logical.translate(m_state.viewportOrg.x(), m_state.viewportOrg.y());
            logical.scale(m_state.viewportExt->width() / m_state.windowExt->width(),
                m_state.viewportExt->height() / m_state.windowExt->height());
            logical.translate(-m_state.windowOrg.x(), -m_state.windowOrg.y());
        } else {
            logical.translate(m_state.viewportOrg.x() - m_state.windowOrg.x(),
                m_state.viewportOrg.y() - m_state.windowOrg.y());
        }
        // setTransform replaces the previous transform instead of adding to it, so the fit into
        // the target has to be multiplied in each time; the logical mapping applies first.
        m_painter.setTransform(logical * m_base);
    }

    // Every case asks has() for its fields before reading them, so a short record changes nothing.
    // Pen and brush are not set when they are selected but before each drawing, so state records
    // need not touch the painter unless they move the mapping.
    void record(quint32 type)
    {
        switch (type) {
        case kSetWindowExtEx:
        case kSetViewportExtEx:
            if (has(8, 8)) {
                const QSizeF ext(ri(8), ri(12));
                (type == kSetWindowExtEx ? m_state.windowExt : m_state.viewportExt) = ext;
                applyTransform();
            }
            break;
        case kSetWindowOrgEx:
        case kSetViewportOrgEx:
            if (has(8, 8)) {
                (type == kSetWindowOrgEx ? m_state.windowOrg : m_state.viewportOrg) = QPointF(ri(8), ri(12));
                applyTransform();
            }
            break;
        case kSetPolyFillMode:
            if (has(8, 4))
                m_state.winding = ru(8) == 2;
            break;
        case kSetTextAlign:
            if (has(8, 4))
                m_state.textAlign = ru(8);
            break;
        case kSetTextColor:
            if (has(8, 4))
                m_state.textColor = MetafileObjectTable::color(ru(8));
            break;
        case kMoveToEx:
            if (has(8, 8)) {
                m_state.position = QPointF(ri(8), ri(12));
                // Inside a path a move also begins a new figure there.
                if (m_inPath)
                    m_path.moveTo(m_state.position);
            }
            break;
        case kLineTo:
            if (has(8, 8)) {
                const QPointF to(ri(8), ri(12));
                if (m_inPath) {
                    m_path.lineTo(to);
                } else {
                    m_state.applyPen(m_painter, m_target);
                    m_painter.drawLine(m_state.position, to);
                }
                // Moved in both cases, so the next line starts here whether this one was drawn or
                // gathered.
                m_state.position = to;
            }
            break;
        case kSaveDC:
            m_saved.save(m_state);
            break;
        case kRestoreDC:
            // The state brought back may carry other origins and extents, so the painter's
            // transform has to be worked out again.
            if (has(8, 4) && m_saved.restore(ri(8), m_state))
                applyTransform();
            break;
        case kCreatePen:
            if (has(8, 20))
                m_objects.put(ru(8), MetafileObjectTable::pen(ru(12), ri(16), MetafileObjectTable::color(ru(24))));
            break;
        // This form has the handle at 8, the style at 28, the width at 32 and the colour at 40.
        // The check covers only the bytes before the colour, which therefore has its own and falls
        // back to 0.
        case kExtCreatePen:
            if (has(8, 32))
                m_objects.put(ru(8),
                    MetafileObjectTable::pen(ru(28), ri(32), MetafileObjectTable::color(has(40, 4) ? ru(40) : 0)));
            break;
        case kCreateBrushIndirect:
            if (has(8, 16))
                m_objects.put(ru(8), MetafileObjectTable::brush(ru(12), MetafileObjectTable::color(ru(16))));
            break;
        case kExtCreateFontIndirectW:
            // Four bytes of handle and the 92 bytes makeFont reads starting at 12.
            if (has(8, 4 + 92))
                m_objects.put(ru(8), makeFont(12));
            break;
        case kSelectObject:
            if (has(8, 4))
                select(ru(8));
            break;
        case kDeleteObject:
            if (has(8, 4))
                m_objects.remove(ru(8));
            break;
        case kRectangle:
        case kEllipse:
            if (has(8, 16)) {
                // Corners may come in either order; normalized() below puts them right before the
                // shape is made.
                const QRectF r(QPointF(ri(8), ri(12)), QPointF(ri(16), ri(20)));
                QPainterPath shape;
                if (type == kRectangle)
                    shape.addRect(r.normalized());
                else
                    shape.addEllipse(r.normalized());
                drawShape(shape, true);
            }
            break;
        case kPolygon:
        case kPolyline:
        case kPolyBezier:
        case kPolylineTo:
        case kPolyBezierTo:
            polyRecord(type, false);
            break;
        case kPolygon16:
        case kPolyline16:
        case kPolyBezier16:
        case kPolylineTo16:
        case kPolyBezierTo16:
            polyRecord(type, true);
            break;
        case kPolyPolygon:
        case kPolyPolyline:
            polyPoly(type == kPolyPolygon, false);
            break;
        case kPolyPolygon16:
        case kPolyPolyline16:
            polyPoly(type == kPolyPolygon16, true);
            break;
        case kBeginPath:
            m_inPath = true;
            m_path = QPainterPath();
            // A line record may come first in the path, and it has to start at the current
            // position and not at the origin.
            m_path.moveTo(m_state.position);
            break;
        case kEndPath:
            // Only the gathering ends. The path is kept, as the record that fills or strokes it
            // comes later.
            m_inPath = false;
            break;
        case kCloseFigure:
            if (m_inPath)
                m_path.closeSubpath();
            break;
        case kFillPath:
        case kStrokeAndFillPath:
        case kStrokePath:
            // Set here from the state of this moment, since the shapes were added without regard
            // to their own fill rule.
            m_path.setFillRule(m_state.fillRule());
            if (type == kFillPath)
                m_painter.setPen(QPen(Qt::NoPen));
            else
                m_state.applyPen(m_painter, m_target);
            m_painter.setBrush(type == kStrokePath ? QBrush(Qt::NoBrush) : m_state.brush);
            m_painter.drawPath(m_path);
            // A path is used up by painting; a second fill or stroke without a new path draws
            // nothing.
            m_path = QPainterPath();
            break;
        case kExtTextOutW:
            extTextOut();
            break;
        case kStretchDiBits:
            stretchDiBits();
            break;
        default:
            break; // records that do not draw here
        }
    }

    MetafileFont makeFont(qsizetype at) const
    {
        // LOGFONTW: height, width, escapement, orientation, weight, italic, underline,
        // strike-out, charset, four more bytes, then 32 UTF-16 characters of the face name.
        QString face;
        for (int i = 0; i < 32; ++i) {
            // The name starts 28 bytes into the structure and ends at the first zero, or after 32
            // characters if there is none.
            const char16_t c = qFromLittleEndian<quint16>(m_data.constData() + m_record + at + 28 + 2 * qsizetype(i));
            if (c == 0)
                break;
            face.append(QChar(c));
        }
        // The sign of the height is dropped and the value kept between 1 and 1048576, so -240
        // gives 240 and 0 gives 1. From at on, escapement is at 8, weight at 16, and the single
        // bytes for italic, underline, strike-out and charset at 20 to 23.
        return MetafileObjectTable::font(face, std::max(1, std::min(std::abs(ri(at)), 1 << 20)), ri(at + 8),
            ri(at + 16), m_data[m_record + at + 20] != 0, m_data[m_record + at + 21] != 0,
            m_data[m_record + at + 22] != 0, static_cast<unsigned char>(m_data[m_record + at + 23]));
    }

    void select(quint32 handle)
    {
        if (handle & kStockObject) {
            // The low bits choose the object: 0x80000005 gives 5, no brush. Numbers not listed
            // leave the state unchanged, as does an unknown handle further down.
            switch (handle & ~kStockObject) {
            case 0: m_state.brush = QBrush(Qt::white); break;
            case 1: m_state.brush = QBrush(Qt::lightGray); break;
            case 2: m_state.brush = QBrush(Qt::gray); break;
            case 3: m_state.brush = QBrush(Qt::darkGray); break;
            case 4: m_state.brush = QBrush(Qt::black); break;
            case 5: m_state.brush = QBrush(Qt::NoBrush); break;
            case 6: m_state.pen = QPen(Qt::white, 0); break;
            case 7: m_state.pen = QPen(Qt::black, 0); break;
            case 8: m_state.pen = QPen(Qt::NoPen); break;
            default: break;
            }
            return;
        }
        if (const MetafileObject* object = m_objects.find(handle))
            m_state.select(*object);
    }

    void drawShape(const QPainterPath& shape, bool filled)
    {
        // Nothing is painted while a path is open; pen and brush are those in force when the path
        // is painted.
        if (m_inPath) {
            m_path.addPath(shape);
            return;
        }
        m_state.applyPen(m_painter, m_target);
        // drawPath would fill an open line as though it were closed, so polylines must have the
        // brush taken away.
        m_painter.setBrush(filled ? m_state.brush : QBrush(Qt::NoBrush));
        m_painter.drawPath(shape);
    }

    // Points from the record offset at: 16-bit or 32-bit pairs.
    std::optional<QPolygonF> points(qsizetype at, quint64 count, bool small) const
    {
        const qsizetype pointSize = small ? 4 : 8;
        // The count is limited before it is converted and multiplied, so the product stays small
        // enough. In a record of 100 bytes at most 25 short points pass the first test, and has()
        // then takes off what lies before them.
        if (count > quint64(m_recordEnd - m_record) / quint64(pointSize) || !has(at, qsizetype(count) * pointSize))
            return std::nullopt;
        QPolygonF result;
        result.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i) {
            const qsizetype p = m_record + at + qsizetype(i) * pointSize;
            result.append(small ? QPointF(i16(p), i16(p + 2)) : QPointF(i32(p), i32(p + 4)));
        }
        return result;
    }

    void polyRecord(quint32 type, bool small)
    {
        if (!has(24, 4))
            return;
        const auto pts = points(28, ru(24), small);
        if (!pts || pts->isEmpty())
            return;
        const quint32 base = small ? type - (kPolyBezier16 - kPolyBezier) : type;
        QPainterPath shape;
        // The "To" forms begin at the current position and use every point; the others spend their
        // first point on the start.
        const bool continues = base == kPolylineTo || base == kPolyBezierTo;
        shape.moveTo(continues ? m_state.position : pts->first());
        const qsizetype start = continues ? 0 : 1;
        if (base == kPolyBezier || base == kPolyBezierTo) {
            // Three points make one curve: two controls and an end. Seven points of a kPolyBezier
            // give two curves, and one or two left over are ignored.
            for (qsizetype i = start; i + 2 < pts->size(); i += 3)
                shape.cubicTo(pts->at(i), pts->at(i + 1), pts->at(i + 2));
        } else {
            for (qsizetype i = start; i < pts->size(); ++i)
                shape.lineTo(pts->at(i));
        }
        // Only the "To" forms move the current position; it has been read for the start above, so
        // it may change now.
        if (continues)
            m_state.position = pts->last();
        if (base == kPolygon) {
            shape.closeSubpath();
            shape.setFillRule(m_state.fillRule());
        }
        if (m_inPath && continues) {
            // Joins on to the open figure. Adding the shape would begin a new one, and
            // kCloseFigure would then close back to the wrong start.
            m_path.connectPath(shape);
            return;
        }
        drawShape(shape, base == kPolygon);
    }

    void polyPoly(bool polygons, bool small)
    {
        if (!has(24, 8))
            return;
        const quint32 count = ru(24);
        const quint32 total = ru(28);
        // Limits the count before it is multiplied by 4, as points() does.
        if (count > quint32((m_recordEnd - m_record) / 4) || !has(32, qsizetype(count) * 4))
            return;
        // The points follow the table of counts. With counts 4 and 3 in the 16-bit form the table
        // fills 32 to 39, and the 7 points start at 40.
        const auto pts = points(32 + qsizetype(count) * 4, total, small);
        if (!pts)
            return;
        // All parts go into one path, so the fill rule works across them and an inner polygon can
        // leave a hole.
        QPainterPath shape;
        shape.setFillRule(m_state.fillRule());
        qsizetype next = 0;
        for (quint32 k = 0; k < count; ++k) {
            const quint32 n = ru(32 + qsizetype(k) * 4);
            // Counts that add up to more than the points present drop the whole record; nothing
            // has been drawn yet.
            if (n > quint64(pts->size() - next))
                return;
            QPolygonF part = pts->mid(next, qsizetype(n));
            next += qsizetype(n);
            if (part.isEmpty())
                continue;
            shape.moveTo(part.first());
            for (qsizetype i = 1; i < part.size(); ++i)
                shape.lineTo(part[i]);
            if (polygons)
                shape.closeSubpath();
        }
        drawShape(shape, polygons);
    }

    void extTextOut()
    {
        // Bounds, graphics mode, scales, then EMRTEXT at 36: reference point, count, string
        // offset, options, rectangle, offset of the advances.
        if (!has(36, 40))
            return;
        const QPointF at(ri(36), ri(40));
        const quint32 count = ru(44);
        const quint32 offString = ru(48);
        const quint32 offDx = ru(72);
        // The string offset counts from the start of the record, as has() does, so the text may
        // lie anywhere inside it.
        if (count == 0 || count > quint32(m_recordEnd - m_record) / 2 || !has(qsizetype(offString), qsizetype(count) * 2))
            return;
        QString text;
        text.reserve(qsizetype(count));
        for (quint32 i = 0; i < count; ++i) {
            char16_t c = qFromLittleEndian<quint16>(m_data.constData() + m_record + offString + 2 * qsizetype(i));
            // Symbol fonts carry their 8-bit codes either shifted to 0xF000 or plain: 0xF061 and
            // 0x61 both reach symbolChar as 0x61.
            if (m_state.font.symbol && c >= 0xF020 && c <= 0xF0FF)
                text.append(MetafileText::symbolChar(static_cast<unsigned char>(c - 0xF000)));
            else if (m_state.font.symbol && c < 0x100)
                text.append(MetafileText::symbolChar(static_cast<unsigned char>(c)));
            else
                text.append(QChar(c));
        }
        std::vector<int> dx;
        // The advances are optional: if they are absent or do not fit in the record, dx stays
        // empty and the text is drawn all the same. Otherwise there is one per character of the
        // string.
        if (offDx != 0 && has(qsizetype(offDx), qsizetype(count) * 4)) {
            dx.reserve(count);
            for (quint32 i = 0; i < count; ++i)
                dx.push_back(ri(qsizetype(offDx) + 4 * qsizetype(i)));
        }
        m_state.drawText(m_painter, m_target, at, text, dx);
    }

    void stretchDiBits()
    {
        if (!has(8, 72))
            return;
        // The destination size is at the end of the fixed fields, at 72 and 76, away from its
        // corner at 24 and 28.
        const QRectF dest(ri(24), ri(28), ri(72), ri(76));
        const QRectF src(ri(32), ri(36), ri(40), ri(44));
        const quint32 offBmi = ru(48), cbBmi = ru(52), offBits = ru(56), cbBits = ru(60);
        if (!has(qsizetype(offBmi), qsizetype(cbBmi)) || !has(qsizetype(offBits), qsizetype(cbBits)))
            return;
        // Header and pixels are two separate blocks in the record, with a gap possible between
        // them. fromDib expects the pixels straight after header and colours, so they are put
        // together first.
        const QByteArray dib = m_data.mid(m_record + offBmi, cbBmi) + m_data.mid(m_record + offBits, cbBits);
        const QImage image = DibImage::fromDib(dib);
        if (image.isNull())
            return;
        // A source without area stands for the whole image.
        m_painter.drawImage(dest.normalized(), image, src.isEmpty() ? QRectF(image.rect()) : src);
    }

    // Data and painter are borrowed and must outlive the player, which exists only for one call of
    // EmfPlayer::play.
    const QByteArray& m_data;
    QPainter& m_painter;
    QTransform m_base;
    QRect m_target;
    DcState m_state;
    MetafileSavedStates<DcState> m_saved;
    MetafileObjectTable m_objects;
    QPainterPath m_path;
    bool m_inPath = false;
    qsizetype m_record = 0;
    qsizetype m_recordEnd = 0;
};

} // namespace

bool EmfPlayer::play(const QByteArray& emf, QPainter& painter, const QRect& target)
{
    // An empty target would scale the picture to nothing, so it is refused before the painter is
    // touched.
    if (target.isEmpty())
        return false;
    return Player(emf, painter).play(target);
}
