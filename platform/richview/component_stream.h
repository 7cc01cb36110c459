#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// Component streaming: the published properties of a control as a list of named values, as a
// control writes them and reads them back. The byte layout lives with the document's own
// format; controls see only these lists.
using ComponentValue = std::variant<bool, std::int64_t, QString /*string*/, QByteArray /*binary*/>;

struct ComponentProperty {
    QString name;
    bool isIdent = false; // a QString value that names an enumeration member (such as "bsNone")
    ComponentValue value;
};

class ComponentWriter {
public:
    void writeBool(const QString& name, bool value);
    void writeInteger(const QString& name, std::int64_t value);
    void writeIdent(const QString& name, const QString& value);
    void writeString(const QString& name, const QString& value);
    void writeBinary(const QString& name, const QByteArray& value);

    const std::vector<ComponentProperty>& properties() const { return m_properties; }

private:
    std::vector<ComponentProperty> m_properties;
};

// Reads back what a ComponentWriter collected. The typed readers give the fallback when the
// property is absent (it had its default) and throw PlatformError when it is there with another
// type, so a damaged document cannot slip a wrong value into a control.
class ComponentReader {
public:
    explicit ComponentReader(std::vector<ComponentProperty> properties) : m_properties(std::move(properties)) {}

    const std::vector<ComponentProperty>& properties() const { return m_properties; }
    // The property of that name, or nullptr.
    const ComponentProperty* find(const QString& name) const;

    bool readBool(const QString& name, bool fallback) const;
    std::int64_t readInteger(const QString& name, std::int64_t fallback) const;
    QString readIdent(const QString& name, const QString& fallback) const;
    QString readString(const QString& name, const QString& fallback) const;
    // Empty when absent.
    QByteArray readBinary(const QString& name) const;

private:
    std::vector<ComponentProperty> m_properties;
};
