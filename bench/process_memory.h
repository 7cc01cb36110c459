#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>

// This process's memory as the benchmarks report it, in kilobytes.

// A field of /proc/self/status ("VmRSS:", "VmHWM:").
inline long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

inline long currentRssKb() { return statusKb("VmRSS:"); }

inline long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
