#pragma once

#include "platform/htmlhelp/html_help_library.h"

#include <QString>

// A help viewer that takes the old WinHelp commands (the application's help command) itself.
class WinHelpCommandViewer {
public:
    virtual ~WinHelpCommandViewer() = default;

    // true when the viewer handled the command.
    virtual bool callWinHelp(htmlhelp::WindowHandle window, const QString& helpFile, unsigned command,
                             quintptr data) = 0;
};
