#pragma once

#include <QByteArray>

class QMimeData;
struct EmbeddedObject;

// What the source editor puts on the clipboard beside its text.
namespace SourceObjectClipboard {

// The RTF names of the clipboard: "text/rtf", "application/rtf" and the Windows format "Rich
// Text Format" in Qt's naming.
void setRtf(QMimeData& data, const QByteArray& rtf);
// The object's own data for a selection of exactly one embedded object: "Embedded Object" (its
// storage) and "Object Descriptor" (draw aspect at byte 20), as platform/ole writes them.
void setObject(QMimeData& data, const EmbeddedObject& object);

} // namespace SourceObjectClipboard
