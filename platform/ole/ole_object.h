#pragma once

#include "platform/ole/ole_picture.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;
class QPainter;
class QRect;

// An embedded object as the OLE stand-in knows it: its storage (a compound file image, kept
// byte for byte as it came, so that the importing product can recreate the object), its class,
// and the pictures its cache holds for the content and the icon aspect. There are no object
// servers here: an object cannot be opened and lists no verbs.
//
// The storages of live objects are remembered with their class (a copy streamed from one
// document into another while the first lives is not opened a second time), and their copies
// share one block. The pictures live beside them, the stand-in's counterpart of OLE's
// presentation cache keyed by the storage's bytes: an object loaded from a storage that a live
// object holds (a copy streamed into another document) shows the same picture; any other shows
// the presentation stream its storage holds (as OLE draws an object whose server is not
// running), or none until the caller draws its placeholder. A storage and its pictures are forgotten when the
// last object holding it goes, so what is remembered never outgrows the live documents.
class OleObject {
public:
    struct Verb {
        QString name;
        int verb = 0;
    };

    // Creation kind 3: from "Embedded Object" with its "Object Descriptor" and the
    // presentation formats. Throws the OLE error for a missing format or an invalid storage.
    // A storage without a presentation stream gets one made of the picture of the descriptor's
    // aspect (ole_presentation_stream.h), so that any reader can draw the object without its
    // server; every stream it came with stays byte for byte.
    static std::unique_ptr<OleObject> createFromData(const QMimeData& data);
    // Creation kind 1: a compound file on disk becomes the storage of the new object. Throws
    // the OLE error for a missing file, and for any other file (no packager server here).
    static std::unique_ptr<OleObject> createFromFile(const QString& fileName);
    // Loads an object from its storage. Throws the OLE error for an invalid storage. Pictures
    // come from the cache below, else from the storage's presentation stream.
    static std::unique_ptr<OleObject> load(const QByteArray& storage);
    // The storage's bytes checked as load checks them: the OLE error for an invalid storage,
    // else the same bytes, shared with the copy a live object holds.
    static QByteArray checkedStorage(const QByteArray& storage);
    // The class id of the storage's root as CompoundFile::rootClassId gives it; a valid storage
    // is checked on the way.
    static std::optional<QByteArray> rootClassId(const QByteArray& storage);
    // How many distinct storages live objects hold (and so how many are remembered).
    static qsizetype liveStorageCount();

    ~OleObject();
    OleObject(const OleObject&) = delete;
    OleObject& operator=(const OleObject&) = delete;

    const QByteArray& storage() const { return m_storage; }
    QString className() const { return m_className; }

    // The extent the object reports for an aspect, in HIMETRIC; nullopt when it knows none.
    std::optional<QSize> extent(int aspect) const;
    // Tells the object its extent for an aspect. An object that has a picture keeps the
    // extent of its picture, as an object whose server is not running does.
    void setExtent(int aspect, const QSize& himetric);
    // Sets the picture of the icon aspect (the class's default icon when the picture is empty).
    void setIconPicture(const OlePicture& picture);
    const OlePicture& picture(int aspect) const;

    // Draws the aspect's picture into the rectangle; false when there is nothing it can draw.
    bool draw(QPainter& painter, const QRect& target, int aspect) const;

    // No server: no verbs, and running a verb fails with the OLE error.
    QList<Verb> verbs() const { return {}; }
    [[noreturn]] void doVerb(int verb) const;

private:
    OleObject() = default;
    static std::unique_ptr<OleObject> loadStorage(const QByteArray& storage, bool presentationFromStorage);
    void rememberPictures() const;
    void addPresentationStream(int aspect);

    QByteArray m_storage;
    bool m_holdsEntry = false; // counted among the users of m_storage's entry
    // The storage the object came with when a presentation was added to it: it stays known
    // while the object lives, so that copies of it (the source's) are not opened again.
    QByteArray m_source;
    bool m_holdsSource = false;
    QString m_className;
    OlePicture m_content;
    OlePicture m_icon;
    std::optional<QSize> m_contentExtent; // HIMETRIC
};
