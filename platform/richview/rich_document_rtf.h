#pragma once

#include "platform/richview/rich_document.h"
#include "platform/richview/rv_style.h"

#include <QByteArray>

class RtfEventSource;

// RTF conversion of the rich document, for the clipboard (copy writes it beside our own format,
// paste reads it when our own format is absent).

// The document as a complete RTF file ("{\rtf1 ... }"): text with its text and paragraph
// styles, paragraph and line breaks, tabs, pictures as stored, tables with their cells, and for
// a control item what it can show (nothing when it shows nothing). Style numbers refer to style.
QByteArray richDocumentToRtf(const RichDocument& document, const RVStyle& style);

// Reads RTF into a document whose style numbers refer to targetStyle. With rvrsAddIfNeeded
// (what the editors use) a text or paragraph style equal to one of targetStyle is reused and
// any other is appended to it; rvrsUseSpecified and rvrsUseClosest never change the sheet
// (the nearest existing style is taken). Items follow the rules of the project's design for
// rich document items from RTF. RTF is outside input: damaged input throws PlatformError with a
// clear message and never crashes.
RichDocument rtfToRichDocument(const QByteArray& rtf, RVStyle& targetStyle,
                               RVReaderStyleMode mode = RVReaderStyleMode::rvrsAddIfNeeded);

// The same document as rtfToRichDocument gives for the source's RTF, built from its events
// (platform/rtf/rtf_event_source.h) without the bytes; the same style handling. The source
// must be able to tell (canTell()).
RichDocument richDocumentFromRtfEvents(const RtfEventSource& source, RVStyle& targetStyle,
                                       RVReaderStyleMode mode = RVReaderStyleMode::rvrsAddIfNeeded);
