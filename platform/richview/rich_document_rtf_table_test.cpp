// Tables from RTF into the rich document and back out as RTF: cells in the grid of all rows,
// their spans, widths and backgrounds.
#include "platform/richview/rich_document_rtf.h"

#include "platform/rtf/rtf_table_cases.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_events.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The first table as rows of cells: "text" with "+N" for N columns spanned, "xN" for N rows,
// " #rrggbb" for a background, "=middle" or "=bottom" for a vertical alignment and "(W)" for
// a width in pixels when widths are asked for; a row with a height begins with "hN: ", an
// indented table with "indent N: ".
QString describe(const RichDocument& document, bool widths = false)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichTable* table = document.item(i).table.get();
        if (!table)
            continue;
        QStringList rows;
        for (std::size_t r = 0; r < table->rows.size(); ++r) {
            const auto& row = table->rows[r];
            QStringList cells;
            for (const RichTableCell& cell : row) {
                QString s = cell.document->plainText();
                if (cell.colSpan > 1)
                    s += QStringLiteral("+%1").arg(cell.colSpan);
                if (cell.rowSpan > 1)
                    s += QStringLiteral("x%1").arg(cell.rowSpan);
                if (cell.background.isValid())
                    s += u' ' + cell.background.name();
                if (cell.verticalAlignment != RichCellAlignment::Top)
                    s += cell.verticalAlignment == RichCellAlignment::Center ? QStringLiteral("=middle") : QStringLiteral("=bottom");
                if (widths)
                    s += QStringLiteral("(%1)").arg(cell.width);
                cells << s;
            }
            const QString height = table->rowHeight(r) > 0 ? QStringLiteral("h%1: ").arg(table->rowHeight(r)) : QString();
            rows << height + cells.join(u' ');
        }
        const QString indent = table->leftIndent > 0 ? QStringLiteral("indent %1: ").arg(table->leftIndent) : QString();
        return indent + rows.join(QStringLiteral(" | "));
    }
    return QStringLiteral("no table");
}

TEST(RichDocumentRtfTable, CellsSpanTheGridOfAllRowsWithTheirBackgrounds)
{
    for (const rtftablecases::Case& c : rtftablecases::cases()) {
        const QByteArray rtf = rtftablecases::document(c);
        RVStyle style;
        const RichDocument read = rtfToRichDocument(rtf, style);
        EXPECT_EQ(describe(read).toStdString(), c.richDocument) << c.what;
        // The program's road: through the source editor's document and its events.
        QTextDocument source;
        RtfTextDocumentBuilder::read(rtf, source);
        RVStyle copied;
        EXPECT_EQ(describe(richDocumentFromRtfEvents(RtfTextDocumentEventSource(source), copied)).toStdString(), c.richDocument)
            << c.what << ", copied from the source editor";
        // Written as RTF (as a copy puts it beside the own format) and read again.
        const QByteArray written = richDocumentToRtf(read, style);
        RVStyle again;
        EXPECT_EQ(describe(rtfToRichDocument(written, again)).toStdString(), c.richDocument) << c.what << ", written as\n"
                                                                                             << written.constData();
    }
}

TEST(RichDocumentRtfTable, CellsAreAsWideAsTheirEdgesGiveThem)
{
    RVStyle style;
    const RichDocument read = rtfToRichDocument(R"({\rtf1\trowd\trleft-108\cellx1392\cellx2892\cellx4392\pard\intbl a\cell b\cell c\cell\row)"
                                                R"(\trowd\trleft-108\cellx1392\cellx4392\pard\intbl x\cell y\cell\row})",
                                                style);
    EXPECT_EQ(describe(read, true).toStdString(), "a(100) b(100) c(100) | x(100) y+2(200)");
}

} // namespace
