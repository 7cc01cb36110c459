#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTextDocument;

// The built-in readers of the source editor. Both make a new document from bytes that were
// read whole; the bytes are outside input and never trusted.
namespace SourceDocumentReader {

// The text every failed read reports.
QString loadFailedText();

// RTF into a document: text and its formats, pictures, tables, lists, and each embedded object
// as one position (platform/rtf/embedded_object.h). Throws PlatformError with
// loadFailedText() when the bytes cannot be read as RTF.
std::unique_ptr<QTextDocument> readRtf(const QByteArray& rtf);

// Plain text: UTF-8 or UTF-16 with a byte order mark, UTF-8 when the bytes are valid UTF-8,
// else Windows-1252. Line ends CR LF, LF or CR end a paragraph.
std::unique_ptr<QTextDocument> readPlainText(const QByteArray& bytes);

} // namespace SourceDocumentReader
