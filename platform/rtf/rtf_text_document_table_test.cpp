// Tables from RTF into the source editor's document: each row's cells where the table's grid
// puts them, their spans, widths and backgrounds, and the same again from the RTF the document
// is written as.
#include "platform/rtf/rtf_table_cases.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

QString cellText(const QTextTableCell& cell);

// A table as "RxC[ indent N]: cells" (its indent in pixels), a cell as "row,column[ span RxC] text[ #rrggbb][ middle|bottom]
// [ hN]" (its vertical alignment, its row's height in twips); a cell's
// paragraphs are separated by "/" (a nested table follows the empty paragraph its cell starts
// with), a nested table stands in brackets, a centred paragraph begins with "^", bold text
// stands between asterisks.
QString describe(const QTextTable& table)
{
    QStringList cells;
    for (int r = 0; r < table.rows(); ++r)
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            QString s = QStringLiteral("%1,%2").arg(r).arg(c);
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                s += QStringLiteral(" span %1x%2").arg(cell.rowSpan()).arg(cell.columnSpan());
            s += u' ' + cellText(cell);
            const QTextCharFormat format = cell.format();
            if (format.background().style() != Qt::NoBrush)
                s += u' ' + format.background().color().name();
            if (format.verticalAlignment() == QTextCharFormat::AlignMiddle)
                s += QStringLiteral(" middle");
            if (format.verticalAlignment() == QTextCharFormat::AlignBottom)
                s += QStringLiteral(" bottom");
            if (format.hasProperty(kRowHeightProperty))
                s += QStringLiteral(" h%1").arg(format.intProperty(kRowHeightProperty));
            cells << s;
        }
    const QString indent = table.format().leftMargin() > 0 ? QStringLiteral(" indent %1").arg(table.format().leftMargin()) : QString();
    return QStringLiteral("%1x%2%3: %4").arg(table.rows()).arg(table.columns()).arg(indent, cells.join(QStringLiteral("; ")));
}

QString cellText(const QTextTableCell& cell)
{
    QStringList parts;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (auto* nested = qobject_cast<QTextTable*>(it.currentFrame())) {
            parts << u'[' + describe(*nested) + u']';
            continue;
        }
        const QTextBlock block = it.currentBlock();
        QString text = block.text();
        if ((block.blockFormat().alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter)
            text.prepend(u'^');
        for (auto f = block.begin(); !f.atEnd(); ++f)
            if (f.fragment().charFormat().fontWeight() == QFont::Bold)
                text.replace(f.fragment().text(), u'*' + f.fragment().text() + u'*');
        parts << text;
    }
    return parts.join(u'/');
}

QString firstTable(const QTextDocument& document)
{
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
            return describe(*table);
    return QStringLiteral("no table");
}

QList<QTextLength> firstTableWidths(const QTextDocument& document)
{
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
            return table->format().columnWidthConstraints();
    return {};
}

TEST(RtfTextDocumentTable, CellsStandInTheGridOfAllRowsAndKeepWhatTheyShow)
{
    for (const rtftablecases::Case& c : rtftablecases::cases()) {
        const QByteArray rtf = rtftablecases::document(c);
        QTextDocument document;
        RtfTextDocumentBuilder::read(rtf, document);
        EXPECT_EQ(firstTable(document).toStdString(), c.sourceEditor) << c.what;
        EXPECT_TRUE(document.toPlainText().endsWith(QStringLiteral("Ende"))) << c.what;
        const QByteArray written = RtfTextDocumentWriter::write(document);
        QTextDocument again;
        RtfTextDocumentBuilder::read(written, again);
        EXPECT_EQ(firstTable(again).toStdString(), c.sourceEditor) << c.what << ", written as\n" << written.constData();
    }
}

TEST(RtfTextDocumentTable, ColumnsAreAsWideAsTheGridGivesThem)
{
    QTextDocument document;
    RtfTextDocumentBuilder::read(R"({\rtf1\trowd\cellx1500\cellx6000\pard\intbl a\cell b\cell\row)"
                                 R"(\trowd\cellx3000\cellx6000\pard\intbl x\cell y\cell\row})",
                                 document);
    const QList<QTextLength> widths = firstTableWidths(document);
    ASSERT_EQ(widths.size(), 3);
    EXPECT_DOUBLE_EQ(widths[0].rawValue(), 100.0);
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 100.0);
    EXPECT_DOUBLE_EQ(widths[2].rawValue(), 200.0);
}

} // namespace
