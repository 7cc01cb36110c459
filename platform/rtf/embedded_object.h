#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QTextFormat>

// An embedded (OLE) object of a source document, as RTF's \object group carries it: the OLE1
// stream of \objdata decoded, and the \result picture that shows it.
struct EmbeddedObject {
    bool linked = false;       // \objlink rather than \objemb
    QString className;         // \objclass, or the OLE1 stream's class name
    QString topic;             // OLE1 topic and item names
    QString item;
    QByteArray nativeData;     // the OLE1 native data: for current objects a compound file image
    QByteArray oleStream;      // the whole \objdata bytes as they came, for writing them back
    int drawAspect = 1;        // 1 content, 4 icon
    QSize sizeTwips;           // \objw / \objh
    QByteArray pictureFormat;  // of the \result picture: "png", "jpeg", "emf", "wmf", "dib", "bmp"
    QByteArray pictureData;
    QSize pictureSize;         // pixels, as the picture is shown
};
Q_DECLARE_METATYPE(EmbeddedObject)

// In a QTextDocument an embedded object is one position: QChar::ObjectReplacementCharacter with
// a QTextCharFormat whose objectType() is kEmbeddedObjectFormatType and whose property
// kEmbeddedObjectProperty holds the EmbeddedObject as a QVariant.
inline constexpr int kEmbeddedObjectFormatType = QTextFormat::UserObject + 1;
inline constexpr int kEmbeddedObjectProperty = QTextFormat::UserProperty + 1;
