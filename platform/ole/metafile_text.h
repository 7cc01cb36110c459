#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

class QRect;
class QTransform;

// Text of metafile records: single-byte text in Windows-1252, and the Symbol font's code
// points, which formulas use for Greek letters and mathematical signs, as Unicode.
class MetafileText {
public:
    static QString ansi(const QByteArray& bytes);
    static QString symbol(const QByteArray& bytes);
    static QChar symbolChar(unsigned char code);
    // Whether text of that pixel size, under the painter's transform, is worth drawing into the
    // target: not invisibly small, and not so large that glyphs far beyond the picture would be
    // rendered (which damaged files ask for and the font engine does not survive).
    static bool drawable(const QTransform& transform, int pixelSize, const QRect& target);
};
