/*
 * Draws a flat face in the button colour; Qt fills the background before paintEvent, which adds
 * only the caption.
 */
#include "platform/ui/panel.h"

#include <QPainter>

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void Panel::setCaption(const QString& caption)
{
    // An unchanged caption causes no repaint.
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_caption);
}
