/*
 * Thin wrappers over _Exit and execv.
 */
#include "platform/system/process.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

void endProcessAtOnce(int status)
{
    std::_Exit(status);
}

QString runInPlaceOfThisProcess(const QString& program)
{
    const QByteArray path = QFile::encodeName(program);
    // execv takes a null-terminated list whose first entry is by custom the program's own path.
    char* const arguments[] = { const_cast<char*>(path.constData()), nullptr };
    ::execv(path.constData(), arguments);
    return QString::fromLocal8Bit(std::strerror(errno));
}
