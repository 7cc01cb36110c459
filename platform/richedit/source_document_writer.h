#pragma once

#include <QByteArray>

class QTextDocument;

namespace SourceDocumentWriter {

// The whole document as RTF: text and formats, pictures, tables, lists, and each embedded object
// as an \object group with its \objdata and \result picture.
QByteArray writeRtf(const QTextDocument& document);

} // namespace SourceDocumentWriter
