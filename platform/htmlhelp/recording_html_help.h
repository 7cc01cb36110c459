#pragma once

#include "platform/htmlhelp/html_help_library.h"

#include <QList>

// A stand-in for the HTML help library that shows nothing and records every call with its exact
// arguments, for tests of the code that drives the library.
class RecordingHtmlHelp : public HtmlHelpLibrary {
public:
    struct Call {
        htmlhelp::WindowHandle caller = 0;
        QString file; // null for "no file"
        unsigned command = 0;
        htmlhelp::CommandData data;

        bool operator==(const Call& other) const
        {
            return caller == other.caller && file.isNull() == other.file.isNull() && file == other.file
                && command == other.command && data == other.data;
        }
    };

    htmlhelp::WindowHandle htmlHelp(htmlhelp::WindowHandle caller, const QString& file, unsigned command,
                                    const htmlhelp::CommandData& data) override
    {
        calls.append({caller, file, command, data});
        return result;
    }

    QList<Call> calls;
    htmlhelp::WindowHandle result = 0;
};
