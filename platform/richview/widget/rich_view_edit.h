#pragma once

#include "platform/richview/rich_view_editor.h"
#include "platform/richview/widget/rich_view_caret.h"

#include <QAbstractScrollArea>
#include <QTimer>

#include <functional>
#include <memory>

class RichViewLayout;
class RichViewPictureCache;

// The rich document editor with a view: the editor of rich_view_editor.h shown in a scroll
// area. The document stays the one truth; the view lays out only the paragraphs it shows and
// relays out those an edit touched. Lines wrap at maxTextWidth() also when the view is wider.
// Inserted controls become children of the viewport, placed at their items.
class RichViewEdit : public QAbstractScrollArea, public RichViewEditor {
    Q_OBJECT
public:
    explicit RichViewEdit(RVStyle& style, QWidget* parent = nullptr);
    ~RichViewEdit() override;

    void format() override;
    void scrollToTop() override;
    QWidget* hostWidget() const override;

    // The caret's rectangle in viewport coordinates (for tests and input methods).
    QRect caretRect() const;
    // The item and offset under a viewport point.
    RichViewCaret positionAt(const QPoint& viewportPoint) const;
    // Scrolls so that the caret is in view.
    void ensureCaretVisible();

    // Application-wide handler for the message of a paste the editor refuses (damaged
    // clipboard data); the program shows it through its default error handling. Without one
    // the editor shows the message in a box of its own.
    static void setErrorHandler(std::function<void(const QString&)> handler);

signals:
    // After every change of the content (typing, paste, undo...).
    void contentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Drops (rich_view_edit_drop.cpp): what a paste takes, put where it is dropped.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void onItemsChanged(int firstItem, int lastItem) override;
    void onSelectionChanged() override;
    void onChange() override;

private:
    int wrapWidth() const;
    void syncWidth() const;
    // Lays out what the viewport shows (it may refine heights above the view's end).
    void layoutVisible() const;
    void updateScrollBars();
    void placeControls();
    void scheduleRefresh();
    QRectF caretContentRect(RichViewCaret at) const;
    RichViewCaret hit(const QPointF& contentPoint) const;
    QPointF contentOffset() const;
    // Moves the caret (and with `extend` the selection's end only).
    void moveTo(RichViewCaret to, bool extend, bool keepColumn = false);
    RichViewCaret caret() const;
    bool handleEditKey(QKeyEvent* event);
    bool handleMoveKey(QKeyEvent* event);
    // Pastes the data (the clipboard's when null); damaged data is refused with a message.
    void pasteSafely(const QMimeData* mime = nullptr);
    // Whether a drop of the data may go in: what a paste takes, as a copy.
    bool takesDrop(const QMimeData* mime, Qt::DropActions actions) const;

    std::unique_ptr<RichViewPictureCache> m_pictures;
    std::unique_ptr<RichViewLayout> m_layout;
    QTimer m_blink;
    QTimer m_refresh;
    QTimer m_autoScroll; // while a drag holds the mouse above or below the view
    QPoint m_dragPoint;
    // Changes while hidden (REL and RER are never shown) only mark the layout stale.
    mutable bool m_stale = false;
    bool m_relayoutAll = false; // a control changed its size
    // What the next refresh repaints: the changed paragraphs when their heights stayed, the
    // old and new caret or selection; everything when more moved.
    bool m_updateAll = true;
    bool m_selectionChanged = false;
    int m_reports = 0;
    int m_changedFirst = 0;
    int m_changedLast = 0;
    int m_heightBefore = 0;
    int m_paragraphsBefore = 0;
    QRect m_paintedCaret;
    bool m_paintedSelection = false;
    RichViewCaret m_paintedFrom;
    RichViewCaret m_paintedTo;
    void repaintChanges();
    QRect band(int firstItem, int lastItem) const;
    bool m_caretShown = true;
    bool m_dragging = false;
    RichViewCaret m_anchor;
    qreal m_column = -1; // the x the caret keeps on vertical moves
    static constexpr int kMargin = 4;
};
