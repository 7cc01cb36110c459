#pragma once

#include "tools/cli_command.h"

#include <QString>
#include <QStringList>

// For tests: pultimp-cli's command run in the test's process, what it printed kept in out and
// err line by line until the next run.
class CapturedCliRun {
public:
    int run(const QStringList& arguments)
    {
        out.clear();
        err.clear();
        CliCommand command([this](const QString& line) { out.append(line); },
            [this](const QString& line) { err.append(line); });
        return command.run(arguments);
    }

    QStringList out;
    QStringList err;
};
