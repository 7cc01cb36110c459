/*
 * Wraps the delivery of each event so that an exception becomes a message and the event counts as
 * not handled.
 */
#include "platform/ui/qt_application.h"

#include "platform/ui/platform_error.h"
#include "platform/ui/ui.h"

#include <cstdio>

QtApplication::QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QtApplication::notify(QObject* receiver, QEvent* event)
{
    QString message;
    // PlatformError derives from std::exception, so its handler must come first to keep the
    // message as a QString.
    try {
        return QApplication::notify(receiver, event);
    } catch (const PlatformError& error) {
        message = error.message();
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    }
    if (m_ui)
        m_ui->showError(message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return false;
}
