#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

class QPainter;
class QRect;

// A presentation picture of an object: the bytes exactly as they came, tagged with their
// format, and the size the picture is shown at in pixels. Formats: "wmf", "emf", "png", "jpeg",
// "bmp" (a whole bitmap file) and "dib" (a device-independent bitmap without file header).
struct OlePicture {
    QByteArray format;
    QByteArray data;
    QSize sizePixels;

    bool isEmpty() const { return data.isEmpty(); }

    // The clipboard form of our own presentation formats (see ole_clipboard.h), little-endian:
    //   0  4  "OPIC"
    //   4  4  width in pixels (signed)
    //   8  4  height in pixels (signed)
    //  12  8  format tag, ASCII, padded with zero bytes
    //  20  4  N, number of picture bytes
    //  24  N  the picture bytes
    QByteArray encode() const;
    // nullopt for anything that is not exactly that layout.
    static std::optional<OlePicture> decode(const QByteArray& bytes);

    // Draws the picture scaled into the target rectangle. Returns false when the format cannot
    // be drawn here (the caller then draws its placeholder).
    bool draw(QPainter& painter, const QRect& target) const;
};
