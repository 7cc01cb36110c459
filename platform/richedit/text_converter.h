#pragma once

#include <QByteArray>
#include <QString>

// The direction of a conversion: import reads a file into rich text, export writes rich text
// into a file.
enum class ConversionDirection { Import, Export };

// A text converter of the machine: converts files of its formats into RTF (import) or RTF into
// files of its format (export). Implementations run on the user-interface thread and keep it
// until they are done.
class TextConverter {
public:
    virtual ~TextConverter() = default;

    // Whether the converter takes this file (a quick look at its first bytes); false when the
    // file cannot be read.
    virtual bool acceptsFile(const QString& fileName) const = 0;
    // The file's content as RTF. Throws PlatformError with the converter's own failure text.
    virtual QByteArray importAsRtf(const QString& fileName) const = 0;
    // Writes the RTF as a file in the converter's format, whole or not at all. Throws
    // PlatformError with the converter's own failure text.
    virtual void exportFromRtf(const QByteArray& rtf, const QString& fileName) const = 0;
};
