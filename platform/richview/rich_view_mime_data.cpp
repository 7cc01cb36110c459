/*
 * Offers one copied fragment in several formats and builds each only when it is asked for. The two
 * costly conversions are kept after the first request; plain text is built anew on every request.
 * Nothing here changes the fragment or the style after construction, so a kept result stays valid.
 */
#include "platform/richview/rich_view_mime_data.h"

#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/rvf_writer.h"

RichViewMimeData::RichViewMimeData(RichDocument fragment, const RVStyle& style, RVFOptions ownFormatOptions)
    : m_fragment(std::move(fragment)), m_style(style), m_ownFormatOptions(ownFormatOptions)
{
}

QStringList RichViewMimeData::formats() const
{
    return {QString::fromLatin1(kRichViewMime), QString::fromLatin1(kRtfMime), QStringLiteral("text/plain")};
}

bool RichViewMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant RichViewMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == QLatin1String(kRichViewMime)) {
        // A flag of its own marks the result as made, so an empty result is not built again.
        if (!m_ownFormatMade) {
            m_ownFormat = RvfWriter::write(m_fragment, m_style, m_ownFormatOptions);
            m_ownFormatMade = true;
        }
        return m_ownFormat;
    }
    if (mimeType == QLatin1String(kRtfMime)) {
        if (!m_rtfMade) {
            m_rtf = richDocumentToRtf(m_fragment, m_style);
            m_rtfMade = true;
        }
        return m_rtf;
    }
    if (mimeType == QLatin1String("text/plain")) {
        const QString text = m_fragment.plainText();
        // A caller asking for bytes gets UTF-8; other requested types get the QString.
        if (type.id() == QMetaType::QByteArray)
            return text.toUtf8();
        return text;
    }
    return QMimeData::retrieveData(mimeType, type);
}
