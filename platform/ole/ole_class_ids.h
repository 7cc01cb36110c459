#pragma once

#include <QByteArray>
#include <QString>

// The class ids of the object classes that documents commonly embed, by ProgID: what a
// registry of object servers would answer, for the classes whose storages may not name
// themselves (an OLE1 object made into a storage, a "\1CompObj" stream without a ProgID).
// Class ids are the 16 bytes as a storage holds them (the first three fields little-endian).
namespace OleClassIds {

// Empty for a class not in the table (compared without regard to case).
QByteArray classIdOf(const QString& progId);
// Empty for an id not in the table or not 16 bytes long.
QString progIdOf(const QByteArray& classId);
// The id as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; empty unless 16 bytes long.
QString text(const QByteArray& classId);
// True for 16 zero bytes (a storage that names no class) or an id that is not 16 bytes long.
bool isNull(const QByteArray& classId);

} // namespace OleClassIds
