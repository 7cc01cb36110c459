/*
 * Moves content between the editor and the outside, as a byte stream in the editor's own format or
 * through the clipboard. What leaves as a selection is first copied into a detached RichDocument,
 * which is then written out with the style sheet or wrapped in mime data. What arrives from the
 * clipboard is taken in the first form that fits, from richest to plainest: own format, RTF, text,
 * image. Each form is turned into a RichDocument and handed to insertOwnedFragment together with
 * the sheet its style numbers refer to. Loading a stream replaces the whole document instead, and
 * with it the style lists the stream carries.
 */
#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rich_view_editor_private.h"
#include "platform/richview/rich_view_mime_data.h"
#include "platform/richview/rvf_reader.h"
#include "platform/richview/rvf_writer.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <memory>

using namespace rveditor;

RichDocument RichViewEditor::selectionDocument() const
{
    RichDocument fragment;
    if (!hasSelection())
        return fragment;
    auto [a, b] = d->ordered();
    // An end item the selection only touches at its edge is left out (an empty text item
    // stays: it is an empty paragraph).
    auto touchedOnly = [&](int i, int offset, bool atStart) {
        const RichItem& item = d->document.item(i);
        if (item.isText() && item.text.isEmpty())
            return false;
        // Text offsets run from 1 to size + 1, those of other items from 0 to 1. In "Hello" a
        // start at 6 or an end at 1 takes in no character.
        return atStart ? offset >= d->after(i) : offset <= d->before(i);
    };
    if (a.item < b.item && touchedOnly(a.item, a.offset, true))
        a = {a.item + 1, d->before(a.item + 1)};
    if (a.item < b.item && touchedOnly(b.item, b.offset, false))
        b = {b.item - 1, d->after(b.item - 1)};
    // Both end items are included, and they are clones, so the trimming below leaves the edited
    // document alone.
    std::vector<RichItem> items = d->document.cloneItems(a.item, b.item - a.item + 1);
    RichItem& last = items.back();
    // The tail is cut before the head because first and last may be the same item: for "Hello"
    // selected from 2 to 4, truncate(3) gives "Hel" and remove(0, 1) then gives "el". The other
    // way round the end offset would no longer fit.
    if (last.isText())
        last.text.truncate(b.offset - 1);
    RichItem& first = items.front();
    if (first.isText())
        first.text.remove(0, a.offset - 1);
    // A lone item that is not text counts only when selected from 0 to 1. A selection from the end
    // of a text item to offset 0 of a picture behind it shrinks to the picture at 0 and 0, and
    // gives an empty fragment.
    if (a.item == b.item && !first.isText() && !(a.offset == 0 && b.offset == 1))
        return fragment;
    // The fragment has nothing in front of it, so its first item opens a paragraph even if the
    // selection began in the middle of one.
    first.paragraphStart = true;
    first.lineBreak = false;
    fragment.insert(0, std::move(items));
    return fragment;
}

bool RichViewEditor::saveRVF(QIODevice& device, bool selectionOnly) const
{
    // The bytes are complete before the device is touched, so a PlatformError from the writer
    // leaves nothing half written.
    QByteArray bytes;
    try {
        bytes = selectionOnly ? RvfWriter::write(selectionDocument(), m_style, m_rvfOptions)
                              : RvfWriter::write(d->document, m_style, m_rvfOptions);
    } catch (const PlatformError&) {
        return false;
    }
    return device.write(bytes) == bytes.size();
}

QByteArray RichViewEditor::saveRVFBytes() const
{
    try {
        return RvfWriter::write(d->document, m_style, m_rvfOptions);
    } catch (const PlatformError&) {
        return QByteArray();
    }
}

void RichViewEditor::loadRVF(QIODevice& device)
{
    // A buffer in memory (how lesson bodies come) is read in place instead of copied.
    QByteArray copy;
    QByteArrayView bytes;
    if (auto* buffer = qobject_cast<QBuffer*>(&device); buffer && buffer->isReadable()) {
        // The buffer's position may lie past its data, while sliced() needs an offset within it.
        bytes = QByteArrayView(buffer->data()).sliced(std::min(buffer->pos(), qint64(buffer->data().size())));
        // Leaves the device at its end, as readAll() does in the other branch.
        buffer->seek(buffer->data().size());
    } else {
        copy = device.readAll();
        bytes = copy;
    }
    // Reading comes before any change to m_style or the document, so an exception from the reader
    // leaves both as they were.
    RvfContent content = RvfReader::read(bytes, m_rvfOptions);
    // A list the stream does not carry stays as it is, and the loaded items' numbers then refer to
    // the editor's own list.
    if (content.contentFlags & rvf::kHasTextStyles)
        m_style.textStyles = content.style.textStyles;
    if (content.contentFlags & rvf::kHasParaStyles)
        m_style.paraStyles = content.style.paraStyles;
    if (content.contentFlags & rvf::kHasListStyles)
        m_style.listStyles = content.style.listStyles;
    if (!(m_rvfOptions & rvfoLoadDocProperties))
        content.document.setDocProperties(d->document.docProperties());
    // Comes last, when m_style already holds the lists that the new items' numbers index.
    setDocument(std::move(content.document));
}

QMimeData* RichViewEditor::createMimeDataForSelection() const
{
    // The default options are added whatever the editor is set to, since pasteMimeData reads this
    // format back with kDefaultRVFOptions. The caller owns the returned object.
    return new RichViewMimeData(selectionDocument(), m_style, m_rvfOptions | kDefaultRVFOptions);
}

void RichViewEditor::copy() const
{
    // Without a selection the clipboard keeps what it has.
    if (!hasSelection())
        return;
    QGuiApplication::clipboard()->setMimeData(createMimeDataForSelection());
}

void RichViewEditor::paste()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime)
        pasteMimeData(*mime);
}

namespace {

// The names RTF is taken under, ours first.
const QStringList& rtfMimeNames()
{
    // Built once, on the first call. The order matters: pasteMimeData takes the first name the
    // data offers.
    static const QStringList names = [] {
        QStringList all{QString::fromLatin1(kRtfMime)};
        for (const char* name : kRtfMimeAlternatives)
            all.append(QString::fromLatin1(name));
        return all;
    }();
    return names;
}

} // namespace

// Looks only at the formats on offer and decodes nothing. True is therefore no promise of an
// insertion: pasteMimeData still drops empty text and null images, and does nothing in a read-only
// editor.
bool RichViewEditor::canPaste(const QMimeData& data)
{
    if (data.hasFormat(QString::fromLatin1(kRichViewMime)) || data.hasText() || data.hasImage())
        return true;
    return std::any_of(rtfMimeNames().cbegin(), rtfMimeNames().cend(),
                       [&](const QString& name) { return data.hasFormat(name); });
}

void RichViewEditor::pasteMimeData(const QMimeData& data)
{
    if (m_readOnly)
        return;
    const QString own = QString::fromLatin1(kRichViewMime);
    if (data.hasFormat(own)) {
        if (const auto* copied = qobject_cast<const RichViewMimeData*>(&data)) {
            // Copied in this process: the fragment itself instead of its bytes read back.
            insertOwnedFragment(copied->fragment().clone(), copied->style());
            return;
        }
        RvfContent content = RvfReader::read(data.data(own), kDefaultRVFOptions);
        if (content.contentFlags & rvf::kHasTextStyles) {
            insertOwnedFragment(std::move(content.document), content.style);
        } else {
            // Without text styles in the data the numbers are taken to mean the editor's sheet, so
            // they are first brought into its range: with three text styles, a text item numbered
            // 7 becomes 0.
            clampStyles(content.document, m_style);
            insertOwnedFragment(std::move(content.document), m_style);
        }
        return;
    }
    if (const auto* source = dynamic_cast<const RtfEventSource*>(&data); source && source->canTell()) {
        // Copied in this process with its RTF on request: the events instead of the bytes.
        RVStyle scratch = m_style;
        RichDocument document = richDocumentFromRtfEvents(*source, scratch, m_rtfStyleMode);
        // RTF that yields no items ends the paste; the plain text beside it is not tried.
        if (document.itemCount() == 0)
            return;
        insertOwnedFragment(std::move(document), scratch);
        return;
    }
    for (const QString& name : rtfMimeNames()) {
        if (!data.hasFormat(name))
            continue;
        RVStyle scratch = m_style;
        RichDocument document = rtfToRichDocument(data.data(name), scratch, m_rtfStyleMode);
        if (document.itemCount() == 0)
            return;
        // The reader added to a copy of the sheet; the styles it added come over as needed.
        insertOwnedFragment(std::move(document), scratch);
        return;
    }
    if (data.hasText()) {
        const QString text = data.text();
        if (text.isEmpty())
            return;
        RichDocument document;
        const int style = currentTextStyle();
        // Dropping the carriage returns makes "\r\n" a single break. "a\n" splits into "a" and "",
        // so a trailing break adds an empty paragraph.
        const QStringList lines = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // The first item added for a line opens the paragraph, be it text or a tab; the rest
            // of the line continues it.
            bool lineStart = true;
            auto add = [&](RichItem item) {
                item.paragraphStart = lineStart;
                lineStart = false;
                document.append(std::move(item));
            };
            const QStringList parts = line.split(QLatin1Char('\t'));
            for (qsizetype p = 0; p < parts.size(); ++p) {
                if (p > 0) {
                    RichItem tab;
                    tab.styleNo = rvsTab;
                    add(std::move(tab));
                }
                // Empty parts beside tabs are skipped: "\tx" gives a tab and "x". A line without
                // tabs keeps its single part even when empty, since without an item the blank line
                // would vanish.
                if (parts[p].isEmpty() && parts.size() > 1)
                    continue;
                RichItem item;
                item.styleNo = style;
                item.text = parts[p];
                add(std::move(item));
            }
        }
        insertOwnedFragment(std::move(document), m_style);
        return;
    }
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        // The data may announce an image that does not convert to a QImage; nothing is inserted
        // then.
        if (image.isNull())
            return;
        RichDocument document;
        RichItem item;
        item.styleNo = rvsPicture;
        item.setPicture(RichPicture::fromImage(image));
        document.append(std::move(item));
        insertOwnedFragment(std::move(document), m_style);
    }
}
