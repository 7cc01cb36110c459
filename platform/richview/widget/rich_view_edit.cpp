/*
 * Shows the editor's document in a scrolling viewport and turns keys, mouse, menu and input method
 * events into calls of the inherited editor. An edit comes back through onItemsChanged and
 * onSelectionChanged, which mark what changed and start a zero timer; its refresh then lays out
 * the visible paragraphs, sets the scroll bars, places the embedded controls and repaints. Layout
 * positions are content coordinates, and contentOffset() leads from them to the viewport. A hidden
 * view is only marked stale, so code that reads the layout has to go through syncWidth() first,
 * which makes up the rebuild.
 */
#include "platform/richview/widget/rich_view_edit.h"

#include "platform/richview/widget/rich_view_layout.h"
#include "platform/richview/widget/rich_view_picture_cache.h"
#include "platform/ui/focus_keys.h"
#include "platform/ui/platform_error.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Two ends of a selection in document order. The editor's own selection runs from where it was
// begun to the caret, which may lie earlier in the text.
struct Ordered {
    RichViewCaret from;
    RichViewCaret to;
};

// One handler shared by all views. While it is empty, pasteSafely shows a message box.
std::function<void(const QString&)> g_errorHandler;

// Compares the item first and the offset only within the same item, so {2, 9} comes before {3, 1}.
bool before(RichViewCaret a, RichViewCaret b) { return a.item < b.item || (a.item == b.item && a.offset < b.offset); }

// A selection drawn backwards from {3, 5} to {1, 2} comes out as from {1, 2} to {3, 5}.
Ordered ordered(const RVSelection& s)
{
    RichViewCaret a{s.startItem, s.startOffset};
    RichViewCaret b{s.endItem, s.endOffset};
    if (before(b, a))
        std::swap(a, b);
    return {a, b};
}

} // namespace

// The layout's initialiser dereferences m_pictures, so the class has to declare the picture cache
// ahead of the layout.
RichViewEdit::RichViewEdit(RVStyle& style, QWidget* parent)
    : QAbstractScrollArea(parent), RichViewEditor(style), m_pictures(std::make_unique<RichViewPictureCache>()),
      m_layout(std::make_unique<RichViewLayout>(document(), RichViewEditor::style(), *m_pictures))
{
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends the widget no input method events.
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true); // the pointing hand over hypertext
    viewport()->setAcceptDrops(true);
    // paintEvent fills the background itself.
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(20);
    // The flash time covers a whole on and off cycle, so each phase gets half of it: 1000 ms gives
    // 500.
    m_blink.setInterval(QApplication::cursorFlashTime() > 0 ? QApplication::cursorFlashTime() / 2 : 500);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretShown = !m_caretShown;
        // The caret is one pixel wide, so a blink repaints just its strip with a small margin.
        viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
    });
    // Scroll range and controls follow the layout after the events that changed it.
    m_refresh.setSingleShot(true);
    // Zero lets the timer fire once control is back in the event loop, so the reports of one
    // operation share one refresh.
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        // Set by eventFilter when a control took a new size.
        if (m_relayoutAll) {
            m_relayoutAll = false;
            m_layout->rebuild();
            viewport()->update();
        }
        // The order matters: laying out the visible paragraphs can change heights, which the
        // scroll range and the places of the controls depend on. repaintChanges comes last because
        // it compares the final heights and then clears the marks.
        layoutVisible();
        updateScrollBars();
        placeControls();
        repaintChanges();
    });
    m_autoScroll.setInterval(50);
    connect(&m_autoScroll, &QTimer::timeout, this, [this] {
        QScrollBar* v = verticalScrollBar();
        const int y = m_dragPoint.y();
        // How far the mouse is past the edge: y = -30 gives -30, and y = 430 in a view 400 high
        // gives 30. A point inside the view would give a wrong negative step, so mouseMoveEvent
        // has to stop the timer when the mouse comes back.
        const int step = y < 0 ? y : y - viewport()->height();
        if (!m_dragging || step == 0 || itemCount() == 0) {
            m_autoScroll.stop();
            return;
        }
        // The further out the mouse, the faster the scrolling, up to 200 pixels a tick.
        v->setValue(v->value() + std::clamp(step, -200, 200));
        // After the scroll the same viewport point lies over other text, so the selection is
        // extended although the mouse did not move.
        const RichViewCaret at = positionAt(m_dragPoint);
        selectRange(m_anchor.item, m_anchor.offset, at.item, at.offset);
    });
    m_layout->setWidth(wrapWidth());
    m_layout->rebuild();
}

// Defined here, where the included headers make the layout and the picture cache complete types,
// as their unique_ptr members need for deletion.
RichViewEdit::~RichViewEdit() = default;

// Drops the cached pictures and lays out the whole document again.
void RichViewEdit::format()
{
    m_pictures->clear();
    if (!isVisible()) {
        // As after any other change: a hidden view is laid out when it is shown or asked.
        m_stale = true;
        return;
    }
    // Cleared before updateScrollBars, whose syncWidth would otherwise rebuild a second time.
    m_stale = false;
    m_layout->rebuild();
    updateScrollBars();
    scheduleRefresh();
    viewport()->update();
}

void RichViewEdit::scrollToTop() { verticalScrollBar()->setValue(0); }

QWidget* RichViewEdit::hostWidget() const { return viewport(); }

int RichViewEdit::wrapWidth() const
{
    // The viewport less both margins, at least 40 and at most maxTextWidth(). The inner max keeps
    // the upper bound from falling under the lower one, which std::clamp does not allow: a
    // maxTextWidth() of 0 gives a width of 40.
    return std::clamp(viewport()->width() - 2 * kMargin, 40, std::max(40, maxTextWidth()));
}

// Brings the layout up to date before it is read. The width goes in first, so a rebuild that was
// put off works with the current one.
void RichViewEdit::syncWidth() const
{
    m_layout->setWidth(wrapWidth());
    if (m_stale) {
        m_stale = false;
        m_layout->rebuild();
    }
}

// Added to a content point it gives the viewport point, subtracted it leads back. Scrolled down by
// 100, content y 250 appears at kMargin + 150.
QPointF RichViewEdit::contentOffset() const
{
    return QPointF(kMargin - horizontalScrollBar()->value(), kMargin - verticalScrollBar()->value());
}

void RichViewEdit::layoutVisible() const
{
    syncWidth();
    if (m_layout->paragraphCount() == 0)
        return;
    // The view's edges in content coordinates. At the very top this is -kMargin, hence the max
    // below.
    const int top = verticalScrollBar()->value() - kMargin;
    const int bottom = top + viewport()->height();
    int p = m_layout->paragraphAt(std::max(0, top));
    const int first = p;
    // Called for its effect of laying the paragraph out. top(p) is asked again in each round,
    // because the heights of the paragraphs above may just have changed.
    for (; p < m_layout->paragraphCount() && m_layout->top(p) <= bottom; ++p)
        m_layout->paragraph(p);
    // p is now one past the last visible paragraph, so first and p form a half-open range.
    m_layout->trim(first, p);
}

void RichViewEdit::updateScrollBars()
{
    syncWidth();
    const int total = m_layout->totalHeight() + 2 * kMargin;
    QScrollBar* v = verticalScrollBar();
    v->setPageStep(viewport()->height());
    v->setSingleStep(20);
    // Content 1000 high in a view of 400 gives the range 0 to 600; content that fits gives 0 to 0.
    v->setRange(0, std::max(0, total - viewport()->height()));
    // The widest laid-out paragraph can exceed the wrap width, and the range has to reach its
    // right end.
    const int wide = std::max(m_layout->widestLaidOut(), m_layout->width()) + 2 * kMargin;
    QScrollBar* h = horizontalScrollBar();
    h->setPageStep(viewport()->width());
    h->setRange(0, std::max(0, wide - viewport()->width()));
}

void RichViewEdit::scheduleRefresh()
{
    // A timer already running is left alone, so repeated calls do not push the refresh back.
    if (!m_refresh.isActive())
        m_refresh.start();
}

// Works in three passes: clear the on-screen mark of the controls placed before, move and mark
// those in the visible paragraphs, then put the unmarked ones out of sight. The dynamic properties
// tell these controls from other children of the viewport, which are not touched.
void RichViewEdit::placeControls()
{
    QWidget* host = viewport();
    const QPointF offset = contentOffset();
    // Controls outside the view keep their place off screen; those in view follow their item.
    for (QObject* child : host->children()) {
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property("pultimpPlaced").toBool())
            w->setProperty("pultimpOnScreen", false);
    }
    if (m_layout->paragraphCount() > 0) {
        const int top = verticalScrollBar()->value() - kMargin;
        const int bottom = top + viewport()->height();
        for (int p = m_layout->paragraphAt(std::max(0, top));
             p < m_layout->paragraphCount() && m_layout->top(p) <= bottom; ++p) {
            const RichViewParagraph& paragraph = m_layout->paragraph(p);
            for (const auto& placed : paragraph.controls()) {
                QWidget* w = placed.widget;
                if (w->parentWidget() != host) {
                    // setParent hides a widget, so it has to be shown again.
                    w->setParent(host); // controls that came in by paste or load
                    w->show();
                }
                // The control's rectangle is relative to its paragraph, so the paragraph's top and
                // the content offset are added.
                w->move(placed.rect.topLeft() + QPoint(int(offset.x()), int(offset.y()) + m_layout->top(p)));
                if (!w->property("pultimpPlaced").toBool())
                    w->installEventFilter(this); // a control that changes its size moves the text
                w->setProperty("pultimpPlaced", true);
                w->setProperty("pultimpOnScreen", true);
            }
        }
    }
    for (QObject* child : host->children()) {
        // Moving the control away leaves its shown state and focus as they are, which hide() would
        // not.
        if (auto* w = qobject_cast<QWidget*>(child); w && w->property("pultimpPlaced").toBool()
                                                     && !w->property("pultimpOnScreen").toBool())
            w->move(-30000, -30000);
    }
}

void RichViewEdit::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    // Compared further down: layoutVisible may replace heights and so shift paragraphs outside the
    // rectangle being painted.
    const int heightBefore = m_layout->totalHeight();
    layoutVisible();
    // What this paint shows is kept for repaintChanges, which has to cover the old selection and
    // caret as well as the new ones.
    m_paintedSelection = hasSelection();
    m_paintedCaret = caretRect();
    {
        const Ordered painted = ordered(selectionBounds());
        m_paintedFrom = painted.from;
        m_paintedTo = painted.to;
    }
    if (m_layout->totalHeight() != heightBefore && event->rect() != viewport()->rect())
        viewport()->update(); // heights moved under a partial repaint: the rest follows
    if (m_layout->paragraphCount() == 0) {
        if (hasFocus() && m_caretShown && !readOnly())
            painter.fillRect(caretRect(), palette().text());
        return;
    }
    const QPointF offset = contentOffset();
    const QRect clip = event->rect();
    const Ordered sel = ordered(selectionBounds());
    const bool selecting = hasSelection();
    // The clip rectangle in content coordinates, to compare with the paragraph tops.
    const int top = int(clip.top() - offset.y());
    const int bottom = int(clip.bottom() - offset.y());
    for (int p = m_layout->paragraphAt(std::max(0, top)); p < m_layout->paragraphCount(); ++p) {
        const int y = m_layout->top(p);
        if (y > bottom)
            break;
        const RichViewParagraph& paragraph = m_layout->paragraph(p);
        if (y + paragraph.height() < top)
            continue;
        // -1 for both means that nothing in this paragraph is selected.
        int from = -1;
        int to = -1;
        if (selecting) {
            const int first = m_layout->firstItem(p);
            const int end = m_layout->endItem(p);
            // The selection touches the paragraph's items first to end - 1. With items 4 to 6 and
            // a selection from item 2 to item 5, from is 0 and to is the position in relative item
            // 1.
            if (sel.from.item < end && sel.to.item >= first) {
                from = sel.from.item < first ? 0 : paragraph.position(sel.from.item - first, sel.from.offset);
                // The selection goes on into a later paragraph: the huge offset stands for the end
                // of the last item, and one more sets this apart from a selection that stops
                // exactly there.
                to = sel.to.item >= end ? paragraph.position(end - 1 - first, 1 << 30) + 1
                                        : paragraph.position(sel.to.item - first, sel.to.offset);
            }
        }
        paragraph.draw(painter, offset + QPointF(0, y), from, to, palette());
    }
    if (hasFocus() && m_caretShown && !selecting && !readOnly())
        painter.fillRect(caretRect(), palette().text());
    // Changing the range here could scroll the view in the middle of a paint, so the refresh does
    // it.
    if (m_layout->totalHeight() + 2 * kMargin - viewport()->height() != verticalScrollBar()->maximum())
        scheduleRefresh(); // heights were refined while painting
}

// The caret's rectangle in content coordinates: the item leads to its paragraph, the paragraph
// turns the relative item and offset into a position, and the paragraph's top moves the result
// down. An empty document gets a caret one font line high at the origin.
QRectF RichViewEdit::caretContentRect(RichViewCaret at) const
{
    syncWidth();
    if (itemCount() == 0 || m_layout->paragraphCount() == 0)
        return QRectF(0, 0, 1, QFontMetrics(font()).height());
    const int p = m_layout->paragraphOf(std::clamp(at.item, 0, itemCount() - 1));
    const RichViewParagraph& paragraph = m_layout->paragraph(p);
    const int rel = at.item - m_layout->firstItem(p);
    return paragraph.cursorRect(paragraph.position(rel, at.offset)).translated(0, m_layout->top(p));
}

QRect RichViewEdit::caretRect() const
{
    const RVSelection s = selectionBounds();
    const QRectF r = caretContentRect({s.endItem, s.endOffset}).translated(contentOffset());
    // floor also rounds negative values down, so x = -0.5 gives -1 where a plain cast gives 0. The
    // height is at least one pixel.
    return QRect(int(std::floor(r.x())), int(r.y()), 1, std::max(1, int(std::ceil(r.height()))));
}

// The reverse of caretContentRect: from a content point to an item and offset. Points above the
// text give the document's start.
RichViewCaret RichViewEdit::hit(const QPointF& contentPoint) const
{
    syncWidth();
    if (itemCount() == 0 || m_layout->paragraphCount() == 0)
        return {};
    if (contentPoint.y() < 0)
        return RichViewCaret::start(*this);
    if (contentPoint.y() >= m_layout->totalHeight()) {
        // below the end: the last paragraph's last line at that x
        const int p = m_layout->paragraphCount() - 1;
        const RichViewParagraph& paragraph = m_layout->paragraph(p);
        const int pos = paragraph.hitTest(QPointF(contentPoint.x(), paragraph.height() - 1));
        const auto [rel, offset] = paragraph.itemOffset(pos);
        // itemOffset counts items from the paragraph's start, so the paragraph's first item is
        // added.
        return {m_layout->firstItem(p) + rel, offset};
    }
    int p = m_layout->paragraphAt(int(contentPoint.y()));
    const RichViewParagraph& paragraph = m_layout->paragraph(p);
    const int pos = paragraph.hitTest(contentPoint - QPointF(0, m_layout->top(p)));
    const auto [rel, offset] = paragraph.itemOffset(pos);
    return {m_layout->firstItem(p) + rel, offset};
}

RichViewCaret RichViewEdit::positionAt(const QPoint& viewportPoint) const
{
    return hit(QPointF(viewportPoint) - contentOffset());
}

// The caret is the end of the selection; the start is the fixed side that extending keeps.
RichViewCaret RichViewEdit::caret() const
{
    const RVSelection s = selectionBounds();
    return {s.endItem, s.endOffset};
}

void RichViewEdit::ensureCaretVisible()
{
    const QRectF r = caretContentRect(caret());
    QScrollBar* v = verticalScrollBar();
    // Comes after caretContentRect, which may lay out the caret's paragraph and change the total
    // height. The range has to be right before setValue, which cuts values down to it.
    updateScrollBars();
    const int top = int(r.top()) + kMargin;
    const int bottom = int(std::ceil(r.bottom())) + kMargin;
    if (top < v->value())
        v->setValue(top);
    else if (bottom > v->value() + viewport()->height())
        v->setValue(bottom - viewport()->height());
    QScrollBar* h = horizontalScrollBar();
    const int x = int(r.left()) + kMargin;
    // Sideways the caret lands 20 pixels inside the edge. In a view 400 wide, scrolled to 0, a
    // caret at x = 500 sets the bar to 120 and appears at 380.
    if (x < h->value())
        h->setValue(std::max(0, x - 20));
    else if (x > h->value() + viewport()->width() - 2)
        h->setValue(x - viewport()->width() + 20);
}

// With extend the selection's start stays and only the caret moves; without it both ends fall on
// the new place and nothing is selected. Vertical moves pass keepColumn so that a row of them aims
// at the same x; other moves reset it to -1, which means not set.
void RichViewEdit::moveTo(RichViewCaret to, bool extend, bool keepColumn)
{
    if (extend) {
        const RVSelection s = selectionBounds();
        selectRange(s.startItem, s.startOffset, to.item, to.offset);
    } else {
        selectRange(to.item, to.offset, to.item, to.offset);
    }
    if (!keepColumn)
        m_column = -1;
    ensureCaretVisible();
}

void RichViewEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    syncWidth();
    updateScrollBars();
    scheduleRefresh();
}

void RichViewEdit::showEvent(QShowEvent* event)
{
    // updateScrollBars goes through syncWidth, which does the rebuild put off while the view was
    // hidden.
    QAbstractScrollArea::showEvent(event);
    updateScrollBars();
    scheduleRefresh();
}

void RichViewEdit::scrollContentsBy(int dx, int dy)
{
    (void)dx;
    (void)dy;
    // Painting starts from contentOffset(), so a repaint shows the new place. The controls are
    // widgets of their own and follow only in the refresh.
    viewport()->update();
    scheduleRefresh();
}

// --- keys ---

bool RichViewEdit::handleMoveKey(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const RichViewCaret at = caret();
    if (itemCount() == 0)
        return false;
    // Steps by hitting the point just above or below the caret's rectangle at the remembered x.
    // From x = 300 over a line only 120 wide, the next step aims at 300 again.
    const auto vertical = [&](qreal dy) {
        const QRectF r = caretContentRect(at);
        if (m_column < 0)
            m_column = r.left();
        const qreal y = dy < 0 ? r.top() + dy : r.bottom() + dy;
        moveTo(hit(QPointF(m_column, y)), shift, true);
    };
    // A displayed line may hold several items, so its edge is found in paragraph positions and
    // then turned back into an item and offset.
    const auto lineEdge = [&](bool toEnd) {
        const int p = m_layout->paragraphOf(at.item);
        const RichViewParagraph& paragraph = m_layout->paragraph(p);
        const int pos = paragraph.position(at.item - m_layout->firstItem(p), at.offset);
        const auto [rel, offset] = paragraph.itemOffset(toEnd ? paragraph.lineEnd(pos) : paragraph.lineStart(pos));
        moveTo({m_layout->firstItem(p) + rel, offset}, shift);
    };
    switch (event->key()) {
    case Qt::Key_Left:
        // A plain arrow key drops the selection and goes to its edge on that side, without a
        // further step.
        if (!shift && !ctrl && hasSelection())
            moveTo(ordered(selectionBounds()).from, false);
        else
            moveTo(ctrl ? RichViewCaret::previousWord(*this, at) : RichViewCaret::previous(*this, at), shift);
        return true;
    case Qt::Key_Right:
        if (!shift && !ctrl && hasSelection())
            moveTo(ordered(selectionBounds()).to, false);
        else
            moveTo(ctrl ? RichViewCaret::nextWord(*this, at) : RichViewCaret::next(*this, at), shift);
        return true;
    case Qt::Key_Up:
        vertical(-1);
        return true;
    case Qt::Key_Down:
        vertical(1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // A page is 20 pixels less than the view, so a strip of the old page stays visible: 400
        // gives 380.
        const int page = std::max(20, viewport()->height() - 20);
        const int sign = event->key() == Qt::Key_PageUp ? -1 : 1;
        QScrollBar* v = verticalScrollBar();
        v->setValue(v->value() + sign * page);
        const QRectF r = caretContentRect(at);
        if (m_column < 0)
            m_column = r.left();
        // Moves the caret as far as the view was scrolled, so away from the document's ends it
        // keeps about the same height on screen.
        moveTo(hit(QPointF(m_column, r.center().y() + sign * page)), shift, true);
        return true;
    }
    case Qt::Key_Home:
        if (ctrl)
            moveTo(RichViewCaret::start(*this), shift);
        else
            lineEdge(false);
        return true;
    case Qt::Key_End:
        if (ctrl)
            moveTo(RichViewCaret::end(*this), shift);
        else
            lineEdge(true);
        return true;
    default:
        return false;
    }
}

void RichViewEdit::setErrorHandler(std::function<void(const QString&)> handler)
{
    // An empty function brings the message box back.
    g_errorHandler = std::move(handler);
}

// Without mime data the editor's own paste() is used. The exception is caught here because Qt does
// not support exceptions passing through its event handling; types other than PlatformError are
// not caught.
void RichViewEdit::pasteSafely(const QMimeData* mime)
{
    try {
        mime ? pasteMimeData(*mime) : paste();
    } catch (const PlatformError& error) {
        // Damaged clipboard data leaves the document as it was; the user hears why.
        if (g_errorHandler)
            g_errorHandler(error.message());
        else
            QMessageBox::warning(this, QApplication::applicationName(), error.message());
    }
    ensureCaretVisible();
}

// Returns true when the key is used up, even if it had nothing to do, such as Cut without a
// selection. Select all and copy come before the read-only check, so they work in a read-only view
// too.
bool RichViewEdit::handleEditKey(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll) {
        if (itemCount() > 0) {
            const RichViewCaret end = RichViewCaret::end(*this);
            const RichViewCaret start = RichViewCaret::start(*this);
            selectRange(start.item, start.offset, end.item, end.offset);
        }
        return true;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return true;
    }
    if (readOnly())
        return false;
    if (event == QKeySequence::Cut) {
        if (hasSelection()) {
            copy();
            deleteSelection();
            ensureCaretVisible();
        }
        return true;
    }
    if (event == QKeySequence::Paste) {
        pasteSafely();
        return true;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event == QKeySequence::Undo) {
        undo();
        ensureCaretVisible();
        return true;
    }
    if (event == QKeySequence::Redo || (ctrl && event->key() == Qt::Key_Y)) {
        redo();
        ensureCaretVisible();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        // Without a selection the step to delete is selected first, so deleteSelection serves both
        // cases. Backspace at a paragraph's start steps to the end of the item before, so just the
        // break between the two is selected.
        if (!hasSelection() && itemCount() > 0) {
            const RichViewCaret at = caret();
            const bool back = event->key() == Qt::Key_Backspace;
            RichViewCaret other = back ? (ctrl ? RichViewCaret::previousWord(*this, at) : RichViewCaret::previous(*this, at))
                                       : (ctrl ? RichViewCaret::nextWord(*this, at) : RichViewCaret::next(*this, at));
            // The caret is at the document's edge and there is nothing to delete.
            if (other == at)
                return true;
            if (back)
                selectRange(other.item, other.offset, at.item, at.offset);
            else
                selectRange(at.item, at.offset, other.item, other.offset);
        }
        deleteSelection();
        ensureCaretVisible();
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier)
            insertLineBreak();
        else
            insertParagraphBreak();
        ensureCaretVisible();
        return true;
    case Qt::Key_Tab:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        insertText(QStringLiteral("\t"));
        ensureCaretVisible();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    // Keys such as Escape carry a control character as their text, which must not get into the
    // document. Ctrl and Alt combinations are left to others.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c == u'\t'; })) {
        insertText(text);
        ensureCaretVisible();
        return true;
    }
    return false;
}

void RichViewEdit::keyPressEvent(QKeyEvent* event)
{
    if (handleMoveKey(event) || handleEditKey(event)) {
        event->accept();
        // Shows the caret at once, even if the key came in the dark half of a blink.
        m_caretShown = true;
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool RichViewEdit::event(QEvent* event)
{
    // Tab types a tab instead of moving the focus; Ctrl+Tab and Ctrl+Shift+Tab leave.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const std::optional<bool> forward = focusStepOf(*key)) {
            QWidget::focusNextPrevChild(*forward); // the editor itself refuses to give the focus away
            return true;
        }
        // QWidget's own event handling would use Tab for the focus before keyPressEvent is called,
        // so it is taken here.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !readOnly()) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool RichViewEdit::eventFilter(QObject* watched, QEvent* event)
{
    // placeControls installs this filter on the controls. Only a resize counts; the moves it makes
    // itself do not set off another layout.
    if (event->type() == QEvent::Resize && watched->parent() == viewport()) {
        m_relayoutAll = true; // rare: a control took a new size (the layout has the old one)
        scheduleRefresh();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void RichViewEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // The commit string is the finished text of a composition, and only that goes into the
    // document.
    if (!event->commitString().isEmpty() && !readOnly()) {
        insertText(event->commitString());
        ensureCaretVisible();
    }
    event->accept();
}

QVariant RichViewEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return QRectF(caretRect());
    return QAbstractScrollArea::inputMethodQuery(query);
}

// --- mouse ---

void RichViewEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const RichViewCaret at = positionAt(event->position().toPoint());
    if (itemCount() == 0)
        return;
    // Shift keeps the selection's start as the anchor, so the click extends the selection; a plain
    // click begins a new one.
    if (event->modifiers() & Qt::ShiftModifier) {
        const RVSelection s = selectionBounds();
        m_anchor = {s.startItem, s.startOffset};
    } else {
        m_anchor = at;
    }
    selectRange(m_anchor.item, m_anchor.offset, at.item, at.offset);
    m_column = -1;
    m_dragging = true;
}

void RichViewEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) && itemCount() > 0) {
        const RichViewCaret at = positionAt(event->position().toPoint());
        const int styleNo = itemStyle(at.item);
        // Not each style number has to be an index into the text styles, so the bounds are checked
        // before the lookup.
        const bool jump = styleNo >= 0 && styleNo < RichViewEditor::style().textStyles.size()
                          && RichViewEditor::style().textStyles[styleNo].jump;
        viewport()->setCursor(jump ? Qt::PointingHandCursor : Qt::IBeamCursor);
        const int hover = jump ? at.item : -1;
        // Repaints only when the mouse enters or leaves a hypertext item, and then just the
        // paragraphs of the old and the new one.
        if (hover != m_layout->hoverItem()) {
            const int old = m_layout->hoverItem();
            m_layout->setHoverItem(hover);
            for (const int item : {old, hover}) {
                // The old hover item may have been removed from the document since.
                if (item >= 0 && item < itemCount())
                    viewport()->update(band(item, item));
            }
        }
        return;
    }
    // A drag counts only if it began with a press in this view.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton) || itemCount() == 0)
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past the edges scrolls, and goes on scrolling while the mouse stays there.
    m_dragPoint = point;
    if (point.y() < 0 || point.y() > viewport()->height()) {
        if (!m_autoScroll.isActive())
            m_autoScroll.start();
    } else {
        m_autoScroll.stop();
    }
    const RichViewCaret at = positionAt(point);
    selectRange(m_anchor.item, m_anchor.offset, at.item, at.offset);
}

void RichViewEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
        m_autoScroll.stop();
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void RichViewEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || itemCount() == 0)
        return;
    // The word under the mouse.
    const RichViewCaret at = positionAt(event->position().toPoint());
    // nextWord also passes the spaces behind the word, so they are selected with it.
    const RichViewCaret end = RichViewCaret::nextWord(*this, at);
    // The step forward comes first so that a click before a word's first letter finds this word.
    // In "ab cd", with the caret before c at offset 4, the step gives 5 and the way back ends at
    // 4; going back directly from 4 would end at 1.
    RichViewCaret start = RichViewCaret::previousWord(*this, RichViewCaret::next(*this, at));
    // At a seam of two items the start can come out as the beginning of the later item while the
    // click gave the end of the earlier one. The earlier place is taken.
    if (before(at, start))
        start = at;
    // A drag that follows the double click extends from the word's start.
    m_anchor = start;
    selectRange(start.item, start.offset, end.item, end.offset);
    m_dragging = true;
}

void RichViewEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The entries are enabled by the state at opening. A read-only view keeps copying and
    // selecting all.
    const bool editable = !readOnly();
    menu.addAction(QStringLiteral("Rückgängig"), this, [this] { undo(); })->setEnabled(editable && canUndo());
    menu.addAction(QStringLiteral("Wiederherstellen"), this, [this] { redo(); })->setEnabled(editable && canRedo());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Ausschneiden"), this, [this] {
        copy();
        deleteSelection();
    })->setEnabled(editable && hasSelection());
    menu.addAction(QStringLiteral("Kopieren"), this, [this] { copy(); })->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Einfügen"), this, [this] { pasteSafely(); })->setEnabled(editable);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Alles markieren"), this, [this] {
        if (itemCount() > 0) {
            const RichViewCaret start = RichViewCaret::start(*this);
            const RichViewCaret end = RichViewCaret::end(*this);
            selectRange(start.item, start.offset, end.item, end.offset);
        }
    })->setEnabled(itemCount() > 0);
    // exec returns when the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void RichViewEdit::leaveEvent(QEvent* event)
{
    // No move event arrives once the mouse is outside, so the highlight is ended here.
    if (m_layout->hoverItem() >= 0 && m_layout->hoverItem() < itemCount()) {
        const QRect area = band(m_layout->hoverItem(), m_layout->hoverItem());
        m_layout->setHoverItem(-1);
        viewport()->update(area);
    }
    QAbstractScrollArea::leaveEvent(event);
}

void RichViewEdit::focusInEvent(QFocusEvent* event)
{
    m_caretShown = true;
    m_blink.start();
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void RichViewEdit::focusOutEvent(QFocusEvent* event)
{
    // paintEvent draws the caret only with focus, so the repaint below removes it.
    m_blink.stop();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

// --- the editor's reports ---

void RichViewEdit::onItemsChanged(int firstItem, int lastItem)
{
    // Changes to a hidden view cost nothing but this mark; one rebuild covers them all later.
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    syncWidth();
    // The first report since the last refresh keeps the measures from before the change. They have
    // to be taken ahead of itemsChanged, which updates the layout.
    if (m_reports == 0) {
        m_heightBefore = m_layout->totalHeight();
        m_paragraphsBefore = m_layout->paragraphCount();
    }
    ++m_reports;
    // Only the latest range is kept. That is enough, as repaintChanges repaints the whole view
    // after more than one report.
    m_changedFirst = firstItem;
    m_changedLast = lastItem;
    // An empty, negative or complete range gives no useful band to repaint.
    if (firstItem > lastItem || firstItem < 0 || (firstItem == 0 && lastItem >= itemCount() - 1))
        m_updateAll = true;
    m_layout->itemsChanged(firstItem, lastItem);
    updateScrollBars();
    // The changed paragraphs are laid out and repainted in the refresh after the operation.
    scheduleRefresh();
}

// The full-width strip of the paragraphs holding these items, with 2 pixels more above and below,
// cut to the viewport. Paragraphs from y = 100 to 140 give a strip from 98, 44 high. Item numbers
// are clamped, since they may come from before a deletion.
QRect RichViewEdit::band(int firstItem, int lastItem) const
{
    const int count = itemCount();
    if (count == 0 || m_layout->paragraphCount() == 0)
        return viewport()->rect();
    const int p0 = m_layout->paragraphOf(std::clamp(firstItem, 0, count - 1));
    const int p1 = m_layout->paragraphOf(std::clamp(lastItem, 0, count - 1));
    const int y0 = int(contentOffset().y()) + m_layout->top(p0);
    const int y1 = int(contentOffset().y()) + m_layout->top(p1) + m_layout->height(p1);
    return QRect(0, y0 - 2, viewport()->width(), y1 - y0 + 4) & viewport()->rect();
}

// Chooses the smallest repaint that still covers old and new. One report that leaves the total
// height and the paragraph count alone needs just its band; a change of either may move what lies
// below, so the whole view is repainted.
void RichViewEdit::repaintChanges()
{
    bool all = m_updateAll || m_reports > 1;
    QRegion region;
    if (!all && m_reports == 1) {
        if (m_layout->totalHeight() != m_heightBefore || m_layout->paragraphCount() != m_paragraphsBefore)
            all = true;
        else
            region += band(m_changedFirst, m_changedLast);
    }
    if (!all && (m_selectionChanged || m_reports > 0)) {
        if (hasSelection() || m_paintedSelection) {
            if (m_reports > 0) {
                all = true; // the painted selection's items may have moved
            } else {
                // Both the selection as last painted and the present one, so that a shrunken
                // selection is wiped too.
                region += band(m_paintedFrom.item, m_paintedTo.item);
                const Ordered now = ordered(selectionBounds());
                region += band(now.from.item, now.to.item);
            }
        }
        region += m_paintedCaret.adjusted(-2, -2, 2, 2);
        region += caretRect().adjusted(-2, -2, 2, 2);
    }
    if (all)
        viewport()->update();
    else if (!region.isEmpty())
        viewport()->update(region);
    // Cleared at the end, so the next report counts as the first and takes new measures.
    m_updateAll = false;
    m_selectionChanged = false;
    m_reports = 0;
}

void RichViewEdit::onSelectionChanged()
{
    m_caretShown = true;
    // Starting a running timer begins its interval anew, so a moving caret stays visible for a
    // full phase.
    if (m_blink.isActive())
        m_blink.start();
    // No layout here: the editor may be inside an operation whose items it has not yet
    // reported. The refresh after it repaints the old and the new place.
    m_selectionChanged = true;
    scheduleRefresh();
}

void RichViewEdit::onChange() { emit contentChanged(); }
