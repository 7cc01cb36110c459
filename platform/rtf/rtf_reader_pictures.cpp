// RtfReader: pictures and embedded objects, and the text that stands in an object group.

#include "platform/rtf/ole1_stream.h"
#include "platform/rtf/rtf_reader_internal.h"

#include <QBuffer>
#include <QImage>

#include <cmath>

namespace {

// A bitmap cut as the document shows it: Word and LibreOffice keep a cropped picture whole and
// say in \piccrop* how much of each side is hidden, often the part of a scan or screenshot the
// teacher wanted away. The part shown becomes the picture, PNG or JPEG as it was, and its goal
// size shrinks by the cuts. Metafiles, and cuts outward (a margin), stay as they came.
void cropBitmap(RtfPicture& picture, const QMargins& crop)
{
    if (crop.isNull() || (picture.format != "png" && picture.format != "jpeg" && picture.format != "bmp"))
        return;
    QImage image = QImage::fromData(picture.data);
    if (image.isNull())
        return;
    // The goal size in twips, else the bitmap's own at 96 dpi.
    const int goalWidth = picture.goalWidth > 0 ? picture.goalWidth : image.width() * 15;
    const int goalHeight = picture.goalHeight > 0 ? picture.goalHeight : image.height() * 15;
    if (crop.left() + crop.right() >= goalWidth || crop.top() + crop.bottom() >= goalHeight)
        return;
    const double perTwipX = double(image.width()) / goalWidth;
    const double perTwipY = double(image.height()) / goalHeight;
    const int x = static_cast<int>(std::lround(crop.left() * perTwipX));
    const int y = static_cast<int>(std::lround(crop.top() * perTwipY));
    const QRect shown(x, y, std::max(1, image.width() - x - static_cast<int>(std::lround(crop.right() * perTwipX))),
                      std::max(1, image.height() - y - static_cast<int>(std::lround(crop.bottom() * perTwipY))));
    image = image.copy(shown & image.rect());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool jpeg = picture.format == "jpeg";
    if (!image.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 95 : -1))
        return;
    picture.data = std::move(bytes);
    picture.format = jpeg ? "jpeg" : "png";
    picture.sourceWidth = image.width();
    picture.sourceHeight = image.height();
    picture.goalWidth = goalWidth - crop.left() - crop.right();
    picture.goalHeight = goalHeight - crop.top() - crop.bottom();
}

} // namespace

QSize RtfPicture::displaySize() const
{
    double w = 0;
    double h = 0;
    if (goalWidth > 0 && goalHeight > 0) {
        w = goalWidth / 15.0;
        h = goalHeight / 15.0;
    } else if (sourceWidth > 0 && sourceHeight > 0) {
        const bool metafile = format == "wmf" || format == "emf";
        w = metafile ? sourceWidth * 96.0 / 2540.0 : sourceWidth;
        h = metafile ? sourceHeight * 96.0 / 2540.0 : sourceHeight;
    } else {
        return {};
    }
    w = w * std::clamp(scaleX, 1, 10000) / 100.0;
    h = h * std::clamp(scaleY, 1, 10000) / 100.0;
    return QSize(std::clamp(static_cast<int>(w + 0.5), 1, 32767), std::clamp(static_cast<int>(h + 0.5), 1, 32767));
}

void RtfReader::Private::pictureWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param)
{
    switch (entry->cw) {
    case Cw::Pict:
        if (dest == Dest::Body || dest == Dest::ShapeValue) {
            setDest(Dest::Picture);
            picture = RtfPicture{};
            pictureCrop = QMargins();
            nibble = -1;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::ShpPict:
        break; // its \pict is the one to take; \nonshppict is skipped
    case Cw::Object:
        if (s.boxOwner)
            break; // a damaged text box: its group stays the box's
        if (dest == Dest::Body && !objectOpen && !suppressed()) {
            setDest(Dest::Object);
            objectOpen = true;
            objectDepth = stack.size();
            object = EmbeddedObject{};
            objectData.clear();
            objectHasPicture = false;
            objectDataSeen = false;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::ObjClass:
        setDest(dest == Dest::Object ? Dest::ObjClass : Dest::Skip);
        destText.clear();
        break;
    case Cw::ObjData:
        if (dest == Dest::Object) {
            if (objectCapture)
                endObjectCapture(false);
            objectDataSeen = true;
            setDest(Dest::ObjData);
            objectData.clear();
            nibble = -1;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::Result:
        if (dest == Dest::Object) {
            s.dest = Dest::Body;
            s.destOwner = false;
            s.objectResult = true;
        } else {
            setDest(Dest::Skip);
        }
        break;

    // --- pictures ---
    case Cw::PngBlip: if (dest == Dest::Picture) picture.format = "png"; break;
    case Cw::JpegBlip: if (dest == Dest::Picture) picture.format = "jpeg"; break;
    case Cw::EmfBlip: if (dest == Dest::Picture) picture.format = "emf"; break;
    case Cw::WMetafile:
        if (dest == Dest::Picture) {
            picture.format = "wmf";
            picture.metafileMapMode = hasParam ? param : 8;
        }
        break;
    case Cw::DiBitmap: if (dest == Dest::Picture) picture.format = "dib"; break;
    case Cw::WBitmap: if (dest == Dest::Picture) picture.format = "bmp"; break;
    case Cw::MacPict: if (dest == Dest::Picture) picture.format = "pict"; break;
    case Cw::PicW: if (dest == Dest::Picture) picture.sourceWidth = std::max(0, param); break;
    case Cw::PicH: if (dest == Dest::Picture) picture.sourceHeight = std::max(0, param); break;
    case Cw::PicWGoal: if (dest == Dest::Picture) picture.goalWidth = std::max(0, param); break;
    case Cw::PicHGoal: if (dest == Dest::Picture) picture.goalHeight = std::max(0, param); break;
    case Cw::PicScaleX: if (dest == Dest::Picture) picture.scaleX = std::clamp(param, 1, 10000); break;
    case Cw::PicScaleY: if (dest == Dest::Picture) picture.scaleY = std::clamp(param, 1, 10000); break;
    case Cw::PicCropL: if (dest == Dest::Picture) pictureCrop.setLeft(std::clamp(param, 0, 32767)); break;
    case Cw::PicCropR: if (dest == Dest::Picture) pictureCrop.setRight(std::clamp(param, 0, 32767)); break;
    case Cw::PicCropT: if (dest == Dest::Picture) pictureCrop.setTop(std::clamp(param, 0, 32767)); break;
    case Cw::PicCropB: if (dest == Dest::Picture) pictureCrop.setBottom(std::clamp(param, 0, 32767)); break;

    // --- objects ---
    case Cw::ObjEmb: if (dest == Dest::Object) object.linked = false; break;
    case Cw::ObjLink: if (dest == Dest::Object) object.linked = true; break;
    case Cw::ObjW: if (dest == Dest::Object) object.sizeTwips.setWidth(std::max(0, param)); break;
    case Cw::ObjH: if (dest == Dest::Object) object.sizeTwips.setHeight(std::max(0, param)); break;
    default:
        break;
    }
}

void RtfReader::Private::finishPicture(const State& popped)
{
    cropBitmap(picture, pictureCrop);
    pictureCrop = QMargins();
    if (popped.objectResult) {
        if (objectOpen && !objectHasPicture) {
            object.pictureFormat = picture.format;
            object.pictureData = picture.data;
            object.pictureSize = picture.displaySize();
            objectHasPicture = true;
        }
    } else if (top().dest == Dest::Body) {
        beginContent();
        flushRun();
        ++contentSerial;
        output->picture(picture, popped.chr);
    } else if (top().dest == Dest::ShapeValue && top().shape >= 0) {
        Shape& shape = shapes[static_cast<std::size_t>(top().shape)];
        if (shape.property == u"pib") {
            shape.pib = std::move(picture);
            shape.hasPib = true;
        } else if (shape.property == u"fillBlip") {
            shape.fill = std::move(picture);
            shape.hasFill = true;
        }
    }
    picture = RtfPicture{};
}

void RtfReader::Private::finishObject()
{
    if (!objectOpen)
        return;
    if (objectCapture)
        endObjectCapture(true);
    objectOpen = false;
    if (auto ole = Ole1Stream::parse(object.oleStream)) {
        if (object.className.isEmpty())
            object.className = QString::fromLatin1(ole->className);
        object.topic = QString::fromLatin1(ole->topic);
        object.item = QString::fromLatin1(ole->item);
        object.nativeData = ole->nativeData;
        if (ole->formatId == Ole1Stream::kFormatLinked)
            object.linked = true;
    }
    if (object.pictureSize.isEmpty() && object.sizeTwips.width() > 0 && object.sizeTwips.height() > 0)
        object.pictureSize = QSize(std::max(1, object.sizeTwips.width() / 15), std::max(1, object.sizeTwips.height() / 15));
    // A group with neither data nor a picture shows nothing and holds nothing to keep.
    const bool empty = object.oleStream.isEmpty() && !objectHasPicture;
    if (top().dest == Dest::Body && !suppressed() && !empty) {
        beginContent();
        flushRun();
        ++contentSerial;
        output->object(object, top().chr);
    }
    object = EmbeddedObject{};
}

// Whether text that stands directly in the open object group is body text; the first such text
// starts holding the body's events back.
bool RtfReader::Private::objectBodyText()
{
    if (!objectOpen || objectDataSeen || top().objectResult)
        return false;
    if (!objectCapture) {
        flushRun();
        objectSaved.output = output;
        objectSaved.paraPending = paraPending;
        objectSaved.nextPageBreakBefore = nextPageBreakBefore;
        objectSaved.tables = tables;
        objectText.clear();
        output = &objectText;
        objectCapture = true;
    }
    return true;
}

// keep: the group had no data, the text held back is the body's; else it is dropped and the
// body's state is as it was before it.
void RtfReader::Private::endObjectCapture(bool keep)
{
    flushRun();
    output = objectSaved.output;
    objectCapture = false;
    if (keep) {
        objectText.replay(*output, 0);
    } else {
        paraPending = objectSaved.paraPending;
        nextPageBreakBefore = objectSaved.nextPageBreakBefore;
        tables = std::move(objectSaved.tables);
    }
    objectSaved.tables.clear();
    objectText.clear();
}
