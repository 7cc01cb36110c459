/*
 * Finds the folder to start in by trying three sources in turn: the argument, the remembered
 * setting, the user. wordImportFolderOf judges a folder from any of them, and setUpNewFolder takes
 * over when a given or chosen folder exists but holds no word_import. Folders that were given,
 * chosen or newly made pass through remember, which stores them for the next start. A bad argument
 * ends the search with a text in m_error and without a dialog.
 */
#include "launcher/lehrpult_launcher.h"

#include "app/working_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

} // namespace

LehrpultLauncher::LehrpultLauncher(QSettings& settings, Dialogs dialogs, QString templateFile)
    : m_settings(settings), m_dialogs(std::move(dialogs)), m_template(std::move(templateFile))
{
}

QString LehrpultLauncher::usage()
{
    return QStringLiteral(
        "Aufruf: pultimp [--lehrpult ORDNER]\n"
        "Startet Pultimp im Ordner word_import der Lehrpult-Installation.\n"
        "  --lehrpult ORDNER  der Lehrpult-Ordner (der Ordner mit word_import) oder ein Ordner in\n"
        "                     word_import; er wird für die nächsten Starts gemerkt.\n"
        "Ohne --lehrpult startet pultimp im zuletzt gewählten Ordner oder fragt nach ihm.");
}

std::optional<QString> LehrpultLauncher::wordImportFolderOf(const QString& dir)
{
    const QFileInfo info(dir);
    if (dir.isEmpty() || !info.isDir())
        return std::nullopt;
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    const QChar separator = QDir::separator();
    // Tested before looking below, so a folder already inside word_import is returned itself and
    // not searched for another one.
    if (WorkingFolders::fromCurrentFolder(QDir::toNativeSeparators(absolute) + separator, separator))
        return absolute;
    const QString below = QDir(absolute).filePath(QStringLiteral("word_import"));
    if (QFileInfo(below).isDir())
        return below;
    return std::nullopt;
}

std::optional<QString> LehrpultLauncher::startFolder(const QStringList& arguments)
{
    // Keeps the reason of an earlier call from being taken for this one's.
    m_error.clear();
    std::optional<QString> given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--lehrpult") && i + 1 < arguments.size()) {
            // Steps over the value as well; when the option is repeated, the last folder counts.
            given = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--lehrpult="))) {
            // sizeof counts the closing zero, 12 for "--lehrpult=", so the value begins at
            // position 11.
            given = argument.mid(int(sizeof("--lehrpult=")) - 1);
        } else {
            m_error = QStringLiteral("unbekanntes Argument \"%1\"").arg(argument);
            return std::nullopt;
        }
    }
    if (given) {
        if (const std::optional<QString> found = wordImportFolderOf(*given))
            return remember(*found);
        if (!QFileInfo(*given).isDir()) {
            m_error = QStringLiteral("Den Ordner \"%1\" gibt es nicht.").arg(shown(*given));
            return std::nullopt;
        }
        // If the user declines, the result is nullopt while m_error stays empty, just as after a
        // cancelled dialog.
        return setUpNewFolder(*given);
    }
    const QString remembered = m_settings.value(settingKey()).toString();
    if (const std::optional<QString> found = wordImportFolderOf(remembered))
        return found;
    // A remembered folder that has gone is offered as the dialog's start.
    return fromUser(remembered.isEmpty() ? QDir::homePath() : QFileInfo(remembered).absolutePath());
}

std::optional<QString> LehrpultLauncher::fromUser(const QString& startFolder)
{
    QString start = startFolder;
    // Only a cancelled dialog ends the loop without a folder. A refused or failed set-up asks
    // again, starting from the folder just chosen.
    for (;;) {
        const QString chosen = m_dialogs.chooseFolder(start);
        if (chosen.isEmpty())
            return std::nullopt;
        if (const std::optional<QString> found = wordImportFolderOf(chosen))
            return remember(*found);
        if (const std::optional<QString> made = setUpNewFolder(chosen))
            return made;
        start = chosen;
    }
}

std::optional<QString> LehrpultLauncher::setUpNewFolder(const QString& dir)
{
    const QString text = QStringLiteral(
        "Der Ordner \"%1\" enthält keinen Ordner word_import.\r"
        "Soll er als neuer Lehrpult-Ordner eingerichtet werden (mit word_import, data und export_import)?")
                             .arg(shown(dir));
    if (!m_dialogs.confirm(text))
        return std::nullopt;
    const QDir base(dir);
    // mkpath creates missing parents and accepts folders that exist, so a set-up that broke off
    // halfway can simply be repeated.
    for (const char* folder : {"word_import", "data/system", "export_import"}) {
        if (!base.mkpath(QLatin1String(folder))) {
            m_dialogs.tell(QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden.")
                               .arg(shown(base.filePath(QLatin1String(folder)))));
            return std::nullopt;
        }
    }
    const QString target = base.filePath(QStringLiteral("data/system/qdx.xml"));
    // An existing qdx.xml is kept, and a missing template is passed over silently. A failed copy
    // is reported, but the new folder is used all the same.
    if (!QFileInfo::exists(target) && QFileInfo::exists(m_template) && !QFile::copy(m_template, target))
        m_dialogs.tell(QStringLiteral("Die Vorlage \"%1\" kann nicht nach \"%2\" kopiert werden.")
                           .arg(shown(m_template), shown(target)));
    return remember(base.filePath(QStringLiteral("word_import")));
}

QString LehrpultLauncher::remember(const QString& folder)
{
    m_settings.setValue(settingKey(), folder);
    // Writes the setting out at once instead of leaving it to a later moment.
    m_settings.sync();
    return folder;
}
