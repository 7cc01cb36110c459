#pragma once

#include "platform/rtf/rtf_builder.h"

#include <vector>

class QTextTable;

// The looks of a table RtfTextDocumentBuilder has filled cell after cell: its cells moved to
// where the table's grid (RtfTableGrid) puts them and merged over the columns and rows they
// span, the column widths, the cells' backgrounds and vertical alignments and the rows' heights
// (kRowHeightProperty). rows[r] is the format of row r,
// cellCounts[r] the number of cells the row was filled with (at its columns 0, 1, ...). The
// table needs as many rows as rows has; it gains the columns the grid needs.
void placeTableCells(QTextTable& table, const std::vector<RtfRowFormat>& rows, const std::vector<int>& cellCounts);
