/*
 * Tells the builder about pictures and embedded objects, with sizes and names in the form reading
 * them back would give. Both paths share one picture conversion and call beginContent() before
 * telling, so that the table cell they belong to is open. An object combines its written fields
 * with those parsed from its OLE stream.
 */
#include "platform/rtf/rtf_text_document_events_sink.h"

#include "platform/rtf/embedded_object.h"
#include "platform/rtf/ole1_stream.h"

#include <algorithm>

// The sink's pictures and objects, with the fields the reader fills for them.

namespace rtf_text_document_events_detail {

RtfPicture EventSink::pictureAsRead(const Walk::Picture& written)
{
    RtfPicture picture;
    picture.format = written.format;
    picture.data = written.data;
    picture.sourceWidth = std::max(0, written.source.width());
    picture.sourceHeight = std::max(0, written.source.height());
    // Display pixels become twips, 15 each: 100 pixels give 1500. Negative sizes become 0.
    picture.goalWidth = std::max(0, written.display.width() * 15);
    picture.goalHeight = std::max(0, written.display.height() * 15);
    return picture;
}

void EventSink::picture(const Walk::Picture& written)
{
    const RtfPicture picture = pictureAsRead(written);
    beginContent();
    m_builder.picture(picture, m_state.chr);
}

void EventSink::object(const EmbeddedObject& o, const Walk::Object& written)
{
    EmbeddedObject read;
    read.linked = o.linked;
    if (!o.className.isEmpty())
        read.className = destinationText(o.className).trimmed();
    if (!written.sizeTwips.isEmpty())
        read.sizeTwips = QSize(std::max(0, written.sizeTwips.width()), std::max(0, written.sizeTwips.height()));
    read.oleStream = written.stream;
    if (written.picture) {
        const RtfPicture picture = pictureAsRead(*written.picture);
        read.pictureFormat = picture.format;
        read.pictureData = picture.data;
        read.pictureSize = picture.displaySize();
    }
    // The written class name wins over the stream's. If parsing fails, topic, item and native data
    // stay empty.
    if (auto ole = Ole1Stream::parse(read.oleStream)) {
        if (read.className.isEmpty())
            read.className = QString::fromLatin1(ole->className);
        read.topic = QString::fromLatin1(ole->topic);
        read.item = QString::fromLatin1(ole->item);
        read.nativeData = ole->nativeData;
        // The stream can turn the linked flag on but never off.
        if (ole->formatId == Ole1Stream::kFormatLinked)
            read.linked = true;
    }
    // Without a usable picture the size comes from the twips, at least one pixel each way: 1500 by
    // 10 gives 100 by 1.
    if (read.pictureSize.isEmpty() && read.sizeTwips.width() > 0 && read.sizeTwips.height() > 0)
        read.pictureSize = QSize(std::max(1, read.sizeTwips.width() / 15), std::max(1, read.sizeTwips.height() / 15));
    beginContent();
    m_builder.object(read, m_state.chr);
}

} // namespace rtf_text_document_events_detail
