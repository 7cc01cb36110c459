#pragma once

#include <vector>

struct RichTable;

// Where the cells of a rich document's table stand in its grid of columns, for those who draw
// or write it. A row's cells follow each other from column 0, each over the columns it spans.
// A cell spanning rows covers the cells that start at its column in the rows below; those
// cells are kept in their rows (blank) and are neither drawn nor counted. Where one of them is
// not blank, the cell above spans only its own row, so that nothing is hidden.
class RichTableLayout {
public:
    struct Place {
        int column = 0;
        int columnSpan = 1;
        int rowSpan = 1;
        bool covered = false;
    };

    // At most maxColumns columns; the cells of a row beyond them have no place.
    RichTableLayout(const RichTable& table, int maxColumns);

    int columns() const { return m_columns; }
    // The places of row r's first cells, one per cell that has a place.
    const std::vector<Place>& row(std::size_t r) const { return m_places[r]; }
    // Column widths in pixels as the cells give them: a column takes the width of the first
    // cell that spans it alone; a wider cell shares what its columns lack among those without
    // a width. 0 where no cell gives one.
    std::vector<int> givenWidths(const RichTable& table) const;

private:
    int m_columns = 1;
    std::vector<std::vector<Place>> m_places;
};
