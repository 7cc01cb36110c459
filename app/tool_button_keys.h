#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QToolButton;
class QWidget;

// Gives the keys of the tool buttons precedence over the editing keys of the window's boxes and
// editors. Under X11's key bindings a line edit claims Ctrl+E (end of line) before any shortcut
// sees it, so the export key did nothing while the caret stood in the user or subject box.
// Watched widgets leave such keys to the buttons; every other key stays theirs. Lives on the
// user-interface thread; the buttons and the watched widgets may go before it.
class ToolButtonKeys : public QObject {
public:
    ToolButtonKeys(const QList<QToolButton*>& buttons, QObject* parent);

    void watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QToolButton>> m_buttons;
};
