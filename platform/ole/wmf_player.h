#pragma once

#include <QByteArray>

class QPainter;
class QRect;

// Plays a Windows metafile (optionally with its placeable header) onto a QPainter, mapped into
// the target rectangle. Knows the records that formula and drawing objects use (window
// origin and extent, pens, brushes, fonts, lines, polygons, rectangles, ellipses, text);
// other records are skipped. Any bytes are safe: a record that does not fit ends the play.
class WmfPlayer {
public:
    // false when the bytes are not a metafile.
    static bool play(const QByteArray& wmf, QPainter& painter, const QRect& target);
};
