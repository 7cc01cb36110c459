#pragma once

#include <QChar>
#include <QString>

#include <optional>

// The working folders, fixed once at start from the current folder of the process. Paths use
// the platform's separator where the folder layout writes a backslash; every folder ends with it.
struct WorkingFolders {
    QString baseFolder; // the installation folder above word_import
    QString dataFolder; // baseFolder + "data" + separator
    QString workFileName = QStringLiteral("work.qdx");

    // The folders for P, the current folder with one separator appended: baseFolder is P cut
    // after the separator in front of the first "<separator>word_import" (compared with only the
    // letters A to Z lower-cased), keeping the case P has. nullopt when P has no such part.
    static std::optional<WorkingFolders> fromCurrentFolder(const QString& p, QChar separator);
};

// The current folder as the user started in it: the environment's PWD (the path the shell
// walked, links and all) when it names the same folder as the resolved current folder, else the
// resolved one. Native separators, no trailing separator but for the root.
QString currentFolderAsStarted();
// The same for a given PWD value and resolved current folder (both absolute, '/' separated).
QString currentFolderAsStarted(const QByteArray& pwd, const QString& resolved);

// The four-line message shown when the program runs outside a word_import folder.
QString invalidFolderMessage();
