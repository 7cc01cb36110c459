#pragma once

#include <QString>

class QWidget;

// Settings of an open or save dialog, as the system sets them before showing it. After a
// confirmed dialog, fileName holds the chosen file's full path (the default extension appended
// when the user typed a name without one).
struct FileDialog {
    QString filter;      // "Description|pattern|Description|pattern|", parts ended by a bar
    QString defaultExt;  // without the dot
    int filterIndex = 1; // 1-based
    QString fileName;
    QString initialDir;
    QString title;
};

// The port through which the system's logic talks to the user. The program uses QtUi; tests and
// pultimp-cli use ScriptedUi. Every call is made on the user-interface thread.
class Ui {
public:
    virtual ~Ui() = default;

    // A plain message box: one OK button, the application title as caption. Lines are
    // separated by a single carriage return (code 13).
    virtual void showMessage(const QString& text) = 0;
    // The confirmation box "Bestätigung" with a question icon and "&Ja" / "&Nein"; true for "&Ja".
    virtual bool confirm(const QString& text) = 0;
    // Modal file dialogs; false when the user cancels.
    virtual bool executeOpenDialog(FileDialog& dialog) = 0;
    virtual bool executeSaveDialog(FileDialog& dialog) = 0;
    // Keyboard focus moves to the widget (it may be hidden or never shown).
    virtual void setFocus(QWidget* widget) = 0;
    // true: the hourglass cursor; false: the default cursor. A state, not a counter.
    virtual void setBusyCursor(bool busy) = 0;
    // The system's default message beep.
    virtual void beep() = 0;
    // The application's default error handling: shows the message and lets the caller go on.
    virtual void showError(const QString& message) { showMessage(message); }
};

// Shows the busy cursor for its lifetime and the default cursor however the scope ends.
class BusyCursor {
public:
    explicit BusyCursor(Ui& ui) : m_ui(ui) { m_ui.setBusyCursor(true); }
    ~BusyCursor() { m_ui.setBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    Ui& m_ui;
};
