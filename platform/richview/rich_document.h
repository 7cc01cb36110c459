#pragma once

#include "platform/richview/rich_control.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QImage;
class RVStyle;

// Style numbers of items that are not text (text items have a style number of 0 or more: a
// text style of the editor's style sheet).
enum RVItemStyle : int {
    rvsBreak = -1,
    rvsPicture = -3,
    rvsHotspot = -4,
    rvsComponent = -5, // inserted control, such as an object container
    rvsBullet = -6,
    rvsHotPicture = -10,
    rvsListMarker = -11,
    rvsTab = -12,
    rvsTable = -60,
};

// Vertical alignment of a non-text item in its line.
enum RVVAlign : int { rvvaBaseline = 0, rvvaMiddle = 1, rvvaAbsTop = 2, rvvaAbsBottom = 3, rvvaAbsMiddle = 4 };

// Picture data as stored: the format tag and the bytes exactly as they came (PNG, JPEG, EMF,
// WMF, DIB or BMP), and the size the picture is shown at, in pixels.
struct RichPicture {
    QByteArray format; // "png", "jpeg", "emf", "wmf", "dib", "bmp"
    QByteArray data;
    QSize size;

    // The image as a PNG picture shown at the image's size.
    static std::shared_ptr<RichPicture> fromImage(const QImage& image);
};

class RichDocument;

// Where a cell's content stands between the cell's top and bottom.
enum class RichCellAlignment : unsigned char { Top, Center, Bottom };

struct RichTableCell {
    std::unique_ptr<RichDocument> document; // never null
    int colSpan = 1;
    int rowSpan = 1;
    int width = 0; // pixels, 0: automatic
    QColor background; // invalid: none (the page shows through)
    RichCellAlignment verticalAlignment = RichCellAlignment::Top;
};

struct RichTable {
    std::vector<std::vector<RichTableCell>> rows;
    // The least height of each row in pixels; 0, and rows beyond the list: as high as the
    // content.
    std::vector<int> rowHeights;
    int leftIndent = 0; // pixels from the margin to the table's text
    int borderWidth = 1;
    int cellPadding = 2;

    int rowHeight(std::size_t row) const { return row < rowHeights.size() ? rowHeights[row] : 0; }
};

// The parts of an item that few items have, kept beside it: a long document is nearly all plain
// text items, and these would otherwise be half of every one of them.
struct RichItemLinks {
    std::shared_ptr<const RichPicture> picture;
    QString jumpTarget;
    std::vector<std::pair<QString, int>> intProperties;
};

// One item of a rich document. Items are move-only: a control or table belongs to one item.
struct RichItem {
    int styleNo = 0;          // text style number, or an RVItemStyle
    int paraNo = 0;           // paragraph style number
    int vAlign = rvvaBaseline;
    int listNo = -1;          // rvsListMarker: list style and level
    int listLevel = 0;
    bool paragraphStart = true; // the item begins a paragraph
    bool lineBreak = false;   // the item begins a new line inside its paragraph
    QString text;             // for a non-text item its name, usually empty

    std::unique_ptr<RichControl> control;       // rvsComponent
    std::unique_ptr<RichTable> table;           // rvsTable

    bool isText() const { return styleNo >= 0; }

    // The picture of an rvsPicture, rvsHotPicture or rvsBullet item; null for others.
    const std::shared_ptr<const RichPicture>& picture() const;
    void setPicture(std::shared_ptr<const RichPicture> picture);

    // Hypertext target of a text item in a hypertext style; empty: none.
    const QString& jumpTarget() const;
    void setJumpTarget(QString target);

    // Named integer item properties ("visible", "resizable", "vshift", "vshiftabs", ...), in the
    // order they were first set.
    const std::vector<std::pair<QString, int>>& intProperties() const;
    void setIntProperties(std::vector<std::pair<QString, int>> properties);
    int intProperty(const QString& name, int fallback = 0) const;
    void setIntProperty(const QString& name, int value);

    // A deep copy: controls are copied by component streaming, tables cell by cell.
    RichItem clone() const;
    // A copy of everything but the control and the table (the picture shared), and taking those
    // parts over from such a copy: what an edit changes in place, kept for its undo.
    RichItem attributes() const;
    void setAttributes(const RichItem& attributes);

private:
    RichItemLinks& links();
    void dropEmptyLinks();

    std::unique_ptr<RichItemLinks> m_links; // null: no picture, jump target or properties
};

// Inline: every clone and every edit's undo record copies these fields.
inline RichItem RichItem::attributes() const
{
    RichItem copy;
    copy.setAttributes(*this);
    return copy;
}

inline void RichItem::setAttributes(const RichItem& attributes)
{
    styleNo = attributes.styleNo;
    text = attributes.text;
    paraNo = attributes.paraNo;
    paragraphStart = attributes.paragraphStart;
    lineBreak = attributes.lineBreak;
    vAlign = attributes.vAlign;
    m_links = attributes.m_links ? std::make_unique<RichItemLinks>(*attributes.m_links) : nullptr;
    listNo = attributes.listNo;
    listLevel = attributes.listLevel;
}

// The content of a rich document editor: items numbered from 0, grouped into paragraphs. The
// document does not own its style sheet. Storage is a gap buffer: item(i) is O(1), and inserting
// or removing items costs the distance from the previous edit, so a run of edits that walks
// through a 200,000-item document moves each item a bounded number of times. Indexes out of
// range are a programming error (asserted).
class RichDocument {
public:
    RichDocument();
    ~RichDocument();
    RichDocument(RichDocument&&) noexcept;
    RichDocument& operator=(RichDocument&&) noexcept;

    int itemCount() const;
    const RichItem& item(int index) const;
    RichItem& item(int index);

    void append(RichItem item);
    void insert(int index, std::vector<RichItem> items);
    void remove(int index, int count);
    void clear();

    // Document properties ("author=...", free lines of text) that the own format carries.
    const QStringList& docProperties() const;
    void setDocProperties(QStringList properties);

    // A deep copy (see RichItem::clone); throws PlatformError when a control cannot be copied.
    RichDocument clone() const;
    // Deep copies of items [first, first + count).
    std::vector<RichItem> cloneItems(int first, int count) const;
    // Moves items [first, first + count) out of the document.
    std::vector<RichItem> take(int first, int count);
    // All items, taken without moving them into a new vector; the document is left empty.
    std::vector<RichItem> takeAll();
    // Plain text: items of one paragraph joined, paragraphs separated by "\n", tabs as "\t",
    // line breaks as "\n", non-text items as nothing; table cells row by row, cells separated
    // by "\t", rows by "\n".
    QString plainText() const;
    // The same, with nonText giving the text of every other item that is not text (called with
    // the document the item is in, table cells included, and its index).
    using ItemText = std::function<QString(const RichDocument&, int)>;
    QString plainText(const ItemText& nonText) const;

private:
    struct Storage;
    std::unique_ptr<Storage> m_storage;
};
