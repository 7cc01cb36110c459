/*
 * Decodes document pictures into images and remembers the results, keyed by the picture's address.
 * A lookup returns the stored image while its picture lives; otherwise the picture goes to a
 * decoder chosen by format name. Metafiles are played onto a bitmap of the stored size, so that
 * size is settled before decoding, while other formats bring their own.
 */
#include "platform/richview/widget/rich_view_picture_cache.h"

#include "platform/ole/dib_image.h"
#include "platform/ole/emf_player.h"
#include "platform/ole/wmf_player.h"
#include "platform/richview/rv_style.h"

#include <QPainter>

namespace {

// Bounds of a picture's display size and of a metafile's rendering: a damaged size must not
// allocate without limit (2048 x 2048 is 16 MB).
constexpr int kMaxRenderSide = 2048;

} // namespace

QImage RichViewPictureCache::image(const std::shared_ptr<const RichPicture>& picture)
{
    if (!picture)
        return {};
    auto it = m_images.find(picture.get());
    // A freed picture's address may be taken by a new one, so a matching key counts only while the
    // weak pointer is alive.
    if (it != m_images.end() && !it->picture.expired())
        return it->image;
    // A long editing session leaves entries of pictures gone; drop them now and then.
    if (m_images.size() > 256) {
        for (auto e = m_images.begin(); e != m_images.end();)
            e = e->picture.expired() ? m_images.erase(e) : std::next(e);
    }
    QImage decoded = decode(*picture);
    // A null result is stored too, so a damaged picture is not decoded again at each draw; a stale
    // entry under this key is replaced.
    m_images.insert(picture.get(), Entry{picture, decoded});
    return decoded;
}

QSize RichViewPictureCache::displaySize(const RichPicture& picture, const QImage& decoded, const RVStyle& style)
{
    // Each side is bounded on its own: 4000 x 1000 becomes 2048 x 1000.
    if (picture.size.isValid() && !picture.size.isEmpty())
        return picture.size.boundedTo(QSize(kMaxRenderSide, kMaxRenderSide));
    if (!decoded.isNull())
        return decoded.size().boundedTo(QSize(kMaxRenderSide, kMaxRenderSide));
    return style.invalidPicture().size();
}

QImage RichViewPictureCache::decode(const RichPicture& picture)
{
    const QByteArray format = picture.format.toLower();
    if (format == "wmf" || format == "emf") {
        QSize size = picture.size.isValid() && !picture.size.isEmpty() ? picture.size : QSize(100, 100);
        size = size.boundedTo(QSize(kMaxRenderSide, kMaxRenderSide));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // New image memory is uninitialised, and a metafile need not paint every pixel.
        image.fill(Qt::transparent);
        if (image.isNull())
            return {};
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect target(QPoint(0, 0), size);
        const bool played = format == "wmf" ? WmfPlayer::play(picture.data, painter, target)
                                            : EmfPlayer::play(picture.data, painter, target);
        painter.end();
        return played ? image : QImage();
    }
    if (format == "dib")
        return DibImage::fromDib(picture.data);
    QImage image;
    // No format name is passed, so Qt recognises the format from the bytes themselves.
    if (!image.loadFromData(picture.data))
        return {};
    return image;
}
