#pragma once

#include <QByteArray>

// Writes a German task document as RTF, the kind teachers bring: per task a marker paragraph,
// a few paragraphs of formatted text, and by turns a picture, a table and a formula object
// (an embedded object with a compound file as its native data and a picture as its result),
// then the solution marker and the solution. For benchmarks and end-to-end tests; the same
// count always gives the same bytes.
namespace TaskDocumentGenerator {

struct Options {
    int tasks = 10;
    bool pictures = true;
    bool tables = true;
    bool objects = true;
    // Documents of different variants hold formula objects of different bytes.
    int variant = 0;
    // The formula's native data is filled up to at least this many bytes.
    int objectBytes = 0;
};

QByteArray generate(const Options& options);

} // namespace TaskDocumentGenerator
