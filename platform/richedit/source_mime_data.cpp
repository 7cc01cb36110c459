/*
 * Holds a copied piece of rich text and turns it into RTF or plain text only when asked. The
 * content is read through document(), which gives either a private document built from the
 * fragment or the live one. The RTF is made from it once and kept, and the plain text is derived
 * from that RTF, while the event methods walk the same document without making bytes. An entry on
 * a live document needs settle() before that document changes or goes away.
 */
#include "platform/richedit/source_mime_data.h"

#include "platform/richedit/source_document_writer.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_events.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString kTextPlain = QStringLiteral("text/plain");

} // namespace

// The names SourceObjectClipboard::setRtf gives the RTF.
const QStringList& SourceMimeData::rtfNames()
{
    static const QStringList names{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
        QStringLiteral("application/x-qt-windows-mime;value=\"Rich Text Format\"")};
    return names;
}

SourceMimeData::SourceMimeData(const QTextDocumentFragment& part) : m_fragment(part), m_isPart(true) {}

SourceMimeData::SourceMimeData(const QTextDocument& live) : m_live(&live)
{
    // The guard for a change nobody settled before: the entry then gives nothing.
    connect(&live, &QTextDocument::contentsChange, this, [this] {
        // A change reported during a relayout is ignored; any other marks the entry for good,
        // since nothing resets m_changed.
        if (m_live && !m_relayingOut)
            m_changed = true;
    });
}

SourceMimeData::~SourceMimeData() = default;

const QTextDocument* SourceMimeData::document() const
{
    if (m_isPart) {
        if (!m_part) {
            m_part = std::make_unique<QTextDocument>();
            QTextCursor(m_part.get()).insertFragment(m_fragment);
        }
        return m_part.get();
    }
    if (m_changed) {
        Q_ASSERT_X(false, "SourceMimeData", "the copied document changed before the copy was settled");
        return nullptr;
    }
    return m_live.data();
}

// The order matters: rtf() reads through m_live, so the bytes must be cached before the pointer is
// cleared. Afterwards document() gives null and canTell() false, and a paste falls back on the
// cached RTF.
void SourceMimeData::settle()
{
    if (!m_live)
        return;
    (void)rtf();
    disconnect(m_live, nullptr, this, nullptr);
    m_live = nullptr;
}

bool SourceMimeData::isRtfName(const QString& mimeType) const { return rtfNames().contains(mimeType); }

const QByteArray& SourceMimeData::rtf() const
{
    if (!m_rtfMade) {
        if (const QTextDocument* source = document())
            m_rtf = SourceDocumentWriter::writeRtf(*source);
        // Set even when there was no document, so an empty result is final and is not tried again.
        m_rtfMade = true;
    }
    return m_rtf;
}

bool SourceMimeData::hasFormat(const QString& mimeType) const
{
    // Answers from the names alone, so asking for a format makes no RTF.
    return mimeType == kTextPlain || isRtfName(mimeType) || QMimeData::hasFormat(mimeType);
}

QStringList SourceMimeData::formats() const
{
    QStringList all = rtfNames();
    for (const QString& name : QMimeData::formats())
        if (!all.contains(name))
            all.append(name);
    if (!all.contains(kTextPlain))
        all.append(kTextPlain);
    return all;
}

QVariant SourceMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (isRtfName(mimeType)) {
        const QByteArray& bytes = rtf();
        if (bytes.isEmpty())
            return QVariant();
        return bytes;
    }
    if (mimeType != kTextPlain)
        return QMimeData::retrieveData(mimeType, type);
    if (!m_textMade) {
        // The text of the RTF read back, as other programs get it.
        QTextDocument document;
        RtfTextDocumentBuilder::read(rtf(), document);
        m_text = document.toPlainText();
        m_textMade = true;
    }
    // Whoever asks for bytes gets UTF-8; any other type gets the QString.
    if (type.id() == QMetaType::QByteArray)
        return m_text.toUtf8();
    return m_text;
}

bool SourceMimeData::canTell() const { return document() != nullptr; }

void SourceMimeData::tell(RtfBuilder& builder) const
{
    if (const QTextDocument* source = document())
        RtfTextDocumentEvents::walk(*source, builder);
}

qsizetype SourceMimeData::sizeHint() const
{
    const QTextDocument* source = document();
    return source ? RtfTextDocumentEvents::sizeHint(*source) : 0;
}
