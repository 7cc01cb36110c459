#include "platform/richedit/source_mime_data.h"

#include "platform/richedit/source_object_clipboard.h"
#include "platform/rtf/rtf_text_document_builder.h"

#include <QTextDocument>

namespace {

const QString kTextPlain = QStringLiteral("text/plain");

} // namespace

SourceMimeData::SourceMimeData(QByteArray rtf) : m_rtf(std::move(rtf))
{
    SourceObjectClipboard::setRtf(*this, m_rtf);
}

bool SourceMimeData::hasFormat(const QString& mimeType) const
{
    return mimeType == kTextPlain || QMimeData::hasFormat(mimeType);
}

QStringList SourceMimeData::formats() const
{
    QStringList all = QMimeData::formats();
    if (!all.contains(kTextPlain))
        all.append(kTextPlain);
    return all;
}

QVariant SourceMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType != kTextPlain)
        return QMimeData::retrieveData(mimeType, type);
    if (!m_textMade) {
        QTextDocument document;
        RtfTextDocumentBuilder::read(m_rtf, document);
        m_text = document.toPlainText();
        m_textMade = true;
    }
    if (type.id() == QMetaType::QByteArray)
        return m_text.toUtf8();
    return m_text;
}
