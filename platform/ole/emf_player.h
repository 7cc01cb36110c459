#pragma once

#include <QByteArray>

class QPainter;
class QRect;

// Plays an enhanced metafile onto a QPainter, its bounds mapped into the target rectangle.
// Knows the records that object pictures commonly use (mapping, pens, brushes, fonts, lines,
// polygons in 16 and 32 bits, rectangles, ellipses, paths, Unicode text, bitmaps); others are
// skipped, EMF+ comments included. Any bytes are safe: a record that does not fit ends the play.
class EmfPlayer {
public:
    // false when the bytes are not an enhanced metafile.
    static bool play(const QByteArray& emf, QPainter& painter, const QRect& target);
};
