/*
 * Turns clipboard data into a document and readies its pictures for insertion into another one.
 * documentOf() prefers the events of an entry that can tell them and otherwise parses RTF bytes.
 * adoptPictures() copies the image resources into the target and renames the references in the
 * pasted document, so it has to run before a fragment is taken from that document.
 */
#include "platform/richedit/source_paste.h"

#include "platform/richedit/source_mime_data.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_text_document_builder.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <utility>
#include <vector>

namespace SourcePaste {

std::unique_ptr<QTextDocument> documentOf(const QMimeData& data)
{
    if (const auto* events = dynamic_cast<const RtfEventSource*>(&data); events && events->canTell()) {
        auto document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        {
            RtfTextDocumentBuilder builder(*document);
            events->tell(builder);
        }
        return document;
    }
    for (const QString& name : SourceMimeData::rtfNames()) {
        if (!data.hasFormat(name))
            continue;
        const QByteArray rtf = data.data(name);
        // The name alone is not enough: data without the RTF head, leading white space aside, is
        // passed over and the next name tried.
        if (!rtf.trimmed().startsWith("{\\rtf"))
            continue;
        auto document = std::make_unique<QTextDocument>();
        RtfTextDocumentBuilder::read(rtf, *document);
        return document;
    }
    return nullptr;
}

void adoptPictures(QTextDocument& pasted, QTextDocument& target)
{
    // Collected first: giving a fragment its new name changes the fragments walked.
    std::vector<std::pair<int, QTextImageFormat>> pictures;
    for (QTextBlock block = pasted.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                // Neighbouring pictures of equal format share one fragment, so each position gets
                // its own entry: a fragment at 5 with length 2 gives 5 and 6.
                for (int i = 0; i < fragment.length(); ++i)
                    pictures.emplace_back(fragment.position() + i, fragment.charFormat().toImageFormat());
            }
        }
    }
    // Names the target has never held: a counter of the target, kept as its property.
    const char* const counterName = "pastedPictures";
    // An unset property reads as 0, so the first name is pasted:1; with 7 stored, the next is
    // pasted:8.
    int counter = target.property(counterName).toInt();
    for (auto& [position, format] : pictures) {
        const QVariant resource = pasted.resource(QTextDocument::ImageResource, QUrl(format.name()));
        const QString name = QStringLiteral("pasted:%1").arg(++counter);
        target.addResource(QTextDocument::ImageResource, QUrl(name), resource);
        format.setName(name);
        QTextCursor cursor(&pasted);
        cursor.setPosition(position);
        // Selects the one character that stands for the picture. A format change moves no text, so
        // the collected positions stay right.
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    target.setProperty(counterName, counter);
}

} // namespace SourcePaste
