#pragma once

#include "platform/htmlhelp/html_help_library.h"

#include <QString>

// What a registered viewer may ask of the help manager that registered it.
class HelpManagerAccess {
public:
    virtual ~HelpManagerAccess() = default;

    // The application's help file, empty when it names none.
    virtual QString helpFile() const = 0;
    // The window that help requests come from (the caller window of the HTML help library).
    virtual htmlhelp::WindowHandle handle() const = 0;
    // The viewer with this number leaves the manager; it is not called again.
    virtual void release(int viewerNumber) = 0;
};
