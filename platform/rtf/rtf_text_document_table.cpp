#include "platform/rtf/rtf_text_document_table.h"

#include "platform/rtf/rtf_table_grid.h"
#include "platform/rtf/rtf_text_document_builder.h"

#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>

namespace {

bool isBlank(const QTextTableCell& cell) { return cell.firstPosition() == cell.lastPosition(); }

// Moves what cell (row, from) holds into cell (row, to): at its start with the first block's
// formats when that cell is blank, else after what it holds.
void moveCellContent(QTextTable& table, int row, int from, int to)
{
    const QTextTableCell source = table.cellAt(row, from);
    QTextCursor selection = source.firstCursorPosition();
    const QTextBlockFormat blockFormat = selection.blockFormat();
    const QTextCharFormat blockCharFormat = selection.blockCharFormat();
    selection.setPosition(source.lastPosition(), QTextCursor::KeepAnchor);
    const QTextTableCell target = table.cellAt(row, to);
    QTextCursor at = target.lastCursorPosition();
    if (isBlank(target)) {
        at.setBlockFormat(blockFormat);
        at.setBlockCharFormat(blockCharFormat);
    } else {
        at.insertBlock(blockFormat, blockCharFormat);
    }
    if (selection.hasSelection()) {
        const QTextDocumentFragment fragment = selection.selection();
        selection.removeSelectedText();
        at.insertFragment(fragment);
    }
}

} // namespace

void placeTableCells(QTextTable& table, const std::vector<RtfRowFormat>& rows, const std::vector<int>& cellCounts)
{
    const RtfTableGrid grid(rows);
    const int rowCount = std::min<int>(table.rows(), static_cast<int>(rows.size()));
    auto filled = [&](int r) { return std::min(r < static_cast<int>(cellCounts.size()) ? cellCounts[static_cast<std::size_t>(r)] : 0, table.columns()); };

    // Where each filled cell goes: grid cells at their columns, cells beyond the row's format
    // after them. Only the first cell of a merge moves; the others give it their content.
    std::vector<std::vector<std::pair<int, int>>> moves(static_cast<std::size_t>(rowCount)); // (from, to)
    int columns = table.columns();
    for (int r = 0; r < rowCount; ++r) {
        const int n = filled(r);
        int next = 0;
        int end = 0;
        for (const RtfTableGrid::Cell& cell : grid.row(static_cast<std::size_t>(r))) {
            if (cell.first >= n)
                break;
            moves[static_cast<std::size_t>(r)].emplace_back(cell.first, cell.column);
            next = cell.first + cell.count;
            end = cell.column + cell.columnSpan;
        }
        for (; next < n; ++next)
            moves[static_cast<std::size_t>(r)].emplace_back(next, end++);
        columns = std::max(columns, end);
    }
    if (columns > table.columns())
        table.appendColumns(columns - table.columns());

    for (int r = 0; r < rowCount; ++r) {
        const int n = filled(r);
        for (const RtfTableGrid::Cell& cell : grid.row(static_cast<std::size_t>(r))) {
            for (int k = cell.count - 1; k > 0; --k) {
                if (cell.first + k < n && !isBlank(table.cellAt(r, cell.first + k)))
                    moveCellContent(table, r, cell.first + k, cell.first);
            }
        }
        // From the right: every target lies at or right of its cell and left of the targets
        // already filled, so it is blank when its content arrives.
        const auto& rowMoves = moves[static_cast<std::size_t>(r)];
        for (auto it = rowMoves.rbegin(); it != rowMoves.rend(); ++it)
            if (it->first != it->second)
                moveCellContent(table, r, it->first, it->second);
    }

    // Column widths: the grid's edges where rows divide the table more finely than its widest
    // row, else the widest row's.
    const RtfRowFormat* widest = nullptr;
    for (const RtfRowFormat& row : rows)
        if (!widest || row.cells.size() > widest->cells.size())
            widest = &row;
    if (widest && !widest->cells.isEmpty()) {
        QList<QTextLength> widths;
        if (grid.columns() > widest->cells.size()) {
            for (int c = 0; c < grid.columns(); ++c)
                widths.append(QTextLength(QTextLength::FixedLength, std::max(1, grid.width(c, 1)) / 15.0));
        } else {
            int left = widest->left;
            for (const RtfTableCell& cell : widest->cells) {
                widths.append(QTextLength(QTextLength::FixedLength, std::max(1, cell.rightEdge - left) / 15.0));
                left = cell.rightEdge;
            }
        }
        while (widths.size() < table.columns())
            widths.append(QTextLength());
        QTextTableFormat f = table.format();
        f.setColumnWidthConstraints(widths.mid(0, table.columns()));
        if (rows.front().textIndent() > 0)
            f.setLeftMargin(rows.front().textIndent() / 15.0);
        if (!widest->borders)
            f.setBorder(0);
        table.setFormat(f);
    }

    // Backgrounds, alignments and row heights, then merges across, then down (a merge down
    // needs the rows' merges across).
    for (int r = 0; r < rowCount; ++r) {
        const RtfRowFormat& row = rows[static_cast<std::size_t>(r)];
        for (const RtfTableGrid::Cell& cell : grid.row(static_cast<std::size_t>(r))) {
            const RtfTableCell& format = row.cells[cell.first];
            if (cell.first >= filled(r)
                || (!format.shading.isValid() && format.verticalAlignment == RtfCellAlignment::Top && row.height == 0))
                continue;
            QTextTableCellFormat cf = table.cellAt(r, cell.column).format().toTableCellFormat();
            if (format.shading.isValid())
                cf.setBackground(format.shading);
            if (format.verticalAlignment != RtfCellAlignment::Top)
                cf.setVerticalAlignment(format.verticalAlignment == RtfCellAlignment::Center ? QTextCharFormat::AlignMiddle
                                                                                            : QTextCharFormat::AlignBottom);
            if (row.height != 0)
                cf.setProperty(kRowHeightProperty, row.height);
            table.cellAt(r, cell.column).setFormat(cf);
        }
    }
    for (int r = 0; r < rowCount; ++r)
        for (const RtfTableGrid::Cell& cell : grid.row(static_cast<std::size_t>(r)))
            if (cell.columnSpan > 1 && cell.first < filled(r) && cell.column + cell.columnSpan <= table.columns())
                table.mergeCells(r, cell.column, 1, cell.columnSpan);
    for (int r = 0; r < rowCount; ++r)
        for (const RtfTableGrid::Cell& cell : grid.row(static_cast<std::size_t>(r)))
            if (cell.rowSpan > 1 && cell.first < filled(r) && cell.column + cell.columnSpan <= table.columns())
                table.mergeCells(r, cell.column, std::min(cell.rowSpan, rowCount - r), cell.columnSpan);
}
