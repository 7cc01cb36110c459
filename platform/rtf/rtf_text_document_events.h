#pragma once

#include "platform/rtf/rtf_event_source.h"

class QTextDocument;
class RtfBuilder;

// The source editor's QTextDocument told to a builder as RtfReader tells it the RTF that
// RtfTextDocumentWriter writes for the document, without making those bytes: the same calls
// in the same order with the same formats (fonts and colours as their tables give them back,
// sizes rounded as written, text as the reader decodes what the writer escaped), lists,
// hyperlinks, tables with their row formats, pictures and objects with the fields the reader
// fills. Consecutive text runs may be cut where the reader's are not; they keep their format,
// as RtfBuilder allows. Picture and object bytes are shared with the document, not copied.
// The document must not change during the walk.
class RtfTextDocumentEvents {
public:
    static void walk(const QTextDocument& document, RtfBuilder& builder);
    // About how many items the walk gives for the document (RtfEventSource::sizeHint).
    static qsizetype sizeHint(const QTextDocument& document);
};

// A document that its holder keeps unchanged for as long as the source is used.
class RtfTextDocumentEventSource : public RtfEventSource {
public:
    explicit RtfTextDocumentEventSource(const QTextDocument& document) : m_document(document) {}
    bool canTell() const override { return true; }
    void tell(RtfBuilder& builder) const override { RtfTextDocumentEvents::walk(m_document, builder); }
    qsizetype sizeHint() const override { return RtfTextDocumentEvents::sizeHint(m_document); }

private:
    const QTextDocument& m_document;
};
