#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/rvf_format.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;
class QMimeData;
class QWidget;
struct RichViewEditorPrivate;


// The clipboard format names of the rich document (Qt's cross-platform naming of Windows
// clipboard formats).
inline constexpr const char* kRichViewMime = "application/x-qt-windows-mime;value=\"RichView Format\"";
// RTF is written under kRtfMime; paste also takes the other two names other programs use.
inline constexpr const char* kRtfMime = "text/rtf";
inline constexpr const char* kRtfMimeAlternatives[] = {"application/rtf",
                                                       "application/x-qt-windows-mime;value=\"Rich Text Format\""};

struct RVSelection {
    int startItem = 0;
    int startOffset = 0;
    int endItem = 0;
    int endOffset = 0;
};

// The rich document editor without its drawing: a document, the style sheet it refers to, a
// selection and caret, undo groups, the modified flag and every operation the system calls.
// RichViewEdit (widget/) is this editor with a view; the system's logic takes a RichViewEditor&
// and runs the same with or without a window. All calls on the user-interface thread.
//
// Offsets inside an item: in a text item 1 (before the first character) to length + 1 (after
// the last); in any other item 0 (before) and 1 (after).
//
// Where the code is:
//   rich_view_editor.cpp            the document, the selection and the editing operations:
//                                   typing, breaks, delete, insertControl, insertFragment,
//                                   item properties, clear and setDocument
//   rich_view_editor_undo.cpp       undo groups, undo and redo
//   rich_view_editor_search.cpp     searchText
//   rich_view_editor_styles.cpp     applyTextStyle, deleteUnusedStyles, the merging of a
//                                   fragment's styles into the sheet
//   rich_view_editor_clipboard.cpp  the own format (saveRVF, loadRVF), selectionDocument, copy
//                                   and paste
//   rich_view_editor_private.h      the editor's inner state (items, selection, undo records,
//                                   the changed range) and the helpers the files above share
class RichViewEditor {
public:
    explicit RichViewEditor(RVStyle& style);
    virtual ~RichViewEditor();
    RichViewEditor(const RichViewEditor&) = delete;
    RichViewEditor& operator=(const RichViewEditor&) = delete;

    // --- settings ---
    RVStyle& style() { return m_style; }
    const RVStyle& style() const { return m_style; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    int maxTextWidth() const { return m_maxTextWidth; }
    void setMaxTextWidth(int width) { m_maxTextWidth = width; }
    RVReaderStyleMode rtfReadStyleMode() const { return m_rtfStyleMode; }
    void setRtfReadStyleMode(RVReaderStyleMode mode) { m_rtfStyleMode = mode; }
    RVFOptions rvfOptions() const { return m_rvfOptions; }
    void setRvfOptions(RVFOptions options) { m_rvfOptions = options; }

    // --- the document ---
    const RichDocument& document() const;
    int itemCount() const;
    QString itemText(int itemNo) const;
    int itemStyle(int itemNo) const;
    // The offset before / after an item (1 and length + 1 for text, 0 and 1 otherwise).
    int offsetBefore(int itemNo) const;
    int offsetAfter(int itemNo) const;

    // --- selection ---
    // Selects from (startItem, startOffset) to (endItem, endOffset); a start offset of 0 is the
    // item's beginning, an end offset beyond the item is its end. The caret goes to the end.
    void selectRange(int startItem, int startOffset, int endItem, int endOffset);
    // The bounds as made by selectRange (not put into order).
    RVSelection selectionBounds() const;
    bool hasSelection() const;
    int currentItemNo() const;    // the item at the caret, -1 in an empty document
    // Its style number; in an empty document the current text style.
    int currentItemStyle() const;
    // The text style for typing. With a selection whose caret item is a text item: that item's
    // own style. With a bare caret in text: the item's style, unless that style has
    // rvprDoNotAutoSwitch, then the last style taken without it. Elsewhere the last style taken.
    int currentTextStyle() const;
    // Sets the style of the selected text items; other items keep theirs. A text item selected
    // in part is split so that only the selected characters change; whole items never merge.
    void applyTextStyle(int styleNo);

    // Searches forward from the caret inside the texts of text items (a match never spans two
    // items), without regard to case and not by whole words; on success selects the found
    // characters and returns true.
    bool searchText(const QString& text);

    // --- editing ---
    // Deletes the selected characters and items; the selection becomes an empty caret where
    // they stood. Paragraphs the selection crosses merge. A text item emptied inside a
    // paragraph goes (the caret then ends the item before it); one emptied at a paragraph's
    // start stays as an empty item, so the caret keeps its place in front of what follows.
    void deleteSelection();
    // Typing at the caret in the current text style (replaces the selection).
    void insertText(const QString& text);
    void insertParagraphBreak();
    // A new line inside the paragraph at the caret (replaces the selection); the caret goes to
    // the new line's start.
    void insertLineBreak();
    // Deletes the selection, then inserts a control item at the caret with the given item name
    // and vertical alignment; the control becomes a hidden child of the host widget and the new
    // item the current item. Refused (false, control destroyed) when read-only.
    bool insertControl(const QString& name, std::unique_ptr<RichControl> control, int vAlign);
    // Inserts a document fragment at the caret, merging its styles (rvrsAddIfNeeded).
    void insertFragment(const RichDocument& fragment, const RVStyle& fragmentStyle);

    void beginItemModify(int itemNo);
    void endItemModify(int itemNo);
    void setCurrentItemIntProperty(const QString& name, int value, bool relayout);
    // Marks the editor modified and reports the change (onChange).
    void change();

    // Removes all items, forgets undo and redo, clears the modified flag.
    void clear();
    // Replaces the content by a document whose style numbers refer to style() (as clear(),
    // then the document); the caret goes to the start.
    void setDocument(RichDocument document);
    // Lays the document out / scrolls to its first line; no work without a view.
    virtual void format();
    virtual void scrollToTop();

    // --- undo ---
    // Each editing operation is one undo step. beginUndoGroup opens a named step that takes
    // the next operation and, while undo group mode is on, every further one; undo takes the
    // whole step back at once.
    void beginUndoGroup(const QString& name);
    void setUndoGroupMode(bool on);
    bool undoGroupMode() const;
    bool canUndo() const;
    bool canRedo() const;
    QString undoName() const; // name of the step undo would take back
    void undo();
    void redo();

    // Set by every editing operation, undo and redo; cleared by clear() and loadRVF().
    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    // Whether a table cell is being edited through an inner editor.
    bool inplaceEditorActive() const;

    // --- styles ---
    // Deletes the text, paragraph and list styles no item uses (of the chosen kinds) and
    // renumbers the items to the remaining ones. Text and paragraph style 0 always stay, so the
    // sheet keeps a style for typing. Undo and redo are forgotten: their items carry the old
    // numbers.
    void deleteUnusedStyles(bool textStyles, bool paraStyles, bool listStyles);

    // --- own format and clipboard ---
    // Writes the whole document (or the selection) in the document's own format under the
    // editor's RVFOptions. Returns false when it could not write everything.
    bool saveRVF(QIODevice& device, bool selectionOnly) const;
    // The whole document as saveRVF writes it, handed over without a stream; empty when it
    // could not be written.
    QByteArray saveRVFBytes() const;
    // Replaces the document by the one read, and each style list the file carries replaces the
    // sheet's; document properties only with rvfoLoadDocProperties. Throws PlatformError on
    // damaged input (see RvfReader) and then changes nothing.
    void loadRVF(QIODevice& device);
    // A deep copy of the selected items, partly selected text items cut to the selection; its
    // style numbers refer to style(). Empty without a selection.
    RichDocument selectionDocument() const;
    // The selection as our own format, RTF and plain text; the caller owns the result.
    QMimeData* createMimeDataForSelection() const;
    // Copies the selection to the system clipboard; nothing without a selection.
    void copy() const;
    // Inserts the clipboard's content at the caret: our own format first, then RTF, then plain
    // text, then a bitmap (a PNG picture item). Styles merge as rvrsAddIfNeeded. The editor
    // becomes modified when something was inserted. Damaged own-format or RTF data throws
    // PlatformError and leaves the document as it was. Refused when read-only.
    void paste();
    void pasteMimeData(const QMimeData& data);
    // Whether data holds a format that pasteMimeData takes.
    static bool canPaste(const QMimeData& data);

    // The widget that inserted controls become children of (the view, when there is one). It
    // must outlive the editor's items: the items own their controls and delete them.
    virtual QWidget* hostWidget() const { return nullptr; }

protected:
    // insertFragment for a fragment the editor may take apart.
    void insertOwnedFragment(RichDocument fragment, const RVStyle& fragmentStyle);

    // Hooks for the view.
    virtual void onItemsChanged(int firstItem, int lastItem) { (void)firstItem; (void)lastItem; }
    virtual void onSelectionChanged() {}
    virtual void onChange() {}

private:
    // The shared frame of an edit step: the selection deleted first (the caret where it began),
    // the changed items, the selection and the change reported last.
    void removeSelectedForInsert();
    void reportEdit(int firstItem, int lastItem);
    void reportDirtyEdit();
    // Undo (fromUndo) or redo: takes the newest step of that history back, files the step that
    // reverses it in the other history and reports the change.
    void takeStep(bool fromUndo);

    RVStyle& m_style;
    std::unique_ptr<RichViewEditorPrivate> d;
    bool m_readOnly = false;
    bool m_modified = false;
    int m_maxTextWidth = 680;
    RVReaderStyleMode m_rtfStyleMode = RVReaderStyleMode::rvrsAddIfNeeded;
    RVFOptions m_rvfOptions = kDefaultRVFOptions;
};
