#include "app/tform1.h"
#include "olecontainer/tolecontainer.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/conversion_list.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/scripted_ui.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kSample = QStringLiteral("/data/sample/aufgaben_beispiel.rtf");

int countItems(const RichDocument& document, int style)
{
    int count = 0;
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if (item.styleNo == style)
            ++count;
        if (item.table) {
            for (const auto& row : item.table->rows)
                for (const RichTableCell& cell : row)
                    count += countItems(*cell.document, style);
        }
    }
    return count;
}

class PrepareDocument : public ::testing::Test {
protected:
    ConversionList conversions{nullptr};
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form{ui, clock, nullptr, &conversions};

    void open(const QString& path)
    {
        ui.openAnswers.push_back(path);
        form.WordBtn->click();
        ASSERT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(PrepareDocument, TheSampleMovesIntoTheWorkingDocumentWithoutMarkers)
{
    open(testpaths::sourceDir() + kSample);
    const QString source = form.Editor->document()->toPlainText();
    ASSERT_TRUE(source.contains(QStringLiteral("aufgabe=1")));
    ui.log.clear();
    form.RunBtn->click();
    EXPECT_EQ(ui.log.first(), QStringLiteral("busy"));
    EXPECT_EQ(ui.log.at(1), QStringLiteral("focus: Edit1"));
    EXPECT_EQ(ui.log.last(), QStringLiteral("default"));
    EXPECT_TRUE(ui.messages().isEmpty());

    const QString working = form.RE->document().plainText();
    for (const char* text : {"aufgabe=1", "Lösung=1", "19/12", "aufgabe=4", "Lösung=4"})
        EXPECT_TRUE(working.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(working.contains(QStringLiteral("°@")));
    EXPECT_EQ(form.Editor->document()->toPlainText(), source);
    EXPECT_EQ(form.RE->selectionBounds().endItem, 0);
    // Without objects the clipboard ends holding the whole source document.
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("aufgabe=4")));
}

TEST_F(PrepareDocument, RunningAgainRebuildsTheSameWorkingDocument)
{
    open(testpaths::sourceDir() + kSample);
    form.RunBtn->click();
    const QString first = form.RE->document().plainText();
    const int items = form.RE->itemCount();
    form.RunBtn->click();
    EXPECT_EQ(form.RE->document().plainText(), first);
    EXPECT_EQ(form.RE->itemCount(), items);
}

} // namespace
