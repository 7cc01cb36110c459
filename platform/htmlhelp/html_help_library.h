#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <variant>

// The HTML help library as the help unit sees it: one entry, HtmlHelp(caller, file, command,
// data), that opens, fills and closes help windows. The program uses ChmHtmlHelp (chmlib loaded
// at start); tests use RecordingHtmlHelp. Every call is made on the user-interface thread.
namespace htmlhelp {

// Window handles travel as plain numbers, as the platform's handles do; 0 is "no window".
using WindowHandle = quintptr;

// The command numbers the library understands.
enum Command : unsigned {
    HH_DISPLAY_TOPIC = 0, // file "chm::/page#anchor", data 0: shows that page
    HH_DISPLAY_TOC = 1,   // file "chm", data 0: shows the table of contents
    HH_DISPLAY_INDEX = 2, // file "chm", data: the keyword text to look up in the index
    HH_CLOSE_ALL = 18,    // no window, no file, data 0: closes every help window
};

// The command data: a number or a text (the keyword of HH_DISPLAY_INDEX).
using CommandData = std::variant<quintptr, QString>;

} // namespace htmlhelp

class HtmlHelpLibrary {
public:
    virtual ~HtmlHelpLibrary() = default;

    // file is a null QString for "no file" (HH_CLOSE_ALL). Returns the help window that shows
    // the request, or 0. Unknown commands do nothing and return 0.
    virtual htmlhelp::WindowHandle htmlHelp(htmlhelp::WindowHandle caller, const QString& file, unsigned command,
                                            const htmlhelp::CommandData& data) = 0;
};
