/*
 * Maps class names to factories in one process-wide table and creates controls from it.
 */
#include "platform/richview/rich_control.h"

#include "platform/ui/platform_error.h"

#include <QHash>

namespace {

QHash<QString, ClassRegistry::Factory>& registry()
{
    // Built on first use, so classes can register even during static initialization.
    static QHash<QString, ClassRegistry::Factory> factories;
    return factories;
}

} // namespace

void ClassRegistry::registerClass(const QString& className, Factory factory)
{
    // Registering a name again replaces its factory.
    registry().insert(className, std::move(factory));
}

bool ClassRegistry::isRegistered(const QString& className)
{
    return registry().contains(className);
}

std::unique_ptr<RichControl> ClassRegistry::create(const QString& className)
{
    const auto it = registry().constFind(className);
    // An empty std::function counts as not found here, although isRegistered() reports its name.
    if (it == registry().constEnd() || !*it)
        throw PlatformError(QStringLiteral("Klasse %1 nicht gefunden").arg(className));
    std::unique_ptr<RichControl> control = (*it)();
    // Callers therefore get a control or an exception, never null.
    if (!control)
        throw PlatformError(QStringLiteral("Klasse %1 nicht gefunden").arg(className));
    return control;
}
