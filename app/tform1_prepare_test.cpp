/*
 * Opens RTF files through WordBtn, prepares them with RunBtn and checks the working document that
 * arrives in RE. Text has to arrive without the "°@" markers, and embedded objects have to become
 * TOleContainer items carrying their original streams. The source editor must look the same after
 * a run as before it, and a second run must give the same result. A run also uses the
 * application's clipboard, so its earlier content does not survive the test without objects.
 */
#include "app/tform1.h"
#include "olecontainer/tolecontainer.h"
#include "platform/ole/compound_file.h"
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
#include <QTemporaryDir>
#include <QFile>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kSample = QStringLiteral("/data/sample/aufgaben_beispiel.rtf");

// Counts the items of one style at every depth: a table is counted as an item itself, then each
// cell's document is searched by recursion. containerStorages below looks at the top level only.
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

// The argument is only a label that makes one formula distinguishable from another; it is wrapped
// in an equation storage here. Every object gets the same blue 48 x 20 picture, so pictures cannot
// tell them apart.
QByteArray objectRtf(const QByteArray& native)
{
    return oletest::objectRtf(oletest::equationStorage(native), "Equation.3",
        oletest::pngPictRtf(oletest::pngPicture(QSize(48, 20), Qt::blue)));
}

// The storages of the object containers of a document, in item order.
QList<QByteArray> containerStorages(const RichDocument& document)
{
    QList<QByteArray> storages;
    // The cast yields null both for items without a control and for controls of another class, so
    // both are passed over.
    for (int i = 0; i < document.itemCount(); ++i) {
        if (const auto* container = dynamic_cast<const TOleContainer*>(document.item(i).control.get()))
            storages.append(container->storageImage());
    }
    return storages;
}

class PrepareDocument : public ::testing::Test {
protected:
    ConversionList conversions{nullptr};
    ScriptedUi ui;
    SystemClock clock;
    TForm1 form{ui, clock, nullptr, &conversions};

    // A failed ASSERT returns from this helper only, not from the calling test, so callers check
    // for themselves what they need from the loaded document.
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
    // Taken before the run as the reference for the unchanged source; the assertion after it makes
    // sure that the sample was really loaded.
    const QString source = form.Editor->document()->toPlainText();
    ASSERT_TRUE(source.contains(QStringLiteral("aufgabe=1")));
    // Removes the entries of the opening, so that the first one below belongs to the run.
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
    // The selection ends in the first item, so the view stands at the top and not behind the last
    // insertion.
    EXPECT_EQ(form.RE->selectionBounds().endItem, 0);
    // The sample's formula became a live container; its picture is gone.
    ASSERT_EQ(containerStorages(form.RE->document()).size(), 1);
    EXPECT_EQ(CompoundFile::progId(containerStorages(form.RE->document()).front()), QStringLiteral("Equation.3"));
    EXPECT_EQ(countItems(form.RE->document(), rvsPicture), 1); // the triangle of task 2
}

TEST_F(PrepareDocument, AnUndoInTheSourceAfterwardsBringsNoMarkerBack)
{
    open(testpaths::sourceDir() + kSample);
    const QString source = form.Editor->document()->toPlainText();
    form.RunBtn->click();
    // Without a converted object the undo below would prove nothing, since there would have been
    // nothing to mark.
    ASSERT_EQ(containerStorages(form.RE->document()).size(), 1);
    // If the run had left an edit of its own on the undo stack, this call would step back into it
    // and change the text.
    form.Editor->undo();
    EXPECT_EQ(form.Editor->document()->toPlainText(), source);
}

TEST_F(PrepareDocument, WithoutObjectsTheClipboardEndsHoldingTheWholeSource)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.rtf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // \'f6 is the ö of "Lösung". The closing \par adds no empty paragraph: the expected text ends
    // with "Ende".
    file.write("{\\rtf1\\ansi aufgabe=1\\par Text\\par L\\'f6sung=1\\par Ende\\par}");
    file.close();
    open(path);
    ui.log.clear();
    form.RunBtn->click();
    EXPECT_EQ(ui.log, (QStringList{QStringLiteral("busy"), QStringLiteral("focus: Edit1"), QStringLiteral("default")}));
    EXPECT_EQ(form.RE->document().plainText(), QStringLiteral("aufgabe=1\nText\nLösung=1\nEnde"));
    const QMimeData* clipboard = QApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    // Both forms are required: RTF for the formatting and, below, plain text equal to the
    // source's.
    EXPECT_TRUE(clipboard->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_EQ(clipboard->text(), form.Editor->document()->toPlainText());
}

TEST_F(PrepareDocument, RunningAgainRebuildsTheSameWorkingDocument)
{
    open(testpaths::sourceDir() + kSample);
    form.RunBtn->click();
    const QString first = form.RE->document().plainText();
    const int items = form.RE->itemCount();
    // Must replace the working document; appending to it would double both the text and the item
    // count.
    form.RunBtn->click();
    EXPECT_EQ(form.RE->document().plainText(), first);
    EXPECT_EQ(form.RE->itemCount(), items);
}

TEST_F(PrepareDocument, EveryObjectBecomesALiveContainerAlsoSideBySide)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formeln.rtf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Covers an object at the start of a paragraph, two side by side after text, and two side by
    // side at a paragraph start.
    file.write("{\\rtf1\\ansi aufgabe=1\\par " + objectRtf("eins") + " Term\\par Zwei: " + objectRtf("zwei")
               + objectRtf("drei") + "\\par " + objectRtf("vier") + objectRtf("fuenf") + " ende\\par L\\'f6sung=1\\par Schluss\\par}");
    file.close();
    open(path);
    // Confirms that all five objects were loaded, so a smaller number further down is due to the
    // run.
    ASSERT_EQ(form.Editor->embeddedObjectPositions().size(), 5);
    form.RunBtn->click();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(QLatin1Char('\n')).toStdString();

    const QList<QByteArray> storages = containerStorages(form.RE->document());
    ASSERT_EQ(storages.size(), 5);
    // Listed in document order, so two swapped containers fail the comparison just as a damaged
    // one does.
    const char* natives[] = {"eins", "zwei", "drei", "vier", "fuenf"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(oletest::streamsBesidesPresentation(storages[i]),
            oletest::streamsBesidesPresentation(oletest::equationStorage(natives[i])))
            << natives[i];
    EXPECT_EQ(countItems(form.RE->document(), rvsPicture), 0);
    EXPECT_FALSE(form.RE->document().plainText().contains(QStringLiteral("°@")));
    EXPECT_FALSE(form.Editor->document()->toPlainText().contains(QStringLiteral("°@")));
    EXPECT_EQ(form.Editor->embeddedObjectPositions().size(), 5);
}

} // namespace
