/*
 * Turns the walk's row and cell events into builder calls that nest properly. m_tables is the
 * stack of open levels, outermost first, and m_paraPending tells that a paragraph still needs its
 * end. Levels open when a paragraph or cell ends in them and close when a shallower one is wanted,
 * when an outer row ends or in finish(). The builder gets a row's format only with the row's end,
 * so the definition must be in m_rowDefs before that.
 */
#include "platform/rtf/rtf_text_document_events_sink.h"

#include <algorithm>

// The sink's rows and cells, and the reader's body logic it follows: the table levels it keeps
// open and where paragraphs and cells end in them.

namespace rtf_text_document_events_detail {

// --- the walk's events -----------------------------------------------------------------------

void EventSink::rowDefinition(const Walk::Row& row, ReaderState& state)
{
    // \trowd
    m_rowDefLevel = m_inNestTableProps ? std::max(1, state.itap - 1) : 0;
    rowDef() = RtfRowFormat{};
    RtfRowFormat& def = rowDef();
    def.gap = 108;
    def.left = row.left;
    def.height = row.height; // \trrh
    for (const Walk::Cell& cell : row.cells) {
        RtfTableCell pending;
        pending.verticalMergeFirst = cell.verticalMergeFirst;
        pending.verticalMerged = cell.verticalMerged;
        pending.mergeFirst = cell.mergeFirst;
        pending.merged = cell.merged;
        if (row.borders)
            def.borders = true;
        if (cell.shaded)
            pending.shading = tableColor(cell.shading);
        pending.verticalAlignment = cell.verticalAlignment;
        // \cellx
        if (def.cells.size() < 1000) {
            pending.rightEdge = std::clamp(cell.rightEdge, -31680, 31680 * 4);
            // The format keeps at most 1000 cells; further ones are left out.
            def.cells.push_back(pending);
        }
    }
}

// Resets the paragraph format so that the empty cell takes nothing from the text before it, then
// goes the way of a cell with text. Level 3 gives itap 3 and a NestCell ending.
void EventSink::emptyCell(int level)
{
    // \pard\intbl[\itapN]\cell or \nestcell
    m_state.para = RtfParaFormat{};
    m_state.inTable = true;
    m_state.itap = 1;
    if (level > 1)
        m_state.itap = std::clamp(level, 0, 64);
    ending(level == 1 ? Walk::Ending::Cell : Walk::Ending::NestCell);
}

void EventSink::rowStart(int level, const Walk::Row& row)
{
    if (level == 1)
        rowDefinition(row, m_state);
}

// An outer row was defined in rowStart; a nested one is defined here, just before it closes. With
// itap 2 the definition gets index 1, which is where closeRow(2) looks for it.
void EventSink::rowEnd(int level, const Walk::Row& row)
{
    if (level == 1) {
        // \row
        m_rowDefLevel = 0;
        closeRow(1);
        return;
    }
    // {\*\nesttableprops <row definition>\nestrow}{\nonesttables\par}
    ReaderState group = m_state;
    m_inNestTableProps = true;
    rowDefinition(row, group);
    m_rowDefLevel = std::max(1, group.itap - 1);
    closeRow(std::max(2, group.itap));
    m_inNestTableProps = false;
}

// --- the reader's body logic -------------------------------------------------------------------

void EventSink::emitParagraphEnd(int level)
{
    RtfParaFormat& format = m_state.para;
    const int saved = format.tableLevel;
    // The level is lent to the format for this one call and put back, so m_state.para stays as the
    // text set it.
    format.tableLevel = level;
    m_builder.paragraphEnd(format, false);
    format.tableLevel = saved;
}

void EventSink::endParagraph()
{
    ensureTableLevel(wantedTableLevel());
    // Uses the depth reached, which kMaxTableDepth may hold below the one wanted.
    emitParagraphEnd(static_cast<int>(m_tables.size()));
    m_paraPending = false;
}

void EventSink::ensureTableLevel(int level)
{
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(m_tables.size()) == level && (level == 0 || m_tables.back().cellOpen))
        return;
    // A pending paragraph belongs to the old depth, so it ends there before levels open or close.
    if (m_paraPending && static_cast<int>(m_tables.size()) != level) {
        emitParagraphEnd(static_cast<int>(m_tables.size()));
        m_paraPending = false;
    }
    while (static_cast<int>(m_tables.size()) > level)
        closeTableLevel();
    // Goes from the outside in, because an inner table has to start inside an open cell of the
    // level around it.
    for (int l = 1; l <= level; ++l) {
        if (static_cast<int>(m_tables.size()) < l) {
            m_builder.tableStart();
            m_tables.push_back(TableLevel{});
        }
        TableLevel& t = m_tables[static_cast<std::size_t>(l - 1)];
        if (!t.rowOpen) {
            m_builder.rowStart();
            t.rowOpen = true;
            t.cells = 0;
        }
        if (!t.cellOpen) {
            m_builder.cellStart();
            t.cellOpen = true;
            ++t.cells;
        }
    }
}

// Needs an open level. Ends paragraph, cell, row and table in that order, skipping what is closed
// already.
void EventSink::closeTableLevel()
{
    TableLevel& t = m_tables.back();
    if (t.cellOpen) {
        if (m_paraPending) {
            emitParagraphEnd(static_cast<int>(m_tables.size()));
            m_paraPending = false;
        }
        m_builder.cellEnd();
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t level = m_tables.size() - 1;
        m_builder.rowEnd(level < m_rowDefs.size() ? m_rowDefs[level] : RtfRowFormat{});
        t.rowOpen = false;
    }
    m_builder.tableEnd();
    m_tables.pop_back();
}

void EventSink::cellEnd(int level)
{
    level = std::min(level, kMaxTableDepth);
    ensureTableLevel(level);
    // Sent even when no text is pending, so a cell without text still gets its paragraph.
    emitParagraphEnd(level);
    m_paraPending = false;
    m_builder.cellEnd();
    TableLevel& t = m_tables.back();
    t.cellOpen = false;
    // A full row ends here while its table stays open; the next cell then starts a new row in
    // ensureTableLevel.
    if (t.cells >= kMaxCellsPerRow) {
        const std::size_t index = m_tables.size() - 1;
        m_builder.rowEnd(index < m_rowDefs.size() ? m_rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

// Leaves the table itself open, so that a following row joins it. Does nothing when the level is
// not open.
void EventSink::closeRow(int level)
{
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(m_tables.size()) < level)
        return;
    while (static_cast<int>(m_tables.size()) > level)
        closeTableLevel();
    TableLevel& t = m_tables.back();
    if (t.cellOpen) {
        if (m_paraPending) {
            emitParagraphEnd(level);
            m_paraPending = false;
        }
        m_builder.cellEnd();
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        m_builder.rowEnd(index < m_rowDefs.size() ? m_rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void EventSink::finish()
{
    if (m_paraPending) {
        emitParagraphEnd(static_cast<int>(m_tables.size()));
        m_paraPending = false;
    }
    while (!m_tables.empty())
        closeTableLevel();
}

} // namespace rtf_text_document_events_detail
