#pragma once

#include <QFileInfo>
#include <QString>

// Why a file cannot be opened for reading, in the user's words: the common causes by name, any
// other by the system's own text (the error string of the failed open).
inline QString unreadableFileReason(const QString& path, const QString& systemText)
{
    const QFileInfo info(path);
    if (!info.exists())
        return info.isSymLink() ? QStringLiteral("Die Verknüpfung zeigt auf keine Datei.")
                                : QStringLiteral("Die Datei gibt es nicht.");
    if (info.isDir())
        return QStringLiteral("Das ist ein Ordner, keine Datei.");
    if (!info.isReadable())
        return QStringLiteral("Keine Berechtigung zum Lesen.");
    return systemText;
}
