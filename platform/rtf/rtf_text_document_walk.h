#pragma once

#include "platform/rtf/rtf_builder.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringView>
#include <QTextListFormat>

#include <optional>
#include <vector>

enum class RtfUnderline : unsigned char;
class QTextBlockFormat;
class QTextCharFormat;
class QTextDocument;
struct EmbeddedObject;

// The order in which the source editor's QTextDocument becomes RTF: frames, tables with their
// rows and cells, paragraphs with their list numbers, runs of text, hyperlinks, pictures and
// objects, told to a sink. RtfTextDocumentWriter's sink writes the RTF; RtfTextDocumentEvents'
// sink tells a builder what RtfReader would make of that RTF. Both take this one walk, so that
// what the copy in this process gives cannot drift from what the written RTF reads back as.
//
// The walk decides everything that both sinks must see alike: which blocks and cells are
// written, where hyperlinks open and close, a picture's kind and sizes (a picture without its
// bytes becomes the drawn image as PNG), an object's OLE1 stream and sizes, the row
// definitions' widths, merges, shading, alignments and heights, and the lists' numbers in the
// order met. A sink
// only turns these into its own form. The document must not change during the walk.
class RtfTextDocumentWalk {
public:
    enum class Ending : unsigned char { Par, Cell, NestCell };

    struct Cell {
        bool verticalMergeFirst = false;
        bool verticalMerged = false;
        bool mergeFirst = false;
        bool merged = false;
        bool shaded = false;
        QColor shading;
        RtfCellAlignment verticalAlignment = RtfCellAlignment::Top;
        int rightEdge = 0; // twips from the row's left
    };
    struct Row {
        bool borders = false;
        int height = 0; // \trrh, twips
        int left = 0;   // \trleft, twips; the cells' edges count from the margin
        std::vector<Cell> cells;
    };

    // A picture as written: its kind ("png", "jpeg", "emf", "wmf", "dib", "bmp"), its bytes,
    // the source size (pixels, or hundredths of a millimetre for metafiles) and the display
    // size in pixels.
    struct Picture {
        QByteArray format;
        QByteArray data;
        QSize source;
        QSize display;
    };

    // An object as written: the OLE1 stream (the object's own, else one made of its parts),
    // its size in twips (may be empty) and its picture, if it has one.
    struct Object {
        QByteArray stream;
        QSize sizeTwips;
        std::optional<Picture> picture;
    };

    // A list item's paragraph: the list's number (1 and up, in the order the walk met the
    // lists) and format, its level (0..8) and the indents the list gives where the block has
    // none.
    struct ListItem {
        int number = 0;
        QTextListFormat format;
        int level = 0;
        std::optional<int> leftIndent;
        std::optional<int> firstIndent;
    };

    class Sink {
    public:
        virtual ~Sink() = default;

        // A character format of text, met for the first time, by its index in the document;
        // text() refers to it by that index. Called in walk order before the text.
        virtual void textFormat(int index, const QTextCharFormat& format) = 0;
        // A block format met for the first time, by its index in the document.
        virtual void blockFormat(int index, const QTextBlockFormat& format) = 0;
        // The number of a list item as text, before its paragraph starts.
        virtual void listText(const QString& number) = 0;
        // A paragraph starts: table level (0 outside tables), its block format's index, and
        // the list item it is, if any.
        virtual void paragraphStart(int level, int blockFormatIndex, const ListItem* item) = 0;
        virtual void text(QStringView text, int formatIndex) = 0;
        // target: the link's target as it goes between the quotes of the field instruction.
        virtual void hyperlinkStart(const QString& target) = 0;
        virtual void hyperlinkEnd() = 0;
        virtual void picture(const Picture& picture) = 0;
        virtual void object(const EmbeddedObject& object, const Object& written) = 0;
        // The paragraph ends; an empty paragraph gives its mark's font size in half points.
        virtual void paragraphEnd(Ending ending, std::optional<int> markHalfPoints) = 0;
        // A cell written without content: one covered by a merge, or the end of a cell whose
        // last part is a nested table (its paragraphs and tables came before).
        virtual void emptyCell(int level) = 0;
        // A table row at the given level (1 for the outermost table) starts and ends.
        virtual void rowStart(int level, const Row& row) = 0;
        virtual void rowEnd(int level, const Row& row) = 0;
        virtual void tableEnd(int level) = 0;
        // The walk is through; lists[N - 1] is the list of number N.
        virtual void documentEnd(const QList<QTextListFormat>& lists) = 0;

        bool stopped() const { return m_stopped; }

    protected:
        // Ends the walk after the current call: no further calls, documentEnd neither.
        void stopWalk() { m_stopped = true; }

    private:
        bool m_stopped = false;
    };

    static void walk(const QTextDocument& document, Sink& sink);

    // A block's tab stops as RTF has them: twips, ordered, with their leaders, within what
    // RtfReader keeps (addTabStop).
    static QList<RtfTabStop> tabStops(const QTextBlockFormat& format);

    // The underline a text format is written with: the kind the builder kept, else Qt's style.
    static RtfUnderline underlineOf(const QTextCharFormat& format);
};
