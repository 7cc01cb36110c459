/*
 * Works out a table's grid in two passes and derives column widths from it. The constructor first
 * gives the cells their columns and spans, row by row, then settles the row spans by marking cells
 * below as covered. A row's places stand in the order of its cells and begin with cell 0, so one
 * index serves both, which the second pass and givenWidths rely on. givenWidths therefore needs
 * the same table the object was built from, with its rows and cells unchanged.
 */
#include "platform/richview/rich_table_layout.h"

#include "platform/richview/rich_document.h"

#include <algorithm>

namespace {

bool isBlank(const RichDocument& document)
{
    return document.itemCount() == 0
        || (document.itemCount() == 1 && document.item(0).isText() && document.item(0).text.isEmpty());
}

} // namespace

RichTableLayout::RichTableLayout(const RichTable& table, int maxColumns)
{
    // The widest row sets the column count. maxColumns must be at least 1, since std::clamp needs
    // a lower bound not above the upper one.
    for (const auto& row : table.rows) {
        int n = 0;
        for (const RichTableCell& cell : row)
            n += std::clamp(cell.colSpan, 1, maxColumns);
        m_columns = std::max(m_columns, n);
    }
    m_columns = std::min(m_columns, maxColumns);
    m_places.resize(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        int column = 0;
        for (const RichTableCell& cell : table.rows[r]) {
            if (column >= m_columns)
                break;
            Place place;
            place.column = column;
            // With 4 columns and two cells spanning 3 each, the first takes columns 0 to 2 and the
            // second is cut to column 3.
            place.columnSpan = std::clamp(cell.colSpan, 1, m_columns - column);
            place.rowSpan = std::clamp(cell.rowSpan, 1, int(table.rows.size() - r));
            m_places[r].push_back(place);
            column += place.columnSpan;
        }
    }
    for (std::size_t r = 0; r < m_places.size(); ++r) {
        for (Place& place : m_places[r]) {
            // Rows are settled from the top, so a cell already covered from above does not cover
            // others itself.
            if (place.covered || place.rowSpan == 1)
                continue;
            std::vector<Place*> below;
            for (int k = 1; k < place.rowSpan; ++k) {
                auto& row = m_places[r + std::size_t(k)];
                const auto at = std::find_if(row.begin(), row.end(), [&](const Place& p) { return p.column == place.column; });
                if (at == row.end() || at->covered
                    || !isBlank(*table.rows[r + std::size_t(k)][std::size_t(at - row.begin())].document)) {
                    // A row span holds whole or not at all: with a span of 3, a filled cell in the
                    // third row also gives up the blank one in the second.
                    below.clear();
                    break;
                }
                below.push_back(&*at);
            }
            if (below.empty()) {
                place.rowSpan = 1;
                continue;
            }
            for (Place* p : below)
                p->covered = true;
        }
    }
}

std::vector<int> RichTableLayout::givenWidths(const RichTable& table) const
{
    std::vector<int> widths(std::size_t(m_columns), 0);
    for (std::size_t r = 0; r < m_places.size(); ++r)
        for (std::size_t c = 0; c < m_places[r].size(); ++c) {
            const Place& place = m_places[r][c];
            const int width = table.rows[r][c].width;
            if (place.columnSpan == 1 && width > 0 && widths[std::size_t(place.column)] == 0)
                widths[std::size_t(place.column)] = std::min(width, 10000);
        }
    // Wider cells come after the single ones, so they fill only what those left open. Columns of
    // 100, 0 and 0 under a cell of 400 get (400 - 100) / 2 = 150 for each open one.
    for (std::size_t r = 0; r < m_places.size(); ++r)
        for (std::size_t c = 0; c < m_places[r].size(); ++c) {
            const Place& place = m_places[r][c];
            const int width = std::min(table.rows[r][c].width, 10000);
            if (place.columnSpan == 1 || width <= 0)
                continue;
            int given = 0;
            int unset = 0;
            for (int k = place.column; k < place.column + place.columnSpan; ++k) {
                given += widths[std::size_t(k)];
                unset += widths[std::size_t(k)] == 0 ? 1 : 0;
            }
            if (unset == 0 || width <= given)
                continue;
            for (int k = place.column; k < place.column + place.columnSpan; ++k)
                if (widths[std::size_t(k)] == 0)
                    widths[std::size_t(k)] = (width - given) / unset;
        }
    return widths;
}
