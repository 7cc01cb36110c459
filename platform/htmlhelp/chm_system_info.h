#pragma once

#include <QByteArray>
#include <QString>

// What a help file's "#SYSTEM" object says about it. The object is a 4-byte version followed by
// records of a 16-bit code, a 16-bit length and that many bytes (little-endian); the codes used
// here carry NUL-terminated names: 0 contents file, 1 index file, 2 default topic, 3 title.
struct ChmSystemInfo {
    QString contentsFile;
    QString indexFile;
    QString defaultTopic;
    QString title;

    // Reads what it can: a record that runs past the end ends the reading; unknown codes are
    // skipped. Never reads outside bytes.
    static ChmSystemInfo parse(const QByteArray& bytes);
};
