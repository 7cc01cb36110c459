#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QPalette;
class QTextDocument;
class RichDocument;
class RichListNumbers;
class RichViewObjectHandler;
class RichViewPictureCache;
class RVStyle;
struct TextStyle;
class QWidget;

// One paragraph of a rich document laid out for display: a render cache built from the items
// [first, end) at a wrap width. It keeps no index into the document, so it stays valid while
// items before it are inserted or removed; the view rebuilds it when its own items change.
//
// Positions are character positions in the paragraph's layout: a text item takes its
// characters, any other item one object character, a list marker its marker text; an item
// that begins a new line inside the paragraph is preceded by a line separator.
class RichViewParagraph {
public:
    struct Context {
        const RichDocument& document;
        const RVStyle& style;
        RichViewPictureCache& pictures;
        int depth = 0;      // tables inside tables
        int hoverItem = -1; // the hypertext item under the mouse, shown in its hover colours
        // The document's list numbers counted once for all its paragraphs; null: each marker
        // counts back for itself.
        RichListNumbers* listNumbers = nullptr;
    };

    RichViewParagraph(const Context& context, int first, int end, int width);
    ~RichViewParagraph();
    RichViewParagraph(const RichViewParagraph&) = delete;
    RichViewParagraph& operator=(const RichViewParagraph&) = delete;

    // The screen font of a text style.
    static QFont font(const TextStyle& style);

    int height() const { return m_height; }
    int naturalWidth() const { return m_naturalWidth; }
    int itemCount() const { return int(m_itemStart.size()); }

    // Position of an item's offset (see RichViewEditor for offsets); relItem counts from the
    // paragraph's first item.
    int position(int relItem, int offset) const;
    // The item and offset at a position; at the seam of two items the text item wins, else the
    // earlier one (as the editor puts the caret after an item rather than before the next).
    std::pair<int, int> itemOffset(int position) const;
    int hitTest(const QPointF& point) const;
    QRectF cursorRect(int position) const;
    int lineStart(int position) const;
    int lineEnd(int position) const;

    // Controls of the paragraph with the rectangle they take (relative to the paragraph).
    struct PlacedControl {
        QWidget* widget = nullptr;
        QRect rect;
    };
    std::vector<PlacedControl> controls() const;

    // Draws at topLeft, the characters [selectionFrom, selectionTo) highlighted.
    void draw(QPainter& painter, const QPointF& topLeft, int selectionFrom, int selectionTo,
              const QPalette& palette) const;

private:
    friend class RichViewObjectHandler;
    struct Table;
    struct Object {
        enum class Kind { Picture, Placeholder, Control, Table, Break } kind = Kind::Placeholder;
        QImage image;
        QSize size;
        int vAlign = 0;
        int shift = 0; // pixels, positive up
        int position = 0;
        QWidget* control = nullptr;
        std::shared_ptr<Table> table;
    };

    void build(const Context& context, int first, int end, int width);
    // The room the object takes in its line: its size, with its raise for one on the baseline.
    QSizeF objectSize(int index) const;
    static bool onBaseline(const Object& object);
    static int raiseOf(const Object& object);
    void drawObject(QPainter& painter, const QRectF& rect, int index) const;
    QRectF objectRect(const Object& object) const;

    std::unique_ptr<QTextDocument> m_document;
    std::unique_ptr<RichViewObjectHandler> m_handler;
    std::vector<int> m_itemStart;
    std::vector<int> m_itemLength;
    std::vector<char> m_itemIsText;
    std::vector<Object> m_objects;
    QImage m_placeholder;
    int m_height = 0;
    int m_naturalWidth = 0;
    int m_wrapWidth = 0;
    int m_spaceBefore = 0; // pixels above the first line
    int m_spaceAfter = 0;  // pixels below the last line
    struct Border {
        int style = 0;
        int width = 0;
        unsigned sides = 0;
        QRgb color = 0;
    } m_border;
};
