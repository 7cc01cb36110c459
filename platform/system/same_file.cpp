/*
 * Compares device and inode together, since inode numbers repeat across devices; stat follows
 * links to the file itself.
 */
#include "platform/system/same_file.h"

#include <QFile>

#include <sys/stat.h>

bool isSameFile(const QString& first, const QString& second)
{
    struct stat firstStat { };
    struct stat secondStat { };
    return ::stat(QFile::encodeName(first).constData(), &firstStat) == 0
        && ::stat(QFile::encodeName(second).constData(), &secondStat) == 0
        && firstStat.st_dev == secondStat.st_dev && firstStat.st_ino == secondStat.st_ino;
}
