#pragma once

#include "platform/rtf/embedded_object.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <optional>

class ConversionList;
class QMimeData;
class QTextDocument;
class SourceMimeData;

// The source editor: a rich edit control over a QTextDocument, with the operations the
// system's logic calls on it. Positions are characters from 0 as the document counts them (a
// paragraph break is one position); an embedded object (platform/rtf/embedded_object.h) is one
// position. A selection is a start and a length. All calls on the user-interface thread.
class RichEdit : public QTextEdit {
    Q_OBJECT
public:
    // The flags the selection type reports, as the Windows rich edit control has them.
    enum SelectionTypeFlag : unsigned {
        SelText = 0x1,        // at least one position that is not an embedded object
        SelObject = 0x2,      // at least one embedded object
        SelMultiChar = 0x4,   // more than one position that is not an embedded object
        SelMultiObject = 0x8, // more than one embedded object
    };
    using SelectionType = unsigned;

    // conversions: the list loadFromFile uses; null for ConversionList::global(). The list
    // outlives the editor.
    explicit RichEdit(QWidget* parent = nullptr, ConversionList* conversions = nullptr);
    ~RichEdit() override;

    ConversionList& conversions() const { return *m_conversions; }
    void setConversions(ConversionList* conversions);

    // --- the text ---
    // The whole text as one string, in which a paragraph break counts two characters ("\r\n"),
    // so its length is at least the number of positions. An embedded object is U+FFFC.
    QString text() const;
    // The number of positions (the document's characters without its closing paragraph end).
    int positionCount() const;

    // --- selection ---
    int selStart() const;
    // The selection becomes empty at p (clamped to the document).
    void setSelStart(int p);
    int selLength() const;
    // The selection becomes the n positions from the current selection start (clamped).
    void setSelLength(int n);
    // setSelStart(p) then setSelLength(n).
    void select(int p, int n);
    SelectionType selectionType() const;
    // Replaces the selected positions by the text (inserted when the selection is empty; an
    // empty text deletes them). The text takes the character format in front of the
    // selection, without any object. The caret ends after the text.
    void setSelText(const QString& text);

    // The same on the given positions, leaving the selection alone (and with it the view, which
    // would otherwise be laid out to show the caret): for walks over long documents.
    void replaceRange(int start, int length, const QString& text);
    // The character format that text inserted at the position takes (as setSelText gives it).
    QTextCharFormat insertionFormat(int position) const;

    // Searches forward for the text in the positions from start to start + length, without
    // regard to case; the position of the first match or -1. The selection is not changed.
    int findText(const QString& text, int start, int length) const;

    // --- the clipboard ---
    // The selection as the clipboard gets it: RTF with its embedded objects and plain text;
    // for a selection of exactly one embedded object also the object's own data ("Embedded
    // Object", "Object Descriptor" and its pictures, platform/ole/ole_clipboard.h). The RTF is
    // made when asked for (source_mime_data.h); a copy of the whole document refers to it, and
    // the editor makes the RTF of such copies before anything changes the document through
    // it: its operations, the user's edits, loading, clearing, its destruction. Whoever
    // changes sourceDocument() directly leaves such a copy without RTF.
    QMimeData* createMimeDataForSelection() const;
    // Puts createMimeDataForSelection() on the system clipboard.
    void copyToClipboard() const;
    // The same for the given positions, leaving the selection alone.
    QMimeData* createMimeDataForRange(int start, int length) const;
    void copyRangeToClipboard(int start, int length) const;

    // --- undo ---
    void clearUndo();
    // Joins every change until endEditBlock() into one undo step. Blocks nest.
    void beginEditBlock();
    void endEditBlock();

    // While paused, the document is not laid out at all (the view shows an empty page): for
    // walks that visit or change a long document in many places, which would otherwise lay
    // it out again and again, and for an editor that is never shown. resumeLayout() gives the
    // document back to the view, which lays it out afresh, lazily. Pauses nest; document() is
    // the view's, sourceDocument() the one the operations work on. While paused, use the
    // operations on ranges (replaceRange, copyRangeToClipboard, findText, the object
    // positions), not those on the view's selection; a document loaded meanwhile replaces the
    // paused one and is shown when the pause ends.
    void pauseLayout();
    void resumeLayout();
    QTextDocument* sourceDocument() const;

    // --- loading ---
    // Lines.LoadFromFile: replaces the whole content by the file's content through the
    // conversion list. Throws PlatformError (conversion_list.h); on failure the content is
    // left as it was. While the layout is paused, the new content waits for its end.
    void loadFromFile(const QString& fileName);
    // Replaces the whole content by the document, which the editor takes over.
    void setSourceDocument(std::unique_ptr<QTextDocument> document);
    // Empties the source document (the paused one while the layout is paused).
    void clearSourceDocument();

    // --- embedded objects, for walks that would otherwise visit every position ---
    // The positions of all embedded objects, ascending.
    QList<int> embeddedObjectPositions() const;
    bool isEmbeddedObjectAt(int position) const;
    std::optional<EmbeddedObject> embeddedObjectAt(int position) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    // The user's edits through the view (keys, input method, drops, the context menu, pastes)
    // settle the clipboard's copies first.
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void registerObjectHandler(QTextDocument& document);
    QTextCursor rangeCursor(int start, int length) const;
    static void replaceText(QTextCursor& cursor, const QString& text);
    QMimeData* createMimeData(const QTextCursor& cursor) const;
    // Makes the RTF of every copy of the whole document still on a clipboard: before a change.
    void settleCopies();
    void setCopiesRelayingOut(bool relayingOut);

    ConversionList* m_conversions;
    QObject* m_objectHandler = nullptr; // a child of the editor
    QTextDocument* m_paused = nullptr;  // the source document while its layout is paused
    int m_pauseDepth = 0;
    // The copies of the whole document made so far (the clipboard deletes those it lets go).
    mutable QList<QPointer<SourceMimeData>> m_liveCopies;
    int m_editBlockDepth = 0;
};
