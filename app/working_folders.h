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

// The four-line message shown when the program runs outside a word_import folder.
QString invalidFolderMessage();
