#pragma once

#include "platform/ole/metafile_objects.h"

#include <QPointF>

#include <vector>

class QPainter;
class QRect;

// The part of a device context that the WMF and EMF players keep alike: the pen, brush and
// font selected into it, text colour and alignment, fill mode and current position. Each
// player derives its state from it and adds its own mapping fields.
struct MetafileDc {
    QPen pen = QPen(Qt::black, 0);
    QBrush brush = QBrush(Qt::white);
    MetafileFont font;
    QColor textColor = Qt::black;
    quint32 textAlign = 0; // TA_ flags: 1 update the position, 6 horizontal, 24 vertical
    bool winding = false;
    QPointF position;

    // Takes a pen, brush or font from the table into the context; other objects do nothing.
    void select(const MetafileObject& object);
    Qt::FillRule fillRule() const { return winding ? Qt::WindingFill : Qt::OddEvenFill; }
    // Sets the painter's pen to this one, no wider than the target (MetafileLimits).
    void applyPen(QPainter& painter, const QRect& target) const;
    // Draws text at the reference point (or the current position, which it then moves) with
    // the alignment, font and colour of the context; dx, when it has one advance per
    // character, places each character. Text too small or too large for the target is skipped.
    void drawText(QPainter& painter, const QRect& target, QPointF at, const QString& text, const std::vector<int>& dx);
};

// The contexts saved by SaveDC, at most kMax of them; State derives from MetafileDc.
template <typename State> class MetafileSavedStates {
public:
    static constexpr std::size_t kMax = 256;

    void save(const State& state)
    {
        if (m_saved.size() < kMax)
            m_saved.push_back(state);
    }
    // RestoreDC: the nth saved context (counted from the last when negative) becomes the
    // current one and it and those after it are dropped. false when there is no such context.
    bool restore(int n, State& state)
    {
        if (n < 0)
            n = int(m_saved.size()) + n;
        if (n < 0 || n >= int(m_saved.size()))
            return false;
        state = m_saved[std::size_t(n)];
        m_saved.resize(std::size_t(n));
        return true;
    }

private:
    std::vector<State> m_saved;
};
