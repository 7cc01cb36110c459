// RtfReader: tables, and the ends of paragraphs, cells, rows and tables and of the output.

#include "platform/rtf/rtf_reader_internal.h"

void RtfReader::Private::tableWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param)
{
    switch (entry->cw) {
    case Cw::NestTableProps:
        inNestTableProps = true;
        break;

    // --- tables ---
    case Cw::TRowD:
        rowDefLevel = inNestTableProps ? std::max(1, s.itap - 1) : 0;
        rowDef() = RtfRowFormat{};
        pendingCell = RtfTableCell{};
        pendingShading = CellShading{};
        break;
    case Cw::CellX:
        if (rowDef().cells.size() < 1000) {
            pendingCell.rightEdge = std::clamp(param, -31680, 31680 * 4);
            pendingCell.shading = pendingShading.shown();
            rowDef().cells.push_back(pendingCell);
        }
        pendingCell = RtfTableCell{};
        pendingShading = CellShading{};
        break;
    case Cw::TrLeft: rowDef().left = lengthParam(hasParam, param); break;
    case Cw::TrGaph: rowDef().gap = std::max(0, lengthParam(hasParam, param)); break;
    case Cw::ClMgf: pendingCell.mergeFirst = true; break;
    case Cw::ClMrg: pendingCell.merged = true; break;
    case Cw::ClVmgf: pendingCell.verticalMergeFirst = true; break;
    case Cw::ClVmrg: pendingCell.verticalMerged = true; break;
    case Cw::ClCbPat: pendingShading.background = colorAt(param); break;
    case Cw::ClCfPat: pendingShading.pattern = colorAt(param); break;
    case Cw::ClShdng: pendingShading.percent = std::clamp(param, 0, 10000); break;
    case Cw::ClVertAlT: pendingCell.verticalAlignment = RtfCellAlignment::Top; break;
    case Cw::ClVertAlC: pendingCell.verticalAlignment = RtfCellAlignment::Center; break;
    case Cw::ClVertAlB: pendingCell.verticalAlignment = RtfCellAlignment::Bottom; break;
    case Cw::TrRh: rowDef().height = std::clamp(param, -31680, 31680); break;
    case Cw::Cell:
        if (dest == Dest::Body)
            cellEnd(1);
        break;
    case Cw::NestCell:
        if (dest == Dest::Body)
            cellEnd(std::max(2, s.itap));
        break;
    case Cw::Row:
        if (dest == Dest::Body) {
            rowDefLevel = 0;
            rowEnd(1);
        }
        break;
    case Cw::NestRow:
        if (dest == Dest::Body) {
            rowDefLevel = std::max(1, s.itap - 1);
            rowEnd(std::max(2, s.itap));
            inNestTableProps = false;
        }
        break;
    default:
        break;
    }
}

// A word processor shows a shaded cell as its pattern colour (automatic: black) laid over the
// background (automatic: white) at the shading's strength; without a strength, the background.
QColor RtfReader::Private::CellShading::shown() const
{
    if (percent == 0)
        return background;
    const QColor over = pattern.isValid() ? pattern : QColor(Qt::black);
    const QColor under = background.isValid() ? background : QColor(Qt::white);
    auto mix = [this](int a, int b) { return (a * percent + b * (10000 - percent) + 5000) / 10000; };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// --- ends of paragraphs, cells, rows and tables, and of the output --------------------------

void RtfReader::Private::emitParagraphEnd(int level, bool pageBreak)
{
    // The state's own format goes out with the level and a pending page break set for the
    // call, not a copy of it.
    RtfParaFormat& format = top().para;
    const int savedLevel = format.tableLevel;
    const bool savedBreak = format.pageBreakBefore;
    format.tableLevel = level;
    if (nextPageBreakBefore) {
        format.pageBreakBefore = true;
        nextPageBreakBefore = false;
    }
    output->paragraphEnd(format, pageBreak);
    format.tableLevel = savedLevel;
    format.pageBreakBefore = savedBreak;
    // Text boxes follow the paragraph that anchors them (not while an object's text is held back).
    if (!pendingBoxes.empty() && !objectCapture)
        replayPendingBoxes();
}

void RtfReader::Private::endParagraph(bool pageBreak)
{
    const int level = wantedTableLevel();
    ensureTableLevel(level);
    flushRun();
    emitParagraphEnd(static_cast<int>(tables.size()), pageBreak);
    paraPending = false;
}

void RtfReader::Private::ensureTableLevel(int level)
{
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(tables.size()) == level && (level == 0 || tables.back().cellOpen))
        return;
    if (paraPending && static_cast<int>(tables.size()) != level) {
        // The paragraph before the table change ends where it stands.
        flushRun();
        emitParagraphEnd(static_cast<int>(tables.size()), false);
        paraPending = false;
    }
    while (static_cast<int>(tables.size()) > level)
        closeTableLevel();
    // Outer rows and cells open before the tables inside them.
    for (int l = 1; l <= level; ++l) {
        if (static_cast<int>(tables.size()) < l) {
            flushRun();
            output->tableStart();
            tables.push_back(TableLevel{});
        }
        TableLevel& t = tables[static_cast<std::size_t>(l - 1)];
        if (!t.rowOpen) {
            output->rowStart();
            t.rowOpen = true;
            t.cells = 0;
        }
        if (!t.cellOpen) {
            output->cellStart();
            t.cellOpen = true;
            ++t.cells;
        }
    }
}

void RtfReader::Private::closeTableLevel()
{
    TableLevel& t = tables.back();
    if (t.cellOpen) {
        if (paraPending) {
            flushRun();
            emitParagraphEnd(static_cast<int>(tables.size()), false);
            paraPending = false;
        }
        output->cellEnd();
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t level = tables.size() - 1;
        output->rowEnd(level < rowDefs.size() ? rowDefs[level] : RtfRowFormat{});
        t.rowOpen = false;
    }
    output->tableEnd();
    tables.pop_back();
}

void RtfReader::Private::cellEnd(int level)
{
    if (suppressed())
        return;
    level = std::min(level, kMaxTableDepth);
    // A cell whose paragraphs lack \intbl still belongs to the table it ends.
    ensureTableLevel(level);
    flushRun();
    emitParagraphEnd(level, false);
    paraPending = false;
    output->cellEnd();
    TableLevel& t = tables.back();
    t.cellOpen = false;
    if (t.cells >= kMaxCellsPerRow) {
        const std::size_t index = tables.size() - 1;
        output->rowEnd(index < rowDefs.size() ? rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void RtfReader::Private::rowEnd(int level)
{
    if (suppressed())
        return;
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(tables.size()) < level)
        return; // no such table open
    while (static_cast<int>(tables.size()) > level)
        closeTableLevel();
    TableLevel& t = tables.back();
    if (t.cellOpen) {
        if (paraPending) {
            flushRun();
            emitParagraphEnd(level, false);
            paraPending = false;
            output->cellEnd();
        } else {
            output->cellEnd(); // an opened cell without content: keep the calls balanced
        }
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        output->rowEnd(index < rowDefs.size() ? rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void RtfReader::Private::finish()
{
    if (fields.size() > 0) {
        for (Field& field : fields)
            if (field.hyperlinkOpen) {
                flushRun();
                output->hyperlinkEnd();
                field.hyperlinkOpen = false;
            }
        fields.clear();
    }
    closeOutput();
}

// Ends the open paragraph and tables of the output, and gives the text boxes whose anchor
// never ended.
void RtfReader::Private::closeOutput()
{
    if (paraPending) {
        flushRun();
        emitParagraphEnd(static_cast<int>(tables.size()), false);
        paraPending = false;
    }
    while (!tables.empty())
        closeTableLevel();
    flushRun();
    replayPendingBoxes();
}
