/*
 * Lets the tool buttons' shortcuts win over a watched widget that has the focus. Before Qt runs a
 * shortcut, it sends the focus widget a ShortcutOverride event; the filter answers it in the
 * widget's place.
 */
#include "app/tool_button_keys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QToolButton>
#include <QWidget>

ToolButtonKeys::ToolButtonKeys(const QList<QToolButton*>& buttons, QObject* parent) : QObject(parent)
{
    for (QToolButton* button : buttons)
        m_buttons.append(button);
}

void ToolButtonKeys::watch(QWidget* widget) { widget->installEventFilter(this); }

bool ToolButtonKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QPointer<QToolButton>& button : m_buttons) {
        // A deleted button reads as null, and a disabled one leaves its key to the widget.
        if (button && button->isEnabled() && button->shortcut() == pressed) {
            // Not accepted: the shortcut goes on to the button. Consumed: the widget never
            // claims it.
            key->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
