/*
 * Lays out its items by hand: adding an item or resizing the bar runs placeItems over the whole
 * list, and painting adds just the edge lines.
 */
#include "platform/ui/tool_bar.h"

#include <QPainter>

ToolBar::ToolBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void ToolBar::addItem(QWidget* item, int width)
{
    item->setParent(this);
    item->setFixedWidth(width);
    m_items.append(item);
    placeItems();
}

void ToolBar::placeItems()
{
    int left = 0;
    for (QWidget* item : std::as_const(m_items)) {
        // An item with a limited maximum height is centred by that limit, any other by its present
        // height: in a bar 30 high, an item limited to 22 stands at 4.
        const int itemHeight = item->maximumHeight() < QWIDGETSIZE_MAX ? item->maximumHeight() : item->height();
        item->move(left, (height() - itemHeight) / 2);
        left += item->width();
    }
}

void ToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeItems();
}

void ToolBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int right = width() - 1;
    const int bottom = height() - 1;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(0, 0, right, 0);
    painter.drawLine(0, bottom - 1, right, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(0, 1, right, 1);
    painter.drawLine(0, bottom, right, bottom);
}
