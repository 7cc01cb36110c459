#pragma once

#include "platform/ui/ui.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

// A Ui that records every interaction as one line of text and answers questions and dialogs
// from a script. Used by tests and by pultimp-cli (with an echo to standard error).
//
// Recorded lines: "message: <text>", "error: <text>", "confirm: <text>", "open: <filter>",
// "save: <filter>", "focus: <objectName>", "busy", "default", "beep". Carriage returns in texts
// are kept as they are.
class ScriptedUi : public Ui {
public:
    void showMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    bool executeOpenDialog(FileDialog& dialog) override;
    bool executeSaveDialog(FileDialog& dialog) override;
    void setFocus(QWidget* widget) override;
    void setBusyCursor(bool busy) override;
    void beep() override;
    void showError(const QString& message) override;

    // Answers, used in order; when a queue is empty, confirm answers defaultConfirm and a dialog
    // is cancelled.
    std::deque<bool> confirmAnswers;
    bool defaultConfirm = false;
    std::deque<std::optional<QString>> openAnswers; // nullopt: cancel
    std::deque<std::optional<QString>> saveAnswers; // nullopt: cancel

    // Everything recorded so far, in order.
    QStringList log;
    // Called with every recorded line (pultimp-cli prints them).
    std::function<void(const QString&)> echo;

    // The last settings a dialog was shown with.
    FileDialog lastOpenDialog;
    FileDialog lastSaveDialog;

    bool busy() const { return m_busy; }
    QStringList messages() const; // texts of "message:" and "error:" lines, in order

private:
    void record(const QString& line);
    // Records "<kind><filter>", answers the dialog from the queue and keeps its settings in last.
    bool runDialog(const QString& kind, std::deque<std::optional<QString>>& answers, FileDialog& dialog, FileDialog& last);
    bool m_busy = false;
};
