#pragma once

#include <QString>
#include <QStringList>

// Lists the lessons of an export file, with the same datapacket and document readers the
// program uses: per lesson its key fields, user and subject, and for Body1 and Body2 the plain
// text of the document, its counts of pictures, object containers and tables, and per object
// container its class (from "\1CompObj", else from the root's class id), draw aspect, storage
// size and the SHA-256 of its storage bytes, then each stream of the storage with its size and
// SHA-256, and the presentation a reader without the object's server draws ("keine": none).
namespace ExportListing {

// Throws PlatformError when the file cannot be read or is no export file.
QStringList inspect(const QString& fileName);

} // namespace ExportListing
