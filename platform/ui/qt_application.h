#pragma once

#include <QApplication>

class Ui;

// The application object of the program. Its event dispatch is the last boundary of the
// default error handling: an exception that leaves an event handler is shown through the Ui
// (when one is set) and the event loop goes on. The handlers of the windows catch at their own
// boundary first (runGuarded), so this only meets what escapes Qt's own event handlers.
class QtApplication : public QApplication {
    Q_OBJECT
public:
    QtApplication(int& argc, char** argv);

    // The Ui that shows errors; not owned, must outlive its use here. nullptr: errors are shown
    // on standard error.
    void setErrorUi(Ui* ui) { m_ui = ui; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    Ui* m_ui = nullptr;
};
