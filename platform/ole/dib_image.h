#pragma once

#include <QByteArray>
#include <QImage>

// A device-independent bitmap (a bitmap file without its 14-byte file header) as an image.
class DibImage {
public:
    // A null image for bytes that are no bitmap.
    static QImage fromDib(const QByteArray& dib);
};
