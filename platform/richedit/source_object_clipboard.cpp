/*
 * Fills mime data supplied by the caller, with RTF under three names or with an embedded object
 * converted by OleClipboard.
 */
#include "platform/richedit/source_object_clipboard.h"

#include "platform/ole/ole_clipboard.h"
#include "platform/rtf/embedded_object.h"

#include <QMimeData>

namespace SourceObjectClipboard {

void setRtf(QMimeData& data, const QByteArray& rtf)
{
    // SourceMimeData matches these same strings in rtfNames(), so both lists must change together.
    data.setData(QStringLiteral("text/rtf"), rtf);
    data.setData(QStringLiteral("application/rtf"), rtf);
    data.setData(QStringLiteral("application/x-qt-windows-mime;value=\"Rich Text Format\""), rtf);
}

void setObject(QMimeData& data, const EmbeddedObject& object)
{
    OleClipboard::setObject(data, OleClipboard::fromEmbeddedObject(object));
}

} // namespace SourceObjectClipboard
