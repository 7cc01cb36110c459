#pragma once

#include "platform/ui/platform_error.h"
#include "platform/ui/ui.h"

#include <exception>
#include <utility>

// The application's default error handling at the event boundary: runs one event handler and
// shows the message of any exception it lets through in a message box; the user interface goes
// on. Every handler of the windows is entered through it.
template <typename Handler>
bool runGuarded(Ui& ui, Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const PlatformError& error) {
        ui.showError(error.message());
    } catch (const std::exception& error) {
        ui.showError(QString::fromUtf8(error.what()));
    }
    return false;
}
