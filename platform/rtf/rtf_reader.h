#pragma once

#include "platform/rtf/rtf_builder.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>

// Reads RTF bytes and tells a builder what they hold (see RtfBuilder). Groups, destinations,
// the font, colour and style tables, character and paragraph properties, code pages, \uN with
// \ucN, fields, pictures, objects, lists and tables are resolved here; headers, footers,
// annotations and unknown \* destinations are not part of the body and are skipped. A footnote
// or endnote gives its paragraphs right after the paragraph that refers to it, as a text box.
// Shapes give what they show: a picture shape its picture where the shape stands (sized by the
// shape's extent), a text box (\shptxt, or \dptxbxtext of an old-style drawing object) its
// paragraphs right after the paragraph that anchors it, any other shape its \shprslt, never both
// a shape and its result. A formula (\mmath) gives its picture, an object group without data the
// text that stands in it, a MACROBUTTON field without a result its display text.
//
// Any bytes are accepted: a file that does not start with "{\rtf" is read as RTF all the same,
// unbalanced braces, truncation, endless words or parameters, odd hex and unknown code pages
// give what could be read. Nesting deeper than kMaxDepth shares the deepest group's state; shapes
// and text boxes nest as deep as tables do, deeper ones are read in place. The reader never
// throws for bad input; memory stays within a small multiple of the input. One reader reads one
// document; call read() once.
//
// Where it is read: rtf_reader.cpp the reading loop, control words, text and its code pages,
// character and paragraph properties; rtf_reader_groups.cpp groups and destinations, the control
// word table, where a destination's text goes, the font table; rtf_reader_fields.cpp fields;
// rtf_reader_pictures.cpp pictures and objects; rtf_reader_lists.cpp lists and \pn numbering;
// rtf_reader_tables.cpp tables and the ends of paragraphs; rtf_reader_shapes.cpp shapes (\shp),
// text boxes, drawing objects (\do), formulas and footnotes. What they share is in
// rtf_reader_internal.h.
class RtfReader {
public:
    static constexpr int kMaxDepth = 1000;

    explicit RtfReader(RtfBuilder& builder);
    ~RtfReader();
    RtfReader(const RtfReader&) = delete;
    RtfReader& operator=(const RtfReader&) = delete;

    void read(QByteArrayView rtf);

    // What the reading met that it could not take (unbalanced braces, a truncated end); zero
    // for a well-formed file.
    int damageCount() const;

    // The target of a HYPERLINK field instruction as this reader gives it to hyperlinkStart:
    // the first argument, with "#bookmark" for a \l switch; empty for other fields.
    static QString hyperlinkTarget(const QString& instruction);

private:
    struct Private;
    Private* d;
};
