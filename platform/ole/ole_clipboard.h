#pragma once

#include "platform/ole/object_descriptor.h"
#include "platform/ole/ole_picture.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

class QMimeData;
struct EmbeddedObject;

// The OLE clipboard formats, in Qt's cross-platform naming of Windows clipboard formats.
//
// "Embedded Object": the object's storage as a flat compound file image (what the Windows
//   format carries as an IStorage), byte for byte as the object's native data came.
// "Object Descriptor": an ObjectDescriptor block (object_descriptor.h); its draw aspect lies at
//   byte 20.
// "Link Source": a link to an object; the stand-in creates no links, it is only recognised.
// "Pultimp Presentation" / "Pultimp Icon": formats of ours carrying the content picture and the
//   icon picture of the object in OlePicture's clipboard form (ole_picture.h); on Windows these
//   would be the metafile pictures of the content and the icon aspect.
inline constexpr const char* kEmbeddedObjectMime = "application/x-qt-windows-mime;value=\"Embedded Object\"";
inline constexpr const char* kObjectDescriptorMime = "application/x-qt-windows-mime;value=\"Object Descriptor\"";
inline constexpr const char* kLinkSourceMime = "application/x-qt-windows-mime;value=\"Link Source\"";
inline constexpr const char* kObjectPresentationMime = "application/x-qt-windows-mime;value=\"Pultimp Presentation\"";
inline constexpr const char* kObjectIconMime = "application/x-qt-windows-mime;value=\"Pultimp Icon\"";

// One embedded object as it goes onto the clipboard.
struct OleClipboardObject {
    QByteArray storage;      // compound file image
    QString className;       // ProgID, such as "Equation.3"
    int drawAspect = 1;      // 1 content, 4 icon
    QSize extentHimetric;    // the object's extent; empty: taken from the picture
    OlePicture presentation; // the content picture (may be empty)
    OlePicture icon;         // the icon picture (may be empty)
    QString sourceOfCopy;    // name of the document the object was copied from (may be empty)
};

class OleClipboard {
public:
    // The object of an RTF \object group: native data as storage (an OLE1 object's native data
    // that is no compound file made into one, ole1_conversion.h), class name, aspect, extent
    // from \objw/\objh (twips, converted to HIMETRIC) and the \result picture.
    static OleClipboardObject fromEmbeddedObject(const EmbeddedObject& object);

    // Adds "Embedded Object", "Object Descriptor" and the presentation formats to the data
    // (next to whatever it already carries, such as RTF). The storage is not checked here: a
    // storage that is not a compound file is refused when an object is made from it.
    static void setObject(QMimeData& data, const OleClipboardObject& object);

    // True when an embedded object can be made from the data ("Embedded Object" together with
    // "Object Descriptor") or a link ("Link Source"). Text or a bitmap alone gives false.
    static bool canCreateFromData(const QMimeData* data);
    static bool canCreateLinkFromData(const QMimeData* data);

    // Readers of the formats; nullopt / empty when the format is missing or malformed.
    static std::optional<ObjectDescriptor> descriptor(const QMimeData& data);
    static QByteArray embeddedObject(const QMimeData& data);
    // aspect 1: "Pultimp Presentation", 4: "Pultimp Icon".
    static std::optional<OlePicture> presentation(const QMimeData& data, int aspect);
};
