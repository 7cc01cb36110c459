/*
 * Takes dropped data into the document as a paste at the drop point; entering, moving and dropping
 * all repeat the same test.
 */
#include "platform/richview/widget/rich_view_edit.h"

#include <QDropEvent>
#include <QMimeData>

// What is dropped goes in as a copy: dragged out of the source editor, say, it stays there.

bool RichViewEdit::takesDrop(const QMimeData* mime, Qt::DropActions actions) const
{
    return !readOnly() && mime && (actions & Qt::CopyAction) && canPaste(*mime);
}

void RichViewEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void RichViewEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!takesDrop(event->mimeData(), event->possibleActions())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void RichViewEdit::dropEvent(QDropEvent* event)
{
    if (!takesDrop(event->mimeData(), event->possibleActions())) {
        event->ignore();
        return;
    }
    // The paste is handed no position, so an empty selection at the drop point has to be set
    // first.
    const RichViewCaret at = positionAt(event->position().toPoint());
    selectRange(at.item, at.offset, at.item, at.offset);
    pasteSafely(event->mimeData());
    setFocus(Qt::MouseFocusReason);
    // If a proposed move stood, the source would take its own data away.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
