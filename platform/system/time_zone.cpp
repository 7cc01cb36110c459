/*
 * Points TZ at the system's zone file unless TZ is already set.
 */
#include "platform/system/time_zone.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

void pinSystemTimeZone()
{
    static const char kSystemZone[] = "/etc/localtime";
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QString::fromLatin1(kSystemZone)))
        return;
    // The leading colon marks what follows as a file, not a zone rule.
    qputenv("TZ", QByteArray(":") + kSystemZone);
}
