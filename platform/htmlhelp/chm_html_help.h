#pragma once

#include "platform/htmlhelp/html_help_library.h"

#include <QList>
#include <QPointer>

#include <memory>

class ChmHelpWindow;
class ChmLibrary;

// The HTML help library of this platform: help windows over chmlib. Each help file gets one
// window, reused by later requests for it and first placed beside the caller window;
// HH_CLOSE_ALL closes them all. Destroying the object
// closes its windows too.
class ChmHtmlHelp : public HtmlHelpLibrary {
public:
    // Loads chmlib; nullptr when it cannot be loaded or lacks an entry point.
    static std::unique_ptr<ChmHtmlHelp> load(const char* soname = nullptr);

    explicit ChmHtmlHelp(std::shared_ptr<ChmLibrary> library);
    ~ChmHtmlHelp() override;

    // HH_DISPLAY_TOPIC: file "help.chm::/page.htm#anchor" (without "::" the default topic);
    // HH_DISPLAY_TOC: file "help.chm", the contents; HH_DISPLAY_INDEX: file "help.chm" and the
    // keyword as text data, the index; HH_CLOSE_ALL. A file that cannot be opened gets a window
    // saying so. Returns the window's handle, 0 for HH_CLOSE_ALL and unknown commands.
    htmlhelp::WindowHandle htmlHelp(htmlhelp::WindowHandle caller, const QString& file, unsigned command,
                                    const htmlhelp::CommandData& data) override;

    // The open help windows.
    QList<ChmHelpWindow*> windows() const;

private:
    ChmHelpWindow* windowFor(const QString& fileName, htmlhelp::WindowHandle caller);
    void closeAll();

    std::shared_ptr<ChmLibrary> m_library;
    QList<QPointer<ChmHelpWindow>> m_windows;
};
