#include "platform/richview/widget/rich_view_edit.h"

#include <QPainter>
#include <QScrollBar>

// Interim view: draws the document's plain text. The full view replaces this body.

RichViewEdit::RichViewEdit(RVStyle& style, QWidget* parent) : QAbstractScrollArea(parent), RichViewEditor(style) {}

RichViewEdit::~RichViewEdit() = default;

void RichViewEdit::format() { viewport()->update(); }

void RichViewEdit::scrollToTop() { verticalScrollBar()->setValue(0); }

QWidget* RichViewEdit::hostWidget() const { return viewport(); }

void RichViewEdit::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setPen(palette().text().color());
    // Only what fits: the first lines of the text.
    const QString text = document().itemCount() > 2000 ? QString() : document().plainText();
    painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

void RichViewEdit::onItemsChanged(int firstItem, int lastItem)
{
    (void)firstItem;
    (void)lastItem;
    viewport()->update();
}

void RichViewEdit::onSelectionChanged() { viewport()->update(); }
