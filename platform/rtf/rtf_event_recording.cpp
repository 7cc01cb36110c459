/*
 * Stores each builder call as a small event of kind, payload index and format index, with the
 * payloads in one vector per type, so that the whole sequence can be told again later. Recording
 * methods store the payload first and then the event that points at it; replay walks the events in
 * order and looks the payloads up. Stored indexes stay valid because entries are not removed
 * singly: clear empties all the vectors together.
 */
#include "platform/rtf/rtf_event_recording.h"

namespace {

// Returns the index of the value it appends, so that it can stand inside an event's initializer; a
// first value gives 0.
template <typename T>
int pushed(std::vector<T>& values, T value)
{
    values.push_back(std::move(value));
    return static_cast<int>(values.size()) - 1;
}

} // namespace

void RtfEventRecording::clear()
{
    m_events.clear();
    m_charFormats.clear();
    m_texts.clear();
    m_paraFormats.clear();
    m_pictures.clear();
    m_objects.clear();
    m_lists.clear();
    m_rows.clear();
}

// Compares with the last stored format only, so formats A, A, B, A give the indexes 0, 0, 1, 2.
int RtfEventRecording::charFormat(const RtfCharFormat& format)
{
    if (m_charFormats.empty() || !(m_charFormats.back() == format))
        m_charFormats.push_back(format);
    return static_cast<int>(m_charFormats.size()) - 1;
}

void RtfEventRecording::text(QStringView text, const RtfCharFormat& format)
{
    const int f = charFormat(format);
    // Text that directly follows text in the same format is joined to the last string instead of
    // making a second event; another event in between starts a new string.
    if (!m_events.empty() && m_events.back().kind == Kind::Text && m_events.back().format == f) {
        m_texts[static_cast<std::size_t>(m_events.back().index)] += text;
        return;
    }
    m_events.push_back({Kind::Text, pushed(m_texts, text.toString()), f});
}

void RtfEventRecording::tab(const RtfCharFormat& format) { m_events.push_back({Kind::Tab, -1, charFormat(format)}); }

void RtfEventRecording::lineBreak(const RtfCharFormat& format)
{
    m_events.push_back({Kind::LineBreak, -1, charFormat(format)});
}

void RtfEventRecording::paragraphEnd(const RtfParaFormat& format, bool pageBreak)
{
    m_events.push_back({pageBreak ? Kind::PageParagraphEnd : Kind::ParagraphEnd, pushed(m_paraFormats, format)});
}

void RtfEventRecording::picture(const RtfPicture& picture, const RtfCharFormat& format)
{
    m_events.push_back({Kind::Picture, pushed(m_pictures, picture), charFormat(format)});
}

void RtfEventRecording::object(const EmbeddedObject& object, const RtfCharFormat& format)
{
    m_events.push_back({Kind::Object, pushed(m_objects, object), charFormat(format)});
}

void RtfEventRecording::hyperlinkStart(const QString& target)
{
    m_events.push_back({Kind::HyperlinkStart, pushed(m_texts, target)});
}

void RtfEventRecording::hyperlinkEnd() { m_events.push_back({Kind::HyperlinkEnd}); }

void RtfEventRecording::listDefined(int listIndex, const RtfList& list)
{
    // The format slot carries the list index here, and replay hands it back as the first argument
    // of listDefined.
    m_events.push_back({Kind::ListDefined, pushed(m_lists, list), listIndex});
}

void RtfEventRecording::listText(const QString& text, const RtfCharFormat& format)
{
    m_events.push_back({Kind::ListText, pushed(m_texts, text), charFormat(format)});
}

void RtfEventRecording::tableStart() { m_events.push_back({Kind::TableStart}); }
void RtfEventRecording::rowStart() { m_events.push_back({Kind::RowStart}); }
void RtfEventRecording::cellStart() { m_events.push_back({Kind::CellStart}); }
void RtfEventRecording::cellEnd() { m_events.push_back({Kind::CellEnd}); }
void RtfEventRecording::rowEnd(const RtfRowFormat& format) { m_events.push_back({Kind::RowEnd, pushed(m_rows, format)}); }
void RtfEventRecording::tableEnd() { m_events.push_back({Kind::TableEnd}); }

void RtfEventRecording::replay(RtfBuilder& builder, int tableLevelOffset) const
{
    const auto chr = [this](const Event& e) -> const RtfCharFormat& { return m_charFormats[static_cast<std::size_t>(e.format)]; };
    for (const Event& e : m_events) {
        // An event without payload has index -1, which turns into a huge number here; the cases
        // that look up a payload are just those recorded with one.
        const auto at = static_cast<std::size_t>(e.index);
        switch (e.kind) {
        case Kind::Text: builder.text(m_texts[at], chr(e)); break;
        case Kind::Tab: builder.tab(chr(e)); break;
        case Kind::LineBreak: builder.lineBreak(chr(e)); break;
        case Kind::ParagraphEnd:
        case Kind::PageParagraphEnd:
            if (tableLevelOffset == 0) {
                builder.paragraphEnd(m_paraFormats[at], e.kind == Kind::PageParagraphEnd);
            } else {
                // The recording must stay as it was, so the level is raised on a copy: a paragraph
                // kept at level 1 and replayed with offset 1 is told at level 2.
                RtfParaFormat format = m_paraFormats[at];
                format.tableLevel += tableLevelOffset;
                builder.paragraphEnd(format, e.kind == Kind::PageParagraphEnd);
            }
            break;
        case Kind::Picture: builder.picture(m_pictures[at], chr(e)); break;
        case Kind::Object: builder.object(m_objects[at], chr(e)); break;
        case Kind::HyperlinkStart: builder.hyperlinkStart(m_texts[at]); break;
        case Kind::HyperlinkEnd: builder.hyperlinkEnd(); break;
        case Kind::ListDefined: builder.listDefined(e.format, m_lists[at]); break;
        case Kind::ListText: builder.listText(m_texts[at], chr(e)); break;
        case Kind::TableStart: builder.tableStart(); break;
        case Kind::RowStart: builder.rowStart(); break;
        case Kind::CellStart: builder.cellStart(); break;
        case Kind::CellEnd: builder.cellEnd(); break;
        case Kind::RowEnd: builder.rowEnd(m_rows[at]); break;
        case Kind::TableEnd: builder.tableEnd(); break;
        }
    }
}
