#include "tools/export_inspector.h"

#include "platform/ui/platform_error.h"

namespace ExportInspector {

QStringList inspect(const QString& fileName)
{
    // The datapacket reader plugs in here.
    throw PlatformError(QStringLiteral("Die Exportdatei \"%1\" kann noch nicht gelesen werden.").arg(fileName));
}

} // namespace ExportInspector
