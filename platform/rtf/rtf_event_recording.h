#pragma once

#include "platform/rtf/rtf_builder.h"

#include <vector>

// A builder that keeps the events it is told, to tell them later to another builder in the same
// order: the reader holds a text box's paragraphs back until the paragraph that anchors the box
// has ended, and the text of a damaged object group until it knows the group has no data.
// Memory is a copy of each event's text and formats; replaying costs one call per event.
class RtfEventRecording : public RtfBuilder {
public:
    bool isEmpty() const { return m_events.empty(); }
    void clear();

    // Tells every kept event to builder; paragraphs are told at their table level plus
    // tableLevelOffset, for content recorded outside the table it is replayed into. Does not
    // clear the recording.
    void replay(RtfBuilder& builder, int tableLevelOffset) const;

    void text(QStringView text, const RtfCharFormat& format) override;
    void tab(const RtfCharFormat& format) override;
    void lineBreak(const RtfCharFormat& format) override;
    void paragraphEnd(const RtfParaFormat& format, bool pageBreak) override;
    void picture(const RtfPicture& picture, const RtfCharFormat& format) override;
    void object(const EmbeddedObject& object, const RtfCharFormat& format) override;
    void hyperlinkStart(const QString& target) override;
    void hyperlinkEnd() override;
    void listDefined(int listIndex, const RtfList& list) override;
    void listText(const QString& text, const RtfCharFormat& format) override;
    void tableStart() override;
    void rowStart() override;
    void cellStart() override;
    void cellEnd() override;
    void rowEnd(const RtfRowFormat& format) override;
    void tableEnd() override;

private:
    enum class Kind : unsigned char {
        Text, Tab, LineBreak, ParagraphEnd, PageParagraphEnd, Picture, Object, HyperlinkStart,
        HyperlinkEnd, ListDefined, ListText, TableStart, RowStart, CellStart, CellEnd, RowEnd, TableEnd,
    };
    struct Event {
        Kind kind;
        int index = -1; // into the vector of the kind's payload
        int format = -1; // into m_charFormats
    };
    int charFormat(const RtfCharFormat& format);

    std::vector<Event> m_events;
    std::vector<RtfCharFormat> m_charFormats; // consecutive equal formats are kept once
    std::vector<QString> m_texts;
    std::vector<RtfParaFormat> m_paraFormats;
    std::vector<RtfPicture> m_pictures;
    std::vector<EmbeddedObject> m_objects;
    std::vector<RtfList> m_lists;
    std::vector<RtfRowFormat> m_rows;
};
