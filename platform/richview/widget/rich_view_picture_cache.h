#pragma once

#include "platform/richview/rich_document.h"

#include <QHash>
#include <QImage>

#include <memory>

class RVStyle;

// Pictures of a document decoded once for drawing. Raster formats go through Qt's image
// readers, device-independent bitmaps and Windows and enhanced metafiles through our own
// readers; what cannot be decoded (damaged bytes, an unknown format) gives a null image, and
// the view draws the style sheet's placeholder instead.
class RichViewPictureCache {
public:
    // The decoded picture at its display size; null when it cannot be shown.
    QImage image(const std::shared_ptr<const RichPicture>& picture);
    // The size the picture takes in its line: its stored size, else the decoded size, else
    // the placeholder's.
    static QSize displaySize(const RichPicture& picture, const QImage& decoded, const RVStyle& style);
    void clear() { m_images.clear(); }

private:
    struct Entry {
        std::weak_ptr<const RichPicture> picture; // the entry is stale once it expires
        QImage image;
    };
    static QImage decode(const RichPicture& picture);
    QHash<const RichPicture*, Entry> m_images;
};
