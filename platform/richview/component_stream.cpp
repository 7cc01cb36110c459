/*
 * Collects named, typed values in the order a control writes them and looks them up again by name.
 * The typed readers share one scheme: find() locates the property, an absent one gives the
 * fallback, and a stored type other than the requested one ends in wrongType().
 */
#include "platform/richview/component_stream.h"

#include "platform/ui/platform_error.h"

void ComponentWriter::writeBool(const QString& name, bool value)
{
    // Appends without looking for an earlier entry of that name; on a duplicate, find() returns
    // the first one written.
    m_properties.push_back({name, false, value});
}

void ComponentWriter::writeInteger(const QString& name, std::int64_t value)
{
    m_properties.push_back({name, false, value});
}

void ComponentWriter::writeIdent(const QString& name, const QString& value)
{
    // The flag is what separates an identifier from a string, as both are stored as a QString.
    m_properties.push_back({name, true, value});
}

void ComponentWriter::writeString(const QString& name, const QString& value)
{
    m_properties.push_back({name, false, value});
}

void ComponentWriter::writeBinary(const QString& name, const QByteArray& value)
{
    m_properties.push_back({name, false, value});
}

// Compares names exactly, including case. The pointer refers into m_properties and is valid only
// as long as this reader.
const ComponentProperty* ComponentReader::find(const QString& name) const
{
    for (const ComponentProperty& property : m_properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

namespace {

// Being noreturn, it lets the readers end with this call and no return value.
[[noreturn]] void wrongType(const QString& name)
{
    throw PlatformError(QStringLiteral("Ungültiger Wert der Eigenschaft %1").arg(name));
}

} // namespace

bool ComponentReader::readBool(const QString& name, bool fallback) const
{
    const ComponentProperty* property = find(name);
    if (!property)
        return fallback;
    // Nothing is converted: a stored integer 1 is not accepted as true, it throws.
    if (const bool* value = std::get_if<bool>(&property->value))
        return *value;
    wrongType(name);
}

std::int64_t ComponentReader::readInteger(const QString& name, std::int64_t fallback) const
{
    const ComponentProperty* property = find(name);
    if (!property)
        return fallback;
    if (const std::int64_t* value = std::get_if<std::int64_t>(&property->value))
        return *value;
    wrongType(name);
}

QString ComponentReader::readIdent(const QString& name, const QString& fallback) const
{
    const ComponentProperty* property = find(name);
    if (!property)
        return fallback;
    const QString* value = std::get_if<QString>(&property->value);
    // The null test comes first, so a property of another type throws before value is used. A
    // plain string is refused too.
    if (!value || !property->isIdent)
        wrongType(name);
    return *value;
}

QString ComponentReader::readString(const QString& name, const QString& fallback) const
{
    const ComponentProperty* property = find(name);
    if (!property)
        return fallback;
    const QString* value = std::get_if<QString>(&property->value);
    // The reverse of readIdent: an identifier such as "bsNone" is refused here.
    if (!value || property->isIdent)
        wrongType(name);
    return *value;
}

QByteArray ComponentReader::readBinary(const QString& name) const
{
    const ComponentProperty* property = find(name);
    // Absent and stored-but-empty look alike to the caller; find() tells them apart.
    if (!property)
        return {};
    if (const QByteArray* value = std::get_if<QByteArray>(&property->value))
        return *value;
    wrongType(name);
}
