#pragma once

#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_text_document_lists.h"

#include <QByteArrayView>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>

#include <functional>
#include <vector>

class QTextDocument;
#include <QTextList>
class QTextTable;

// Properties that keep in a QTextDocument what Qt's formats have no place for, so that
// RtfTextDocumentWriter can give it back. Pictures keep their bytes as they came (a
// QTextImageFormat with kPictureFormatProperty / kPictureDataProperty). The document resource
// under the format's name is the same bytes for PNG, JPEG and BMP, which the view decodes when
// it draws them, and the drawn image for any other picture. Embedded objects: see
// embedded_object.h.
inline constexpr int kPictureFormatProperty = QTextFormat::UserProperty + 2;  // QByteArray
inline constexpr int kPictureDataProperty = QTextFormat::UserProperty + 3;    // QByteArray
inline constexpr int kPictureSourceSizeProperty = QTextFormat::UserProperty + 4; // QSize, \picw/\pich
inline constexpr int kFontCharsetProperty = QTextFormat::UserProperty + 5;    // int, 2: Symbol
inline constexpr int kHiddenTextProperty = QTextFormat::UserProperty + 6;     // bool
inline constexpr int kUnderlineKindProperty = QTextFormat::UserProperty + 7;  // int, RtfUnderline
inline constexpr int kHighlightProperty = QTextFormat::UserProperty + 8;      // bool: background is \highlight
inline constexpr int kVerticalOffsetProperty = QTextFormat::UserProperty + 9; // int, half points up
inline constexpr int kParagraphBordersProperty = QTextFormat::UserProperty + 10; // QVariantList of 4
inline constexpr int kKeepTogetherProperty = QTextFormat::UserProperty + 11;  // bool
inline constexpr int kKeepWithNextProperty = QTextFormat::UserProperty + 12;  // bool
inline constexpr int kListStartProperty = QTextFormat::UserProperty + 13;     // int, on QTextListFormat
inline constexpr int kListFontProperty = QTextFormat::UserProperty + 14;      // QString, bullet font
// A number of its own for every embedded object's format. QTextDocument finds a format's
// index through its hash, and the object's value hashes alike for all objects: without it,
// inserting the n-th object would compare its format with the n - 1 before.
inline constexpr int kEmbeddedObjectSerialProperty = QTextFormat::UserProperty + 15; // int
// The leaders of a block's tab positions, one RtfTabLeader as int each, in their order; set
// only when a stop has a leader, which QTextOption::Tab has no place for.
inline constexpr int kTabLeadersProperty = QTextFormat::UserProperty + 16; // QVariantList
// A hanging indent is a tab stop of its own, for the first tab of the first line, unless a stop
// of the paragraph comes before it; the block's tab positions then hold it, and this property
// tells it from the paragraph's own stops.
inline constexpr int kHangingIndentTabProperty = QTextFormat::UserProperty + 17; // bool
// A bullet list's own bullet as Unicode text ("✓", "➢"), which QTextListFormat has no place
// for; where it is unset, the writer gives the bullet of the list's style (•, o, ▪).
inline constexpr int kListBulletProperty = QTextFormat::UserProperty + 18; // QString, on QTextListFormat
// The QTextLists of one list (its levels, and the runs of a level under the items above it):
// the list's number, the same on each, and the formats of its levels, a QVariantList with a
// QTextListFormat (as QTextFormat) for each level in use, nothing for the others. Set only on a
// list of more than one QTextList (RtfTextDocumentLists).
inline constexpr int kListIdentityProperty = QTextFormat::UserProperty + 19; // int, on QTextListFormat
inline constexpr int kListLevelsProperty = QTextFormat::UserProperty + 20;   // QVariantList, on QTextListFormat
// The height a table row is given (\trrh, twips: > 0 at least, < 0 exactly), on the format of
// every cell that starts in the row; QTextTable has no row heights.
inline constexpr int kRowHeightProperty = QTextFormat::UserProperty + 21; // int
// The delimiter a decimal tab stop aligns on: the decimal comma of German numbers.
inline constexpr char16_t kDecimalTabDelimiter = u',';

// Builds the source editor's QTextDocument from RTF: character and block formats, images,
// tables (QTextTable, nested ones inside cells) and lists (QTextList) as QTextDocument has
// them, every embedded object as one ObjectReplacementCharacter position.
class RtfTextDocumentBuilder : public RtfBuilder {
public:
    // Draws a picture Qt cannot decode itself (WMF, EMF); returns a null image when it cannot.
    using PictureRenderer = std::function<QImage(const QByteArray& format, const QByteArray& data, QSize size)>;

    // Replaces the document's whole content by what the RTF holds. Bad input gives what could
    // be read (see RtfReader); never throws for it.
    static void read(QByteArrayView rtf, QTextDocument& document);

    // The process-wide renderer for metafiles; without one they show a framed placeholder.
    static void setPictureRenderer(PictureRenderer renderer);

    explicit RtfTextDocumentBuilder(QTextDocument& document);
    ~RtfTextDocumentBuilder() override;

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
    void defaultTabWidth(int twips) override;
    void tableStart() override;
    void rowStart() override;
    void cellStart() override;
    void cellEnd() override;
    void rowEnd(const RtfRowFormat& format) override;
    void tableEnd() override;

    // Converts the reader's formats (also used by the source editor for typing).
    static QTextCharFormat charFormat(const RtfCharFormat& format);
    static QTextBlockFormat blockFormat(const RtfParaFormat& format);

private:
    struct Table {
        QTextTable* table = nullptr;
        int row = -1;
        int column = -1;
        int usedRows = 0;
        int usedColumns = 0;
        std::vector<RtfRowFormat> rows;
        std::vector<int> cellCounts; // per row, the cells it was filled with
    };

    void ensureBlock();
    const QTextCharFormat& cachedFormat(const RtfCharFormat& format);
    const QTextBlockFormat& cachedBlockFormat(const RtfParaFormat& format);
    void dropContextualSpacing(const RtfParaFormat& format);
    // Text, tabs and line breaks of one format in a row go into the document as one insert:
    // QTextDocument's cost is mostly per insert, and it joins the pieces into one fragment all
    // the same. Every other event flushes the run first.
    void appendRun(QStringView text, const RtfCharFormat& format);
    void flushRun();
    void leaveBlock();
    QImage drawnPicture(const QByteArray& format, const QByteArray& data, QSize size) const;

    QTextDocument& m_document;
    QTextCursor m_cursor;
    bool m_needBlock = false;
    bool m_blockHasContent = false;
    // The formats met last: text alternates between a few of them.
    struct CachedFormat {
        RtfCharFormat rtf;
        QTextCharFormat qt;
        quint64 serial = 0; // one per conversion: equal serials, equal formats
    };
    std::vector<CachedFormat> m_formats;
    std::size_t m_lastFormat = 0;
    std::size_t m_nextEvicted = 0;
    static constexpr std::size_t kCachedFormats = 16;
    quint64 m_nextSerial = 0;
    RtfParaFormat m_lastParaFormat;
    QTextBlockFormat m_lastBlockFormat;
    bool m_haveLastParaFormat = false;
    // The cursor's block was made with m_lastBlockFormat: a paragraph that ends with the same
    // format needs no second setting of it.
    bool m_blockHasLastFormat = false;
    // The paragraph that ended last, for the space between paragraphs of the same style.
    struct EndedParagraph {
        int blockNumber = -1;
        int tableLevel = 0;
        bool contextual = false;
        QString styleName;
    } m_previousParagraph;
    QString m_href;
    int m_linkDepth = 0;
    std::vector<Table> m_tables;
    RtfTextDocumentLists m_lists;
    QString m_pendingListText;
    RtfCharFormat m_pendingListTextFormat;
    int m_pictureCount = 0;
    int m_objectCount = 0;
    // The run not yet inserted, its format (with the link's anchor) and that format's serial.
    QString m_run;
    QTextCharFormat m_runFormat;
    quint64 m_runSerial = 0;
    QSet<QString> m_fonts;
    static constexpr qsizetype kMaxFonts = 256;
};
