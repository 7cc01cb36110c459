#include "platform/system/process.h"
#include "platform/system/time_zone.h"
#include "tools/cli_command.h"

#include <QApplication>

#include <cstdio>

namespace {

// Standard error carries the program's messages, one line per message line; Qt's own notes
// (such as a missing XDG_RUNTIME_DIR) would mix into them, so only its fatal errors are kept.
void qtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(qtMessages);
    pinSystemTimeZone(); // the clock is read for every lesson
    // Headless: no window is ever shown, the clipboard stays in the process. Nothing is drawn
    // or measured for the export either, so the platform without a font database will do: the
    // one that has one reads the whole font configuration only for the hidden windows' edit
    // boxes, which was a third of a short run.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QApplication application(argc, argv);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    CliCommand command(
        [](const QString& line) { std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData()); },
        [](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); });
    // Once an export's lines are out and its file is written and closed, nothing is left to lose:
    // the process ends without taking its documents, windows and Qt apart piece by piece.
    command.setFinisher([](int status) {
        std::fflush(stdout);
        std::fflush(stderr);
        endProcessAtOnce(status);
    });
    const int status = command.run(arguments);
    std::fflush(stdout);
    return status;
}
