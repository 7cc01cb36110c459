#pragma once

#include "platform/rtf/rtf_builder.h"

#include <span>
#include <vector>

// Where the cells of a table's rows stand in one grid of columns. RTF gives each row its own
// cells by their right edges: a cell that spans columns of the other rows is written either as
// one wide cell (as Word and LibreOffice write merged cells) or as a first cell (\clmgf) with
// the cells merged into it (\clmrg). The grid's columns lie between every edge any row has;
// edges less than kTolerance apart are one. A cell merged down (\clvmgf) spans the rows below
// whose cell at its column continues the merge (\clvmrg).
//
// A table whose edges would give more columns than kMaxColumns and more than its widest row
// has cells is laid out cell after cell instead: damage or an odd table does not make a grid
// of thousands of columns.
class RtfTableGrid {
public:
    // A cell of the grid: format cells first .. first + count - 1 of its row (more than one
    // where \clmrg cells join a \clmgf cell).
    struct Cell {
        int first = 0;
        int count = 1;
        int column = 0;
        int columnSpan = 1;
        int rowSpan = 1;       // rows it spans, its own included
        bool covered = false;  // continues a cell of a row above (\clvmrg) that spans it
    };

    static constexpr int kTolerance = 30; // twips, 2 pixels
    static constexpr int kMaxColumns = 64;

    explicit RtfTableGrid(const std::vector<RtfRowFormat>& rows);

    int columns() const { return static_cast<int>(m_edges.size()); }
    // The cells of row r in their order; a row whose format defines no cells has none.
    std::span<const Cell> row(std::size_t r) const
    {
        return std::span<const Cell>(m_cells).subspan(m_rowStart[r], m_rowStart[r + 1] - m_rowStart[r]);
    }
    std::size_t rowCount() const { return m_rowStart.size() - 1; }
    // Whether every cell is a format cell of its own, one column wide and one row high, at the
    // column of its number: the rows need no cell placed anew.
    bool isPlain() const { return m_plain; }
    // Right edge of a column, twips from the table's left (the first row's \trleft).
    int rightEdge(int column) const { return m_edges[static_cast<std::size_t>(column)]; }
    // Width of columns column .. column + span - 1, twips, at least 0.
    int width(int column, int span) const;

private:
    // The cells of all rows one after the other, row r's from m_rowStart[r] (one table is
    // read at a time, and most are small: one allocation for all their cells).
    std::vector<int> m_edges;
    std::vector<Cell> m_cells;
    std::vector<std::size_t> m_rowStart{0};
    int m_left = 0;
    bool m_plain = true;
};
