#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class ComponentWriter;
class ComponentReader;

// A control that can stand in a rich document as an inserted-control item (style -5), such as
// the object container. The item owns it. Controls travel in the document's own format by
// component streaming: the class name, then the published properties that differ from their
// defaults in declaration order, then binary properties such as "Data"; reading recreates the
// control by class name through the ClassRegistry and hands it the stored properties.
class RichControl {
public:
    virtual ~RichControl() = default;

    virtual QString className() const = 0;
    virtual QWidget* widget() = 0;

    // Writes the published properties that differ from their defaults, in declaration order,
    // then the binary properties.
    virtual void writeProperties(ComponentWriter& writer) const = 0;
    // Reads what writeProperties wrote (and tolerates properties it does not know by skipping
    // them through the reader). Throws PlatformError on damaged values.
    virtual void readProperties(ComponentReader& reader) = 0;
};

// Class name -> factory. Classes are registered at start ("TOleContainer"); a document naming an
// unregistered class fails to load with PlatformError "Klasse <name> nicht gefunden".
class ClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<RichControl>()>;

    static void registerClass(const QString& className, Factory factory);
    static bool isRegistered(const QString& className);
    // Throws PlatformError for an unknown name.
    static std::unique_ptr<RichControl> create(const QString& className);
};
