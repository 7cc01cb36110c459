/*
 * Hands the document to RtfTextDocumentWriter and returns the RTF bytes it gives.
 */
#include "platform/richedit/source_document_writer.h"

#include "platform/rtf/rtf_text_document_writer.h"

namespace SourceDocumentWriter {

QByteArray writeRtf(const QTextDocument& document) { return RtfTextDocumentWriter::write(document); }

} // namespace SourceDocumentWriter
