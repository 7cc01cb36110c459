/*
 * Lays out one paragraph, the items from first up to end, as a small QTextDocument of a single
 * block. build() runs from the constructor: it turns the paragraph style into block and frame
 * formats, then appends the items as text or, for pictures, controls, tables and breaks, as an
 * object character whose format carries an index into m_objects. Qt calls back through
 * RichViewObjectHandler to size and paint those objects. position() and itemOffset() translate
 * between item offsets and text positions through the m_item vectors, and drawing, hit testing and
 * caret geometry read the finished document.
 */
#include "platform/richview/widget/rich_view_paragraph.h"

#include "platform/richview/rich_document.h"
#include "platform/richview/rich_list_marker.h"
#include "platform/richview/rv_style.h"
#include "platform/richview/widget/rich_view_object_handler.h"
#include "platform/richview/widget/rich_view_picture_cache.h"
#include "platform/richview/widget/rich_view_table.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

namespace {

// A table met at this depth or deeper is not laid out; it takes the room of the placeholder image
// instead.
constexpr int kMaxTableDepth = 8;
constexpr int kBreakHeight = 10;
constexpr int kDefaultTabDistance = 48; // half an inch, as word processors set tab stops

// The paragraph's tab stops for the layout. A hanging indent (first line left of the others)
// is a stop of its own for a tab on the first line that no stop of the paragraph meets before
// it, as word processors treat "1.<tab>text" in a list. The style counts from the left margin,
// the layout from where the first line starts (later lines of a paragraph share its stops).
QList<QTextOption::Tab> tabPositions(const ParaStyle& para, int leftMargin, int textIndent)
{
    QList<QTextOption::Tab> tabs;
    // With a left margin of 40 and an indent of -20 the first line starts at 20, so a stop the
    // style puts at 100 becomes 80 here.
    const int firstLineStart = leftMargin + textIndent;
    bool hanging = textIndent < 0 && leftMargin > 0;
    tabs.reserve(para.tabs.size() + 1);
    for (const RVTabStop& t : para.tabs) {
        // The paragraph has a stop of its own between the start of the first line and the margin,
        // and a tab there meets that one first.
        if (t.position > firstLineStart && t.position <= leftMargin)
            hanging = false;
        QTextOption::TabType type = QTextOption::LeftTab;
        QChar delimiter;
        switch (t.align) {
        case RVTabAlign::Left: break;
        case RVTabAlign::Right: type = QTextOption::RightTab; break;
        case RVTabAlign::Center: type = QTextOption::CenterTab; break;
        // Decimal stops line numbers up at a comma, not at a point.
        case RVTabAlign::Decimal: type = QTextOption::DelimiterTab; delimiter = QChar(u','); break;
        }
        tabs.append(QTextOption::Tab(t.position - firstLineStart, type, delimiter));
    }
    // Goes in before the first stop further on, which keeps ascending stops ascending. For an
    // indent of -20 the extra stop is at 20, exactly on the left margin.
    if (hanging) {
        const auto at = std::find_if(tabs.begin(), tabs.end(),
            [&](const QTextOption::Tab& t) { return t.position > -textIndent; });
        tabs.insert(at, QTextOption::Tab(-textIndent, QTextOption::LeftTab));
    }
    return tabs;
}

// Translates a text style into a Qt character format. setFont() comes first because it also sets
// the underline style from the font's underline flag and would overwrite the dotted, dashed or
// wavy line chosen below.
QTextCharFormat charFormat(const TextStyle& style)
{
    QTextCharFormat format;
    format.setFont(RichViewParagraph::font(style));
    format.setForeground(style.color.isValid() ? style.color : QColor(Qt::black));
    if (style.backColor.isValid())
        format.setBackground(style.backColor);
    switch (style.underline) {
    case RVUnderline::None:
        break;
    case RVUnderline::Dotted:
        format.setUnderlineStyle(QTextCharFormat::DotLine);
        break;
    case RVUnderline::Dashed:
        format.setUnderlineStyle(QTextCharFormat::DashUnderline);
        break;
    case RVUnderline::Wave:
        format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        break;
    // Underline kinds without a case of their own are drawn as a single line.
    default:
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        break;
    }
    if (style.underlineColor.isValid())
        format.setUnderlineColor(style.underlineColor);
    // Superscript and subscript win over a vertical shift; the shift counts only for text in the
    // normal position.
    if (style.script == RVScript::Superscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (style.script == RVScript::Subscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (style.vshift != 0)
        format.setBaselineOffset(style.vshift);
    if (style.jump)
        format.setAnchor(true);
    if (style.hidden && style.underline == RVUnderline::None)
        format.setUnderlineStyle(QTextCharFormat::DotLine); // hidden text shows, marked
    return format;
}

// Numbers outside the list, such as the negative ones of items that are not text, fall back to
// style 0, and to a default style if the list is empty. The result refers into the style sheet, so
// it must not outlive it.
const TextStyle& textStyleOf(const RVStyle& style, int number)
{
    static const TextStyle fallback;
    if (number >= 0 && number < style.textStyles.size())
        return style.textStyles[number];
    if (!style.textStyles.isEmpty())
        return style.textStyles[0];
    return fallback;
}

// The shared numbering is used when the context brings one; without it the marker is worked out
// from the document for this item alone.
QString markerText(const RichViewParagraph::Context& context, int itemNo)
{
    return context.listNumbers ? context.listNumbers->markerText(itemNo)
                               : listMarkerText(context.document, context.style, itemNo);
}

} // namespace

// Builds the font for both the layout here and the width estimates of RichViewLayout, so a change
// affects the two alike.
QFont RichViewParagraph::font(const TextStyle& style)
{
    QFont font(style.fontName);
    // Qt does not accept point sizes of zero or less, so the size is brought into range first.
    font.setPointSizeF(std::clamp(style.size, 1.0, 1638.0));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline != RVUnderline::None);
    font.setStrikeOut(style.strikeOut);
    font.setOverline(style.overline);
    if (style.allCaps)
        font.setCapitalization(QFont::AllUppercase);
    // 100 is the normal width and is left unset, as are values of zero or less.
    if (style.charScale != 100 && style.charScale > 0)
        font.setStretch(std::clamp(style.charScale, 1, 4000));
    if (style.charSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.charSpacing / 15.0); // twips to pixels
    return font;
}

RichViewParagraph::RichViewParagraph(const Context& context, int first, int end, int width)
{
    build(context, first, end, width);
}

RichViewParagraph::~RichViewParagraph()
{
    m_document.reset(); // the layout refers to the handler while it goes
}

// Order matters: the object handler is registered before anything is inserted, the block format is
// set before the items, and the size is read last. The item vectors get one entry per item, in
// step, so an item's index less `first` finds its place in the text.
void RichViewParagraph::build(const Context& context, int first, int end, int width)
{
    const RichDocument& source = context.document;
    const RVStyle& style = context.style;
    m_placeholder = style.invalidPicture();
    m_wrapWidth = std::max(width, 8);
    m_document = std::make_unique<QTextDocument>();
    // The text is filled once and not edited afterwards, so an undo history would only cost
    // memory.
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentMargin(0);
    m_handler = std::make_unique<RichViewObjectHandler>(*this);
    m_document->documentLayout()->registerHandler(RichViewObjectHandler::kObjectType, m_handler.get());

    // An empty range has no first item; paragraph style 0 and text style 0 then shape the empty
    // line.
    const RichItem* firstItem = end > first ? &source.item(first) : nullptr;
    const int paraNo = firstItem ? firstItem->paraNo : 0;
    const ParaStyle para = paraNo >= 0 && paraNo < style.paraStyles.size() ? style.paraStyles[paraNo] : ParaStyle();

    QTextBlockFormat block;
    switch (para.alignment) {
    case RVAlignment::Right:
        // AlignAbsolute keeps left and right as they are for right-to-left text too, where Qt
        // would otherwise swap them.
        block.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case RVAlignment::Center:
        block.setAlignment(Qt::AlignHCenter);
        break;
    case RVAlignment::Justify:
        block.setAlignment(Qt::AlignJustify);
        break;
    case RVAlignment::Left:
        block.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    }
    // Each indent may take at most half of the wrap width, so a large indent cannot push the text
    // out of a narrow view.
    block.setLeftMargin(std::clamp(para.leftIndent, 0, m_wrapWidth / 2));
    block.setRightMargin(std::clamp(para.rightIndent, 0, m_wrapWidth / 2));
    // A hanging indent can at most undo the style's left indent: with a left indent of 40, a first
    // indent of -60 becomes -40.
    block.setTextIndent(std::clamp(para.firstIndent, -para.leftIndent, m_wrapWidth / 2));
    // The paragraph is the only block of its layout, whose first block gets no top margin and
    // whose last no bottom margin: the space before and after are the frame's margins instead.
    m_spaceBefore = std::clamp(para.spaceBefore, 0, 1000);
    m_spaceAfter = std::clamp(para.spaceAfter, 0, 1000);
    if (m_spaceBefore != 0 || m_spaceAfter != 0) {
        QTextFrameFormat frame = m_document->rootFrame()->frameFormat();
        frame.setTopMargin(m_spaceBefore);
        frame.setBottomMargin(m_spaceAfter);
        m_document->rootFrame()->setFrameFormat(frame);
    }
    // The sign of lineHeight picks the rule: 24 means at least 24, -24 means exactly 24, and 0
    // leaves it to lineSpacing, a percentage that is ignored at 100.
    if (para.lineHeight > 0)
        block.setLineHeight(std::min(para.lineHeight, 1000), QTextBlockFormat::MinimumHeight);
    else if (para.lineHeight < 0)
        block.setLineHeight(std::min(-para.lineHeight, 1000), QTextBlockFormat::FixedHeight);
    else if (para.lineSpacing != 100 && para.lineSpacing > 0)
        block.setLineHeight(std::clamp(para.lineSpacing, 50, 1000), QTextBlockFormat::ProportionalHeight);
    if (para.background.isValid())
        block.setBackground(para.background);
    // Tab stops every 48 pixels (half an inch) unless the paragraph sets its own.
    QTextOption option = m_document->defaultTextOption();
    option.setTabStopDistance(kDefaultTabDistance);
    m_document->setDefaultTextOption(option);
    // Takes the margins from the block and not from the style, so that the stops fit the indents
    // as limited above.
    if (const QList<QTextOption::Tab> tabs = tabPositions(para, int(block.leftMargin()), int(block.textIndent())); !tabs.isEmpty())
        block.setTabPositions(tabs);
    m_border = {para.border.style, std::clamp(para.border.width, 0, 20), para.border.sides, para.border.color.rgba()};
    // Room between the indents, for tables and breaks. Two indents of half the width would leave
    // nothing, hence the lower bound.
    const int available = std::max(8, m_wrapWidth - int(block.leftMargin() + block.rightMargin()));

    // The paragraph's font for an empty line: that of its first text item.
    QTextCharFormat baseFormat = charFormat(textStyleOf(style, firstItem && firstItem->isText() ? firstItem->styleNo : 0));
    // cursorRect() falls back to this font where the caret stands at an object.
    m_document->setDefaultFont(baseFormat.font());
    QTextCursor cursor(m_document.get());
    // One layout pass for the whole paragraph instead of one per inserted piece.
    cursor.beginEditBlock();
    cursor.setBlockFormat(block);
    cursor.setBlockCharFormat(baseFormat);

    // Mirrors the length of the text inserted so far and must grow with every insertion. A text
    // "ab", a tab and a picture get the starts 0, 2, 3 and the lengths 2, 1, 1.
    int pos = 0;
    // Tabs and list markers have no text style of their own and take that of the last text before
    // them.
    int lastTextStyle = firstItem && firstItem->isText() ? firstItem->styleNo : 0;
    const int count = end - first;
    m_itemStart.reserve(std::size_t(count));
    m_itemLength.reserve(std::size_t(count));
    m_itemIsText.reserve(std::size_t(count));
    for (int i = first; i < end; ++i) {
        const RichItem& item = source.item(i);
        // The separator belongs to no item: it leaves a gap of one position between the items
        // around it. The first item needs none, as it starts a line anyway.
        if (i > first && item.lineBreak) {
            cursor.insertText(QString(QChar::LineSeparator), baseFormat);
            ++pos;
        }
        m_itemStart.push_back(pos);
        m_itemIsText.push_back(item.isText());
        if (item.isText()) {
            lastTextStyle = item.styleNo;
            const TextStyle& textStyle = textStyleOf(style, item.styleNo);
            QTextCharFormat format = charFormat(textStyle);
            // The hover colours are part of the format, which is why a change of the hovered item
            // needs the paragraph built again. Colours the style does not set keep their normal
            // value.
            if (i == context.hoverItem && textStyle.jump) {
                if (textStyle.hoverColor.isValid())
                    format.setForeground(textStyle.hoverColor);
                if (textStyle.hoverBackColor.isValid())
                    format.setBackground(textStyle.hoverBackColor);
            }
            if (!item.jumpTarget().isEmpty())
                format.setAnchorHref(item.jumpTarget());
            // Line and paragraph separators inside an item would break the position mapping.
            QString text = item.text;
            // One character is swapped for one space, so the length and the offsets within the
            // item stay as they were. An object character in plain text would also pass for an
            // object in the text.
            for (QChar& c : text) {
                if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\n' || c == u'\r'
                    || c == QChar::ObjectReplacementCharacter)
                    c = QChar(u' ');
            }
            cursor.insertText(text, format);
            m_itemLength.push_back(int(text.size()));
            pos += int(text.size());
            continue;
        }
        if (item.styleNo == rvsTab || item.styleNo == rvsListMarker) {
            // The space behind the marker counts as part of the item, so "1." takes three
            // positions.
            const QString text = item.styleNo == rvsTab ? QStringLiteral("\t") : markerText(context, i) + u' ';
            QTextCharFormat format = charFormat(textStyleOf(style, lastTextStyle));
            // The borrowed style may be that of a link; its anchor and underline must not spread
            // to the tab or the marker.
            format.setAnchor(false);
            format.setFontUnderline(false);
            cursor.insertText(text, format);
            m_itemLength.push_back(int(text.size()));
            pos += int(text.size());
            continue;
        }
        Object object;
        object.vAlign = item.vAlign;
        object.position = pos;
        switch (item.styleNo) {
        case rvsPicture:
        case rvsHotPicture:
        case rvsBullet:
        case rvsHotspot:
            if (item.picture()) {
                object.image = context.pictures.image(item.picture());
                object.size = RichViewPictureCache::displaySize(*item.picture(), object.image, style);
                // Without an image the item keeps the size worked out for the picture, though the
                // placeholder is drawn in its own size.
                object.kind = object.image.isNull() ? Object::Kind::Placeholder : Object::Kind::Picture;
            } else {
                object.size = m_placeholder.size();
            }
            break;
        case rvsComponent:
            // A control that is hidden or has no widget still gets its character, with no size.
            // Its item thus keeps a position in the text, and controls() passes over it.
            if (item.control && item.control->widget() && item.intProperty(QStringLiteral("visible")) != 0) {
                object.kind = Object::Kind::Control;
                object.control = item.control->widget();
                object.size = object.control->size();
                const int shift = item.intProperty(QStringLiteral("vshift"));
                // The shift is in pixels if vshiftabs is set, else a percentage of the control's
                // height: 25 for a control 40 high raises it by 10.
                object.shift = item.intProperty(QStringLiteral("vshiftabs")) != 0 ? shift
                                                                                    : shift * object.size.height() / 100;
            } else {
                object.kind = Object::Kind::Control;
                object.size = QSize(0, 0);
            }
            break;
        case rvsTable:
            if (item.table && context.depth < kMaxTableDepth) {
                object.kind = Object::Kind::Table;
                // The table is laid out completely here, as its size is needed before the line
                // that holds it can be built.
                object.table = std::make_shared<Table>(context, *item.table, available);
                object.size = object.table->size;
            } else {
                object.size = m_placeholder.size();
            }
            break;
        case rvsBreak:
            object.kind = Object::Kind::Break;
            object.size = QSize(available - 2, kBreakHeight);
            break;
        default:
            object.size = m_placeholder.size();
            break;
        }
        QTextCharFormat format;
        format.setObjectType(RichViewObjectHandler::kObjectType);
        // The index the object is about to get: the size is read before push_back() below.
        format.setProperty(RichViewObjectHandler::kObjectIndex, int(m_objects.size()));
        // An item aligned to the middle of its line stands on the baseline as an item aligned
        // to the baseline does: so the formulas that the restoration inserts sit on their line
        // as the text beside them, as the source editor shows them.
        switch (item.vAlign) {
        case rvvaAbsMiddle:
            format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            break;
        case rvvaAbsTop:
            format.setVerticalAlignment(QTextCharFormat::AlignTop);
            break;
        case rvvaAbsBottom:
            format.setVerticalAlignment(QTextCharFormat::AlignBottom);
            break;
        default:
            break;
        }
        // Stored before its character goes in, so that the index in the format already resolves
        // when the layout asks for the size.
        m_objects.push_back(std::move(object));
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        m_itemLength.push_back(1);
        ++pos;
    }
    // Ends the grouped insertion, so the layout can now take in the whole text and ask for the
    // object sizes through the handler.
    cursor.endEditBlock();
    m_document->setTextWidth(m_wrapWidth);
    const QSizeF size = m_document->size();
    // Read after the text width is set, since wrapping decides the height. Rounding up keeps a
    // fraction of a pixel from being cut off.
    m_height = int(std::ceil(size.height()));
    m_naturalWidth = int(std::ceil(m_document->idealWidth()));
}

// The room an object takes in its line: one 40 high and raised by 10 asks for 50. An unknown index
// gives an empty size.
QSizeF RichViewParagraph::objectSize(int index) const
{
    if (index < 0 || index >= int(m_objects.size()))
        return {};
    const Object& object = m_objects[std::size_t(index)];
    // A raised object takes its raise into the line too, so that it never reaches into the
    // line above.
    return QSizeF(object.size.width(), object.size.height() + raiseOf(object));
}

// A lowered object adds nothing, and neither does one aligned to the line's top, middle or bottom,
// since it does not stand on the baseline.
int RichViewParagraph::raiseOf(const Object& object)
{
    return onBaseline(object) ? std::max(0, object.shift) : 0;
}

bool RichViewParagraph::onBaseline(const Object& object)
{
    return object.vAlign != rvvaAbsMiddle && object.vAlign != rvvaAbsTop && object.vAlign != rvvaAbsBottom;
}

// Paints one object into the rectangle Qt reserved for it. objectRect() works out the same place
// from the line, so a change to how shifts are handled has to be made in both.
void RichViewParagraph::drawObject(QPainter& painter, const QRectF& rect, int index) const
{
    if (index < 0 || index >= int(m_objects.size()))
        return;
    // Raised by 10 on the baseline, the object starts at the top of its rectangle and the extra 10
    // stay free below it. With a shift of -5 there is no raise, and it is drawn 5 lower.
    const Object& object = m_objects[std::size_t(index)];
    // The rectangle of the line's object, which a raise makes taller than the object.
    const QRectF at(rect.left(), rect.top() + raiseOf(object) - object.shift, object.size.width(), object.size.height());
    switch (object.kind) {
    case Object::Kind::Picture:
        // Smoothing matters only when the image is drawn in another size than its own.
        if (object.image.size() != at.size().toSize())
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(at, object.image);
        break;
    case Object::Kind::Placeholder:
        painter.drawImage(QRectF(at.topLeft(), QSizeF(m_placeholder.size())), m_placeholder);
        break;
    case Object::Kind::Table:
        if (object.table)
            object.table->draw(painter, at.topLeft(), QPalette());
        break;
    case Object::Kind::Break: {
        painter.save();
        painter.setPen(QPen(Qt::gray, 1));
        const qreal y = at.center().y();
        painter.drawLine(QPointF(at.left(), y), QPointF(at.right(), y));
        painter.restore();
        break;
    }
    case Object::Kind::Control:
        break; // the control's widget draws itself
    }
}

// Text offsets count from 1: for a text of length 3 starting at 4, offset 1 gives 4 and offset 4
// gives 7. Other items know just two places, 0 before and anything higher behind. Values out of
// range are pulled to the nearest end.
int RichViewParagraph::position(int relItem, int offset) const
{
    if (m_itemStart.empty())
        return 0;
    relItem = std::clamp(relItem, 0, itemCount() - 1);
    const int start = m_itemStart[std::size_t(relItem)];
    const int length = m_itemLength[std::size_t(relItem)];
    if (m_itemIsText[std::size_t(relItem)])
        return start + std::clamp(offset - 1, 0, length);
    return offset <= 0 ? start : start + length;
}

// The way back from position(). Where "ab" and "cd" meet, position 2 gives item 0 with offset 3;
// where text follows a picture, it gives the text with offset 1. Empty items at the same seam are
// passed over backwards.
std::pair<int, int> RichViewParagraph::itemOffset(int position) const
{
    if (m_itemStart.empty())
        return {0, 0};
    // The last item starting at or before the position...
    auto it = std::upper_bound(m_itemStart.begin(), m_itemStart.end(), position);
    int rel = std::max(0, int(it - m_itemStart.begin()) - 1);
    // ...and at a seam the one before, unless only the later one is text.
    while (rel > 0 && m_itemStart[std::size_t(rel)] == position
           && m_itemStart[std::size_t(rel - 1)] + m_itemLength[std::size_t(rel - 1)] == position
           && !(m_itemIsText[std::size_t(rel)] && !m_itemIsText[std::size_t(rel - 1)]))
        --rel;
    const std::size_t r = std::size_t(rel);
    // A position behind the item, such as past the end of the paragraph, counts as its end.
    const int inside = std::clamp(position - m_itemStart[r], 0, m_itemLength[r]);
    if (m_itemIsText[r])
        return {rel, inside + 1};
    // Inside an item that is not text the nearer end wins: in a marker of three characters,
    // position 1 counts as before it and position 2 as behind it.
    return {rel, inside * 2 >= m_itemLength[r] && inside > 0 ? 1 : 0};
}

// Takes a point relative to the paragraph's top left corner. The fuzzy search gives the closest
// position for points beside the text, and a miss (-1) becomes the start.
int RichViewParagraph::hitTest(const QPointF& point) const
{
    const int hit = m_document->documentLayout()->hitTest(point, Qt::FuzzyHit);
    return std::max(0, hit);
}

// The caret as a bar one pixel wide, in the paragraph's coordinates. Without any line it spans the
// full height.
QRectF RichViewParagraph::cursorRect(int position) const
{
    const QTextBlock block = m_document->firstBlock();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return QRectF(0, 0, 1, m_height);
    // The block's length includes its closing separator, so length - 1 is the last place a caret
    // can stand.
    const int rel = std::clamp(position - block.position(), 0, block.length() - 1);
    QTextLine line = layout->lineForTextPosition(rel);
    if (!line.isValid())
        line = layout->lineAt(layout->lineCount() - 1);
    const qreal x = line.cursorToX(rel);
    const QPointF origin = layout->position();
    // As high as the text at the caret, on the line's baseline: a picture in the line makes
    // the line taller, not the caret.
    QTextCursor at(m_document.get());
    at.setPosition(std::clamp(position, 0, m_document->characterCount() - 1));
    QTextCharFormat format = at.charFormat();
    // An object character's format has no text font, so an empty format is put in and the default
    // font is measured below.
    if (format.isImageFormat() || format.objectType() == RichViewObjectHandler::kObjectType)
        format = QTextCharFormat();
    const QFontMetricsF metrics(format.hasProperty(QTextFormat::FontFamilies) ? format.font() : m_document->defaultFont());
    const qreal height = std::min(line.height(), metrics.height());
    // In a line with an ascent of 50 made by a picture, a font with an ascent of 12 puts the
    // caret's top 38 below the line's top. The caret does not start above the line, and the last
    // term below ends it at the line's bottom.
    const qreal top = std::max(line.y(), line.y() + line.ascent() - metrics.ascent());
    return QRectF(origin.x() + x, origin.y() + top, 1, std::min(height, line.y() + line.height() - top));
}

// Positions out of range are limited to the block. The block starts at 0, so line offsets are also
// positions in the document.
int RichViewParagraph::lineStart(int position) const
{
    const QTextBlock block = m_document->firstBlock();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineForTextPosition(std::clamp(position, 0, block.length() - 1));
    return line.isValid() ? line.textStart() : 0;
}

int RichViewParagraph::lineEnd(int position) const
{
    const QTextBlock block = m_document->firstBlock();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineForTextPosition(std::clamp(position, 0, block.length() - 1));
    if (!line.isValid())
        return 0;
    int end = line.textStart() + line.textLength();
    // Not behind the line's separator or the space it wrapped at: that is the next line.
    const QString text = block.text();
    // With "one two" wrapped behind the space, the first line covers 4 characters but ends at 3;
    // position 4 already belongs to the second line. The last line keeps its trailing space, since
    // no line follows.
    if (line.lineNumber() + 1 < layout->lineCount() && end > line.textStart()
        && (text.at(end - 1) == QChar::LineSeparator || text.at(end - 1).isSpace()))
        --end;
    return std::min(end, int(text.size()));
}

// Where an object stands in the paragraph, worked out from its line; used to place controls and to
// mark selected objects. Empty if the line cannot be found.
QRectF RichViewParagraph::objectRect(const Object& object) const
{
    const QTextBlock block = m_document->firstBlock();
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QTextLine line = layout->lineForTextPosition(object.position);
    if (!line.isValid())
        return {};
    const QPointF origin = layout->position();
    const qreal x = origin.x() + line.cursorToX(object.position);
    const qreal h = object.size.height();
    qreal top = line.y() + line.ascent() - h;
    if (object.vAlign == rvvaAbsMiddle)
        top = line.y() + (line.height() - h) / 2;
    else if (object.vAlign == rvvaAbsTop)
        top = line.y();
    else if (object.vAlign == rvvaAbsBottom)
        top = line.y() + line.height() - h;
    return QRectF(x, origin.y() + top - object.shift, object.size.width(), h);
}

// The rectangles are relative to the paragraph, so the caller has to add its position. Controls
// without a widget are left out.
std::vector<RichViewParagraph::PlacedControl> RichViewParagraph::controls() const
{
    std::vector<PlacedControl> placed;
    for (const Object& object : m_objects) {
        if (object.kind == Object::Kind::Control && object.control)
            placed.push_back({object.control, objectRect(object).toRect()});
    }
    return placed;
}

// Paints the paragraph with its top left corner at the given point. The selection is a half-open
// range of text positions; a negative start or an empty range means none. The border comes last,
// over text and highlight.
void RichViewParagraph::draw(QPainter& painter, const QPointF& topLeft, int selectionFrom, int selectionTo,
                             const QPalette& palette) const
{
    painter.save();
    painter.translate(topLeft);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette;
    // Text without a colour of its own stays black whatever the palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    if (selectionFrom >= 0 && selectionTo > selectionFrom) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(m_document.get());
        selection.cursor.setPosition(selectionFrom);
        // The end is limited to the last valid position, as setPosition() refuses one out of
        // range.
        selection.cursor.setPosition(std::min(selectionTo, m_document->characterCount() - 1), QTextCursor::KeepAnchor);
        selection.format.setBackground(palette.brush(QPalette::Highlight));
        selection.format.setForeground(palette.brush(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    m_document->documentLayout()->draw(&painter, context);
    // Selected pictures, tables and controls: the highlight over them, as they cover the
    // selection's background.
    if (selectionFrom >= 0 && selectionTo > selectionFrom) {
        QColor veil = palette.color(QPalette::Highlight);
        // Partly transparent, so the object still shows through the highlight.
        veil.setAlpha(110);
        for (const Object& object : m_objects) {
            // Controls are passed over, since their widgets paint themselves.
            if (object.position >= selectionFrom && object.position < selectionTo && object.kind != Object::Kind::Control)
                painter.fillRect(objectRect(object), veil);
        }
    }
    // The sides are bits: 1 left, 2 top, 4 right, 8 bottom. So 15 draws a full box and 10 just the
    // lines above and below.
    if (m_border.style != 0 && m_border.width > 0 && m_border.sides != 0) {
        painter.setPen(QPen(QColor::fromRgba(m_border.color), m_border.width));
        // Around the text: the space before and after lie outside the border.
        const QRectF r(0, m_spaceBefore, m_wrapWidth, std::max(0, m_height - m_spaceBefore - m_spaceAfter));
        if (m_border.sides & 1)
            painter.drawLine(r.topLeft(), r.bottomLeft());
        if (m_border.sides & 2)
            painter.drawLine(r.topLeft(), r.topRight());
        if (m_border.sides & 4)
            painter.drawLine(r.topRight(), r.bottomRight());
        if (m_border.sides & 8)
            painter.drawLine(r.bottomLeft(), r.bottomRight());
    }
    painter.restore();
}

// Qt asks here while it builds lines. The index written by build() finds the object; the document
// and position are not needed, as the handler serves a single paragraph.
QSizeF RichViewObjectHandler::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    (void)document;
    (void)position;
    return m_paragraph.objectSize(format.intProperty(kObjectIndex));
}

// Qt calls this while the document is drawn, with the rectangle reserved by intrinsicSize(),
// including the room for a raise.
void RichViewObjectHandler::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                                       const QTextFormat& format)
{
    (void)document;
    (void)position;
    m_paragraph.drawObject(*painter, rect, format.intProperty(kObjectIndex));
}
