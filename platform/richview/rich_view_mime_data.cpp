#include "platform/richview/rich_view_mime_data.h"

#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rich_view_editor.h"

RichViewMimeData::RichViewMimeData(QByteArray ownFormat, RichDocument fragment, const RVStyle& style)
    : m_ownFormat(std::move(ownFormat)), m_fragment(std::move(fragment)), m_style(style)
{
}

QStringList RichViewMimeData::formats() const
{
    return {QString::fromLatin1(kRichViewMime), QString::fromLatin1(kRtfMime), QStringLiteral("text/plain")};
}

bool RichViewMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant RichViewMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == QLatin1String(kRichViewMime))
        return m_ownFormat;
    if (mimeType == QLatin1String(kRtfMime)) {
        if (!m_rtfMade) {
            m_rtf = richDocumentToRtf(m_fragment, m_style);
            m_rtfMade = true;
        }
        return m_rtf;
    }
    if (mimeType == QLatin1String("text/plain")) {
        const QString text = m_fragment.plainText();
        if (type.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }
    return QMimeData::retrieveData(mimeType, type);
}
