#include "platform/rtf/rtf_table_grid.h"

#include <algorithm>

RtfTableGrid::RtfTableGrid(const std::vector<RtfRowFormat>& rows)
{
    if (rows.empty())
        return;
    m_left = rows.front().left;

    std::size_t total = 0;
    const RtfRowFormat* widest = &rows.front();
    for (const RtfRowFormat& row : rows) {
        if (row.cells.size() > widest->cells.size())
            widest = &row;
        total += static_cast<std::size_t>(row.cells.size());
    }
    m_edges.reserve(total);
    for (const RtfRowFormat& row : rows)
        for (const RtfTableCell& cell : row.cells)
            m_edges.push_back(cell.rightEdge);
    std::sort(m_edges.begin(), m_edges.end());
    // Edges less than the tolerance after the last one kept are that one.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_edges.size(); ++i)
        if (kept == 0 || m_edges[i] - m_edges[kept - 1] >= kTolerance)
            m_edges[kept++] = m_edges[i];
    m_edges.resize(kept);
    const bool byEdges = m_edges.size() <= std::max<std::size_t>(kMaxColumns, static_cast<std::size_t>(widest->cells.size()));
    if (!byEdges) {
        // One column per cell, as wide as the widest row's cells.
        m_edges.clear();
        for (const RtfTableCell& cell : widest->cells)
            m_edges.push_back(m_edges.empty() ? cell.rightEdge : std::max(cell.rightEdge, m_edges.back()));
    }

    // A row's cells as they join: a \clmgf cell with the \clmrg cells after it, every other
    // cell by itself; each over the columns up to its last cell's edge.
    m_cells.reserve(total);
    m_rowStart.reserve(rows.size() + 1);
    int columns = static_cast<int>(m_edges.size());
    for (const RtfRowFormat& row : rows) {
        const QList<RtfTableCell>& cells = row.cells;
        const int n = static_cast<int>(cells.size());
        int lastColumn = -1;
        for (int first = 0; first < n;) {
            int count = 1;
            if (cells[first].mergeFirst)
                while (first + count < n && cells[first + count].merged)
                    ++count;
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
            m_plain = m_plain && count == 1 && cell.column == first && cell.columnSpan == 1;
            m_cells.push_back(cell);
            lastColumn = end;
            first += count;
        }
        m_rowStart.push_back(m_cells.size());
        columns = std::max(columns, lastColumn + 1);
    }
    while (static_cast<int>(m_edges.size()) < columns)
        m_edges.push_back((m_edges.empty() ? m_left : m_edges.back()) + kTolerance);

    // Cells merged down cover the cells below them that continue the merge at their column.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = m_rowStart[r]; i < m_rowStart[r + 1]; ++i) {
            Cell& cell = m_cells[i];
            if (cell.covered || !rows[r].cells[cell.first].verticalMergeFirst)
                continue;
            for (std::size_t k = r + 1; k < rows.size(); ++k) {
                const auto begin = m_cells.begin() + static_cast<std::ptrdiff_t>(m_rowStart[k]);
                const auto end = m_cells.begin() + static_cast<std::ptrdiff_t>(m_rowStart[k + 1]);
                const auto at = std::lower_bound(begin, end, cell.column, [](const Cell& c, int column) { return c.column < column; });
                if (at == end || at->column != cell.column || at->covered || !rows[k].cells[at->first].verticalMerged)
                    break;
                at->covered = true;
                ++cell.rowSpan;
                m_plain = false;
            }
        }
    }
}

int RtfTableGrid::width(int column, int span) const
{
    const int left = column > 0 ? rightEdge(column - 1) : m_left;
    return std::max(0, rightEdge(column + span - 1) - left);
}
