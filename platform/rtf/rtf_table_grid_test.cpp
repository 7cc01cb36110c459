#include "platform/rtf/rtf_table_grid.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A row from its cells: "2000" a cell with that right edge, "<2000" one that starts a merge
// across (\clmgf), "+2000" one that continues it (\clmrg), "v2000" one that starts a merge down
// (\clvmgf), "^2000" one that continues it (\clvmrg).
RtfRowFormat row(const QStringList& cells)
{
    RtfRowFormat format;
    for (QString cell : cells) {
        RtfTableCell c;
        if (cell.startsWith(u'<'))
            c.mergeFirst = true;
        else if (cell.startsWith(u'+'))
            c.merged = true;
        else if (cell.startsWith(u'v'))
            c.verticalMergeFirst = true;
        else if (cell.startsWith(u'^'))
            c.verticalMerged = true;
        if (!cell.front().isDigit())
            cell.remove(0, 1);
        c.rightEdge = cell.toInt();
        format.cells.push_back(c);
    }
    return format;
}

// The grid's cells row by row: "column+span" with "xN" for N rows spanned, "covered" for a
// cell under one of a row above, "=k" when k format cells join.
QString describe(const RtfTableGrid& grid)
{
    QStringList rows;
    for (std::size_t r = 0; r < grid.rowCount(); ++r) {
        QStringList cells;
        for (const RtfTableGrid::Cell& cell : grid.row(r)) {
            QString s = QStringLiteral("%1+%2").arg(cell.column).arg(cell.columnSpan);
            if (cell.rowSpan > 1)
                s += QStringLiteral("x%1").arg(cell.rowSpan);
            if (cell.count > 1)
                s += QStringLiteral("=%1").arg(cell.count);
            if (cell.covered)
                s += QStringLiteral(" covered");
            cells << s;
        }
        rows << cells.join(u' ');
    }
    return rows.join(QStringLiteral(" | "));
}

TEST(RtfTableGrid, PlacesEachRowsCellsInOneGridOfColumns)
{
    struct Case {
        const char* what;
        std::vector<QStringList> rows;
        int columns;
        const char* cells;
    } cases[] = {
        {"rows of the same cells", {{"1000", "2000"}, {"1000", "2000"}}, 2, "0+1 1+1 | 0+1 1+1"},
        {"a wide cell spans the columns of the row above",
         {{"1000", "2000", "3000"}, {"1000", "3000"}}, 3, "0+1 1+1 2+1 | 0+1 1+2"},
        {"rows that divide the table differently", {{"2000", "6000"}, {"3000", "6000"}}, 3, "0+1 1+2 | 0+2 2+1"},
        {"edges a few twips apart are one", {{"1000", "2000"}, {"1010", "1995"}}, 2, "0+1 1+1 | 0+1 1+1"},
        {"every merge across a row joins its cells", {{"<1000", "+2000", "3000", "<4000", "+5000"}}, 5, "0+2=2 2+1 3+2=2"},
        {"a continued merge without a first cell stands alone", {{"+1000", "2000"}}, 2, "0+1 1+1"},
        {"a merge down covers the cells below at its column",
         {{"v1000", "2000"}, {"^1000", "2000"}, {"^1000", "2000"}, {"1000", "2000"}}, 2,
         "0+1x3 1+1 | 0+1 covered 1+1 | 0+1 covered 1+1 | 0+1 1+1"},
        {"a merge down finds its column behind a wide cell",
         {{"1000", "2000", "v3000"}, {"2000", "^3000"}}, 3, "0+1 1+1 2+1x2 | 0+2 2+1 covered"},
        {"a merge down stops where the column is not continued",
         {{"v1000", "2000"}, {"1000", "2000"}, {"^1000", "2000"}}, 2, "0+1 1+1 | 0+1 1+1 | 0+1 1+1"},
        {"edges that do not grow still give each cell a column", {{"2000", "1000", "1000"}}, 4, "0+2 2+1 3+1"},
        {"a row without cells", {{}, {"1000"}}, 1, " | 0+1"},
    };
    for (const Case& c : cases) {
        std::vector<RtfRowFormat> rows;
        for (const QStringList& cells : c.rows)
            rows.push_back(row(cells));
        const RtfTableGrid grid(rows);
        EXPECT_EQ(grid.columns(), c.columns) << c.what;
        EXPECT_EQ(describe(grid).toStdString(), c.cells) << c.what;
    }
}

TEST(RtfTableGrid, WidthsComeFromTheEdges)
{
    RtfRowFormat first = row({"1000", "2500", "3000"});
    first.left = -100;
    const RtfTableGrid grid({first, row({"2500", "3000"})});
    EXPECT_EQ(grid.width(0, 1), 1100);
    EXPECT_EQ(grid.width(1, 1), 1500);
    EXPECT_EQ(grid.width(0, 2), 2600);
    EXPECT_EQ(grid.width(2, 1), 500);
}

TEST(RtfTableGrid, ATableOfManyDifferentEdgesIsLaidOutCellAfterCell)
{
    // Each row shifted a little: by edges, hundreds of columns; laid out by cells, two.
    std::vector<RtfRowFormat> rows;
    for (int r = 0; r < 200; ++r)
        rows.push_back(row({QString::number(1000 + 50 * r), QString::number(20000 + 50 * r)}));
    const RtfTableGrid grid(rows);
    EXPECT_EQ(grid.columns(), 2);
    EXPECT_EQ(describe(grid).section(QStringLiteral(" | "), 0, 1).toStdString(), "0+1 1+1 | 0+1 1+1");
}

} // namespace
