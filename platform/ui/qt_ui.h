#pragma once

#include "platform/ui/ui.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <utility>

// The Ui of the program: Qt message boxes, file dialogs and the application's cursor. Plain
// message boxes take the application title as caption. Boxes and dialogs stand over the active
// window, or over the main window when no window is active (as right after a dialog closed).
// An open dialog without a folder of its own starts in the current folder, later in the folder
// of the last file opened.
// Every call on the user-interface thread, with a QApplication.
class QtUi : public Ui {
public:
    explicit QtUi(QString applicationTitle) : m_title(std::move(applicationTitle)) {}
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    void showMessage(const QString& text) override;
    bool confirm(const QString& text) override;
    bool executeOpenDialog(FileDialog& dialog) override;
    bool executeSaveDialog(FileDialog& dialog) override;
    void setFocus(QWidget* widget) override;
    void setBusyCursor(bool busy) override;
    void beep() override;
    void showError(const QString& message) override;

    // The window that boxes stand over when no window is active; may be null, may go away.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    // The parent of the next box or dialog: the active window, else the main window.
    QWidget* dialogParent() const;

    // The name filters of a QFileDialog for a filter "Description|pattern|...|", one per pair:
    // the description, then the pair's patterns in parentheses (several patterns of one pair
    // are separated by ';' as the platform writes them). The dialog hides the parentheses it
    // reads the patterns from and shows just the description.
    static QStringList nameFilters(const QString& filter);
    // Lines separated by carriage returns, as a message box shows them.
    static QString displayText(const QString& text);

    const QString& applicationTitle() const { return m_title; }

private:
    QString m_title;
    QPointer<QWidget> m_mainWindow;
    QString m_lastOpenFolder; // of the last confirmed open dialog
    bool m_busy = false;
};
