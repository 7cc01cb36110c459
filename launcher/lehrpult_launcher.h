#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSettings;

// The launcher `pultimp`: finds the word_import folder of the user's Lehrpult installation and
// names the folder Pultimp is to start in. Pultimp itself reads no arguments and no settings; it
// only needs its current folder inside word_import, which is what the launcher provides.
//
// The folder comes from `--lehrpult DIR`, else from the setting remembered at an earlier start,
// else from the user, asked with a folder dialog. DIR may be the Lehrpult folder (the one that
// holds word_import) or a folder inside word_import. A folder without word_import can be set up
// as a new Lehrpult folder (word_import, data/system/qdx.xml from the installed template,
// export_import) when the user agrees. A folder found is remembered for the next start.
// Everything runs on the user-interface thread.
class LehrpultLauncher {
public:
    // The user's side: a folder dialog (empty: cancelled), a question (true: yes), a message.
    struct Dialogs {
        std::function<QString(const QString& startFolder)> chooseFolder;
        std::function<bool(const QString& text)> confirm;
        std::function<void(const QString& text)> tell;
    };

    // settings outlives the launcher; templateFile: the default template a new Lehrpult folder
    // gets as data/system/qdx.xml (may be empty or missing: the folder is set up without it).
    LehrpultLauncher(QSettings& settings, Dialogs dialogs, QString templateFile);

    // The word_import folder (or the folder inside it) for DIR: DIR itself when its path lies
    // inside a word_import folder by the program's own rule, else DIR/word_import when that is a
    // folder; nullopt otherwise.
    static std::optional<QString> wordImportFolderOf(const QString& dir);

    // The folder Pultimp is to start in, for the launcher's arguments after the program name;
    // nullopt when there is none (the user cancelled, or was told why). `error` then holds the
    // reason for a bad call, empty when the user simply cancelled.
    std::optional<QString> startFolder(const QStringList& arguments);
    const QString& error() const { return m_error; }

    // The setting under which the chosen folder is kept.
    static QString settingKey() { return QStringLiteral("lehrpult/wordImport"); }

    static QString usage();

private:
    std::optional<QString> fromUser(const QString& startFolder);
    std::optional<QString> setUpNewFolder(const QString& dir);
    QString remember(const QString& folder);

    QSettings& m_settings;
    Dialogs m_dialogs;
    QString m_template;
    QString m_error;
};
