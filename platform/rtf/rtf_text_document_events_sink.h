#pragma once

// Private to the files that define RtfTextDocumentEvents' sink of the walk:
//   rtf_text_document_events.cpp           fonts, character and paragraph formats, lists,
//                                          paragraphs and their text as the reader decodes it,
//                                          and the public entry points
//   rtf_text_document_events_tables.cpp    rows and cells, and the table levels the reader
//                                          keeps, where paragraphs and cells end
//   rtf_text_document_events_pictures.cpp  pictures and objects
//
// A sink of the walk RtfTextDocumentWriter writes from: where the writer writes control words
// for an event, this applies what RtfReader makes of them to a copy of the reader's state, and
// where the reader tells its builder something, this tells it too. These files and the writer's
// sink change together: the sameness test and the fuzz target compare both roads on every
// document they can make.

#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_text_document_walk.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QTextListFormat>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;
class RtfCodePage;

namespace rtf_text_document_events_detail {

// A colour as the colour table gives it back: its RGB, or none for index 0 ("automatic").
inline QColor tableColor(const QColor& color)
{
    if (!color.isValid())
        return QColor();
    const QRgb rgb = color.rgb();
    return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

struct FontKey {
    QString name;
    int charset;
    bool operator==(const FontKey&) const = default;
};
inline size_t qHash(const FontKey& key, size_t seed) { return qHashMulti(seed, key.name, key.charset); }

// A font as the reader has it after its font table entry.
struct ReadFont {
    QString name;
    int charset = 0;
    const RtfCodePage* page = nullptr;
};

// What a text format writes, as the reader reads it.
struct TextStyle {
    RtfCharFormat format;
    const RtfCodePage* page = nullptr;
    bool symbolFont = false; // the writer writes byte codes
    bool ansi = true;        // the writer writes Windows-1252 bytes
    // Every character reads back as itself but controls, breaks and object characters.
    bool plain = false;
};

struct ReaderState {
    RtfCharFormat chr;
    RtfParaFormat para;
    bool inTable = false;
    int itap = 0;
};

struct TableLevel {
    bool rowOpen = false;
    bool cellOpen = false;
    int cells = 0;
};

constexpr int kMaxCellsPerRow = 256;
constexpr int kMaxTableDepth = 8;
constexpr std::size_t kMaxLists = 4096;

using Walk = RtfTextDocumentWalk;

class EventSink : public Walk::Sink {
public:
    EventSink(const QTextDocument& document, RtfBuilder& builder) : m_document(document), m_builder(builder) {}

    void run()
    {
        startDocument();
        Walk::walk(m_document, *this);
    }

    // --- the walk's events, as the writer writes them ---
    void textFormat(int index, const QTextCharFormat& format) override;
    void blockFormat(int index, const QTextBlockFormat& format) override;
    void listText(const QString& number) override;
    void paragraphStart(int level, int blockFormatIndex, const Walk::ListItem* item) override;
    void text(QStringView text, int formatIndex) override
    {
        bodyText(text, m_styles[static_cast<std::size_t>(formatIndex)]);
    }
    void hyperlinkStart(const QString& target) override;
    void hyperlinkEnd() override { m_builder.hyperlinkEnd(); }
    void picture(const Walk::Picture& picture) override;
    void object(const EmbeddedObject& object, const Walk::Object& written) override;
    void paragraphEnd(Walk::Ending ending, std::optional<int> markHalfPoints) override;
    void emptyCell(int level) override;
    void rowStart(int level, const Walk::Row& row) override;
    void rowEnd(int level, const Walk::Row& row) override;
    void tableEnd(int) override {}
    void documentEnd(const QList<QTextListFormat>&) override { finish(); }

private:
    void rowDefinition(const Walk::Row& row, ReaderState& state);
    void paragraphFormat(const QTextBlockFormat& f, RtfParaFormat& p) const;
    void bodyText(QStringView text, const TextStyle& style);
    void ending(Walk::Ending ending);

    // --- what the reader makes of it ---
    void startDocument();
    const ReadFont& font(const QString& name, int charset);
    RtfCharFormat plainFormat() const;
    int listIndex(const Walk::ListItem& item);
    RtfList readList(const QTextListFormat& format);
    static RtfPicture pictureAsRead(const Walk::Picture& written);
    QString destinationText(QStringView text, const QString& suffix = QString()) const;

    int wantedTableLevel() const { return m_state.inTable ? std::clamp(m_state.itap, 1, kMaxTableDepth) : 0; }
    void beginContent()
    {
        const int level = wantedTableLevel();
        if (static_cast<std::size_t>(level) != m_tables.size() || (level > 0 && !m_tables.back().cellOpen))
            ensureTableLevel(level);
        m_paraPending = true;
    }
    void ensureTableLevel(int level);
    void closeTableLevel();
    void endParagraph();
    void emitParagraphEnd(int level);
    void cellEnd(int level);
    void closeRow(int level);
    void finish();
    RtfRowFormat& rowDef()
    {
        const std::size_t level = static_cast<std::size_t>(std::max(m_rowDefLevel, 0));
        if (m_rowDefs.size() <= level)
            m_rowDefs.resize(level + 1);
        return m_rowDefs[level];
    }

    const QTextDocument& m_document;
    RtfBuilder& m_builder;

    // font 0, the document's default: the writer numbers fonts as it meets them
    FontKey m_firstFont{QStringLiteral("Arial"), 0};
    ReadFont m_defaultFont;
    QHash<FontKey, ReadFont> m_fonts;
    std::vector<TextStyle> m_styles; // by char format index
    // What a block format's words make of the paragraph format after \pard, by format index.
    std::vector<RtfParaFormat> m_paraFormats;
    QHash<int, int> m_listIndex; // by the walk's list number
    std::vector<std::pair<QTextListFormat, RtfList>> m_readLists;
    std::size_t m_announcedLists = 0;

    ReaderState m_state; // the body's group
    bool m_paraPending = false;
    std::vector<TableLevel> m_tables;
    std::vector<RtfRowFormat> m_rowDefs = std::vector<RtfRowFormat>(1);
    int m_rowDefLevel = 0;
    bool m_inNestTableProps = false;
    QString m_text;
};

} // namespace rtf_text_document_events_detail
