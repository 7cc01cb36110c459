/*
 * Lays out a table that stands in a paragraph and paints it. The constructor settles the column
 * widths first, since a cell's text must be wrapped at its width before its height is known; then
 * come the row heights, and last the cells' places. Each cell holds paragraphs of its own, which
 * may contain tables in turn, so layout and drawing recurse through RichViewParagraph. Drawing
 * measures nothing anew except by adding up paragraph heights.
 */
#include "platform/richview/widget/rich_view_table.h"

#include "platform/richview/rich_document.h"
#include "platform/richview/rich_table_layout.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

constexpr int kMaxColumns = 200;
constexpr int kMinRowHeight = 4;

} // namespace

// The width is the room in pixels, which a table of many columns may exceed, as no column gets
// narrower than 8. Each cell that is not covered must have a document.
RichViewParagraph::Table::Table(const RichViewParagraph::Context& context, const RichTable& table, int width)
{
    borderWidth = std::clamp(table.borderWidth, 0, 20);
    padding = std::clamp(table.cellPadding, 0, 50);
    const RichTableLayout layout(table, kMaxColumns);
    const int columns = layout.columns();

    // Widths there are given, equal shares of the rest where none is, all scaled down to the
    // room there is.
    std::vector<int> widths = layout.givenWidths(table);
    // An indented table stands right of the margin by its indent, as far as there is room.
    const int indent = std::clamp(table.leftIndent, 0, std::max(0, width / 2));
    // Neighbouring cells share one border, so n columns need n + 1 of them: 3 columns with border
    // 1 in 500 pixels leave 496.
    const int room = std::max(8 * columns, width - indent - borderWidth * (columns + 1));
    int given = 0;
    int unset = 0;
    for (int w : widths) {
        given += w;
        unset += w == 0 ? 1 : 0;
    }
    // A width of 0 means none was given. With widths 200, 0, 0 and room 496, each unset column
    // gets (496 - 200) / 2 = 148.
    const int share = unset > 0 ? std::max(8, (room - std::min(given, room)) / unset) : 0;
    for (int& w : widths) {
        if (w == 0)
            w = share;
    }
    int total = 0;
    for (int w : widths)
        total += w;
    // Widths 600 and 400 in a room of 496 become 297 and 198. The product is taken in 64 bits so
    // that large given widths do not overflow.
    if (total > room) {
        for (int& w : widths)
            w = std::max(8, int(qint64(w) * room / total));
    }
    // Left edges of the columns' cells, with one more entry past the last border. A cell's width
    // is the difference of two edges less one border, so a spanning cell gains the borders it
    // bridges: edges 1, 202, 351 make a cell over the first two columns 349 wide.
    std::vector<int> left(std::size_t(columns) + 1, indent + borderWidth);
    for (int k = 0; k < columns; ++k)
        left[std::size_t(k) + 1] = left[std::size_t(k)] + widths[std::size_t(k)] + borderWidth;

    // The cells laid out at their widths; rows as high as their cells of one row, then as
    // high as the cells spanning rows need, the last row of the span growing.
    struct Laid {
        std::size_t cell;
        std::size_t row;
        int rowSpan;
        int height;
        RichCellAlignment alignment;
    };
    std::vector<Laid> laid;
    std::vector<int> rowHeights(table.rows.size(), kMinRowHeight);
    for (std::size_t r = 0; r < rowHeights.size(); ++r)
        rowHeights[r] = std::max(rowHeights[r], std::min(table.rowHeight(r), 10000));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        for (std::size_t c = 0; c < layout.row(r).size(); ++c) {
            const RichTableLayout::Place& place = layout.row(r)[c];
            if (place.covered)
                continue;
            const RichTableCell& source = table.rows[r][c];
            Cell cell;
            const int cellWidth = left[std::size_t(place.column + place.columnSpan)] - left[std::size_t(place.column)] - borderWidth;
            const int inner = std::max(4, cellWidth - 2 * padding);
            const RichDocument& document = *source.document;
            // The hover item and list numbers keep their defaults, since those of the outer
            // context refer to the outer document's items.
            Context inside{document, context.style, context.pictures, context.depth + 1};
            int h = 0;
            int start = 0;
            // Runs one past the last item to close the final paragraph: with starts at 0 and 3
            // among 5 items it builds [0, 3) and [3, 5). An empty document yields no paragraph,
            // and the cell is just its padding high.
            for (int i = 1; i <= document.itemCount(); ++i) {
                if (i == document.itemCount() || document.item(i).paragraphStart) {
                    cell.paragraphs.push_back(std::make_unique<RichViewParagraph>(inside, start, i, inner));
                    h += cell.paragraphs.back()->height();
                    start = i;
                }
            }
            // Top and height stay 0 until all row heights are final.
            cell.rect = QRect(left[std::size_t(place.column)], 0, cellWidth, 0);
            cell.background = source.background;
            h += 2 * padding;
            if (place.rowSpan == 1)
                rowHeights[r] = std::max(rowHeights[r], h);
            laid.push_back(Laid{cells.size(), r, place.rowSpan, h, source.verticalAlignment});
            cells.push_back(std::move(cell));
        }
    }
    auto spanned = [&](std::size_t row, int span) {
        int h = borderWidth * (span - 1);
        for (int k = 0; k < span; ++k)
            h += rowHeights[row + std::size_t(k)];
        return h;
    };
    // Must follow the loop above, which settles the rows by their single-row cells. Rows of 20 and
    // 30 with border 1 offer 51; a cell needing 80 adds 29 to the second row, and later cells in
    // the list already count that growth.
    for (const Laid& l : laid)
        if (l.rowSpan > 1 && spanned(l.row, l.rowSpan) < l.height)
            rowHeights[l.row + std::size_t(l.rowSpan) - 1] += l.height - spanned(l.row, l.rowSpan);
    std::vector<int> top(table.rows.size() + 1, borderWidth);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        top[r + 1] = top[r] + rowHeights[r] + borderWidth;
    // A least width, which holds even when the table has no cells.
    int right = indent + 2 * borderWidth + 8;
    for (const Laid& l : laid) {
        QRect& rect = cells[l.cell].rect;
        rect.moveTop(top[l.row]);
        rect.setHeight(spanned(l.row, l.rowSpan));
        // The needed height already includes both paddings, so the spare is pure shift: a cell 51
        // high needing 30 moves its content down 10 when centred, 21 at the bottom.
        const int spare = std::max(0, rect.height() - l.height);
        cells[l.cell].contentTop = l.alignment == RichCellAlignment::Center ? spare / 2
            : l.alignment == RichCellAlignment::Bottom                      ? spare
                                                                            : 0;
        // QRect's right() is the last pixel inside, hence the 1 before the border is added.
        right = std::max(right, rect.right() + 1 + borderWidth);
    }
    size = QSize(right, top.back());
}

// Cell rectangles are relative to the table's corner, with the indent already in them. The
// paragraphs get an empty selection range, so text inside a table is not highlighted.
void RichViewParagraph::Table::draw(QPainter& painter, const QPointF& topLeft, const QPalette& palette) const
{
    for (const Cell& cell : cells) {
        const QRectF rect(topLeft + QPointF(cell.rect.topLeft()), QSizeF(cell.rect.size()));
        if (cell.background.isValid())
            painter.fillRect(rect, cell.background);
        QPointF at = rect.topLeft() + QPointF(padding, padding + cell.contentTop);
        for (const auto& paragraph : cell.paragraphs) {
            paragraph->draw(painter, at, -1, -1, palette);
            at.ry() += paragraph->height();
        }
        // Qt draws a pen of width 0 as a hairline, so a borderless table must skip this.
        if (borderWidth > 0) {
            painter.save();
            painter.setPen(QPen(Qt::black, borderWidth));
            painter.setBrush(Qt::NoBrush);
            // The pen is centred on its path; moving the path out by half its width puts the line
            // wholly in the gap left between cells, where neighbours paint over the same strip.
            const qreal half = borderWidth / 2.0;
            painter.drawRect(rect.adjusted(-half, -half, half, half));
            painter.restore();
        }
    }
}
