/*
 * Settles on a start folder and then turns this process into Pultimp running there. The folder
 * comes from LehrpultLauncher, which reaches the user through the three dialog callbacks and keeps
 * its memory in QSettings. After that the program file is located, the current folder is changed
 * and the process is replaced, in that order. A failure at one of these steps ends the run with
 * status 2, while help and a cancelled choice end it with 0.
 */
#include "app/application.h"
#include "launcher/lehrpult_launcher.h"
#include "platform/system/process.h"
#include "platform/ui/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {

// The first of the paths (relative to the launcher's folder, or absolute) that exists.
QString firstExisting(const QStringList& candidates)
{
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString& candidate : candidates) {
        // Relative candidates are resolved from the launcher's own folder, not the user's current
        // one: from /x/launcher, "../app/Pultimp" becomes /x/app/Pultimp. An absolute candidate is
        // only cleaned.
        const QString path = QDir::cleanPath(here.absoluteFilePath(candidate));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // The QSettings object created further down takes its storage place from these two names, so
    // they must be set first; changing either would lose the remembered folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Pultimp"));
    QCoreApplication::setApplicationName(QStringLiteral("pultimp"));
    QApplication::setWindowIcon(Application::windowIcon());
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::printf("%s\n", LehrpultLauncher::usage().toLocal8Bit().constData());
        return 0;
    }

    QtUi ui(Application::title());
    LehrpultLauncher::Dialogs dialogs;
    dialogs.chooseFolder = [](const QString& start) {
        return QFileDialog::getExistingDirectory(nullptr,
                                                 QStringLiteral("Lehrpult-Ordner wählen (der Ordner mit word_import)"),
                                                 start);
    };
    dialogs.confirm = [&ui](const QString& text) { return ui.confirm(text); };
    dialogs.tell = [&ui](const QString& text) { ui.showMessage(text); };
    QSettings settings;
    LehrpultLauncher launcher(settings, std::move(dialogs),
                              firstExisting({QStringLiteral(PULTIMP_INSTALLED_TEMPLATE), QStringLiteral(PULTIMP_BUILD_TEMPLATE)}));
    const std::optional<QString> folder = launcher.startFolder(arguments);
    if (!folder) {
        if (launcher.error().isEmpty())
            return 0; // the user cancelled
        std::fprintf(stderr, "pultimp: %s\n%s\n", launcher.error().toLocal8Bit().constData(),
                     LehrpultLauncher::usage().toLocal8Bit().constData());
        return 2;
    }

    // Order is priority: the installed program wins over the other two places.
    const QString program = firstExisting({QStringLiteral(PULTIMP_INSTALLED_PROGRAM), QStringLiteral("../app/Pultimp"),
                                           QStringLiteral("Pultimp")});
    if (program.isEmpty()) {
        ui.showMessage(QStringLiteral("Das Programm Pultimp ist neben \"%1\" nicht zu finden.")
                           .arg(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())));
        return 2;
    }
    // The program path is already absolute, so changing the folder cannot invalidate it.
    if (!QDir::setCurrent(*folder)) {
        ui.showMessage(QStringLiteral("In den Ordner \"%1\" kann nicht gewechselt werden.").arg(QDir::toNativeSeparators(*folder)));
        return 2;
    }
    // Pultimp takes the launcher's place, so that the desktop sees the program it started.
    const QString reason = runInPlaceOfThisProcess(program);
    // Reached only when the replacement failed, because a successful one does not return.
    ui.showMessage(QStringLiteral("Pultimp kann nicht gestartet werden: %1").arg(reason));
    return 2;
}
