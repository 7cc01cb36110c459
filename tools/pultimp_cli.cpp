#include "tools/cli_command.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Headless: no window is ever shown, the clipboard stays in the process.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    CliCommand command(
        [](const QString& line) { std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData()); },
        [](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); });
    const int status = command.run(arguments);
    std::fflush(stdout);
    return status;
}
