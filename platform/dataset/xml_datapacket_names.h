#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Names the XML datapacket's reader and writer share: property names compared as the form
// compares them, and the type names of fields and properties.
namespace xmldatapacket {

inline bool sameName(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The name for a type code the form has no name of its own for ("x." and eight hex digits).
QByteArray fallbackTypeName(quint32 type);
// The type name of a type code, the fallback name where the form has none.
QByteArray typeName(quint32 type);
// The type code of a type name; prefixSize is used for the texts. nullopt for an unknown name.
std::optional<quint32> typeOfName(QByteArrayView name, quint32 prefixSize);

} // namespace xmldatapacket
