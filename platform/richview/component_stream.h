#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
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

class ComponentReader {
public:
    explicit ComponentReader(std::vector<ComponentProperty> properties) : m_properties(std::move(properties)) {}

    const std::vector<ComponentProperty>& properties() const { return m_properties; }

private:
    std::vector<ComponentProperty> m_properties;
};
