#pragma once

#include "platform/ui/ui.h"

#include <QStringList>

#include <utility>

// The Ui of the program: Qt message boxes, file dialogs and the application's cursor. Plain
// message boxes take the application title as caption and stand over the active window. Every
// call on the user-interface thread, with a QApplication.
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

    // The name filters of a QFileDialog for a filter "Description|pattern|...|", one per pair;
    // several patterns of one pair are separated by ';' as the platform writes them.
    static QStringList nameFilters(const QString& filter);
    // Lines separated by carriage returns, as a message box shows them.
    static QString displayText(const QString& text);

    const QString& applicationTitle() const { return m_title; }

private:
    QString m_title;
    bool m_busy = false;
};
