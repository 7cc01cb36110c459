#include "platform/rtf/rtf_table_grid.h"

#include <algorithm>

namespace {

// The cells of a row as they join: a \clmgf cell with the \clmrg cells after it, every other
// cell by itself. Gives (first, count) pairs.
std::vector<std::pair<int, int>> joinedCells(const QList<RtfTableCell>& cells)
{
    std::vector<std::pair<int, int>> out;
    const int n = static_cast<int>(cells.size());
    for (int i = 0; i < n;) {
        int j = i + 1;
        if (cells[i].mergeFirst)
            while (j < n && cells[j].merged)
                ++j;
        out.emplace_back(i, j - i);
        i = j;
    }
    return out;
}

} // namespace

RtfTableGrid::RtfTableGrid(const std::vector<RtfRowFormat>& rows)
{
    m_rows.resize(rows.size());
    if (rows.empty())
        return;
    m_left = rows.front().left;

    std::vector<int> all;
    const RtfRowFormat* widest = &rows.front();
    for (const RtfRowFormat& row : rows) {
        if (row.cells.size() > widest->cells.size())
            widest = &row;
        for (const RtfTableCell& cell : row.cells)
            all.push_back(cell.rightEdge);
    }
    std::sort(all.begin(), all.end());
    for (const int edge : all)
        if (m_edges.empty() || edge - m_edges.back() >= kTolerance)
            m_edges.push_back(edge);
    const bool byEdges = m_edges.size() <= std::max<std::size_t>(kMaxColumns, static_cast<std::size_t>(widest->cells.size()));
    if (!byEdges) {
        // One column per cell, as wide as the widest row's cells.
        m_edges.clear();
        for (const RtfTableCell& cell : widest->cells)
            m_edges.push_back(m_edges.empty() ? cell.rightEdge : std::max(cell.rightEdge, m_edges.back()));
    }

    int columns = static_cast<int>(m_edges.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QList<RtfTableCell>& cells = rows[r].cells;
        int lastColumn = -1;
        for (const auto& [first, count] : joinedCells(cells)) {
            int end = lastColumn + count;
            if (byEdges) {
                const int edge = cells[first + count - 1].rightEdge;
                end = static_cast<int>(std::upper_bound(m_edges.begin(), m_edges.end(), edge) - m_edges.begin()) - 1;
            }
            end = std::max(end, lastColumn + 1); // edges that do not grow still give each cell a column
            Cell cell;
            cell.first = first;
            cell.count = count;
            cell.column = lastColumn + 1;
            cell.columnSpan = end - lastColumn;
            m_rows[r].push_back(cell);
            lastColumn = end;
        }
        columns = std::max(columns, lastColumn + 1);
    }
    while (static_cast<int>(m_edges.size()) < columns)
        m_edges.push_back((m_edges.empty() ? m_left : m_edges.back()) + kTolerance);

    // Cells merged down cover the cells below them that continue the merge at their column.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (Cell& cell : m_rows[r]) {
            if (cell.covered || !rows[r].cells[cell.first].verticalMergeFirst)
                continue;
            for (std::size_t k = r + 1; k < rows.size(); ++k) {
                auto& below = m_rows[k];
                const auto at = std::lower_bound(below.begin(), below.end(), cell.column,
                                                 [](const Cell& c, int column) { return c.column < column; });
                if (at == below.end() || at->column != cell.column || at->covered
                    || !rows[k].cells[at->first].verticalMerged)
                    break;
                at->covered = true;
                ++cell.rowSpan;
            }
        }
    }
}

int RtfTableGrid::width(int column, int span) const
{
    const int left = column > 0 ? rightEdge(column - 1) : m_left;
    return std::max(0, rightEdge(column + span - 1) - left);
}
