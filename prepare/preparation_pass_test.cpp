#include "prepare/preparation_pass.h"

#include "platform/ole/ole_clipboard.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/test_fixtures.h"
#include "platform/ui/scripted_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Pattern of a source document: 'O' an embedded object, '|' a paragraph break, any other
// character itself. Objects are numbered in order; object n carries the native data "n".
void fill(RichEdit& editor, const QString& pattern)
{
    QTextCursor cursor(editor.document());
    int objects = 0;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('O')) {
            EmbeddedObject object;
            object.className = QStringLiteral("Equation.3");
            object.nativeData = QByteArray::number(++objects);
            // The picture the paste makes of it (pasted() below).
            const auto picture = rvtest::picture().picture();
            object.pictureFormat = picture->format;
            object.pictureData = picture->data;
            QTextCharFormat format;
            format.setObjectType(kEmbeddedObjectFormatType);
            format.setProperty(kEmbeddedObjectProperty, QVariant::fromValue(object));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        } else if (c == QLatin1Char('|')) {
            cursor.insertBlock();
        } else {
            cursor.insertText(QString(c), QTextCharFormat());
        }
    }
}

QString patternOf(const RichEdit& editor)
{
    QString pattern;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        if (block != editor.document()->begin())
            pattern += QLatin1Char('|');
        for (const QChar c : block.text())
            pattern += c == QChar::ObjectReplacementCharacter ? QLatin1Char('O') : c;
    }
    return pattern;
}

// The items an RTF paste makes of a pattern: per paragraph, runs of text as one text item and
// each object as a picture.
RichDocument pasted(const QString& pattern)
{
    RichDocument document;
    for (const QString& paragraph : pattern.split(QLatin1Char('|'))) {
        bool start = true;
        QString run;
        auto flush = [&] {
            if (!run.isEmpty()) {
                document.append(rvtest::text(run, 0, start));
                start = false;
                run.clear();
            }
        };
        for (const QChar c : paragraph) {
            if (c == QLatin1Char('O')) {
                flush();
                document.append(rvtest::picture(start));
                start = false;
            } else {
                run += c;
            }
        }
        flush();
        if (start)
            document.append(rvtest::text(QString(), 0, true));
    }
    return document;
}

class PreparationPassTest : public ::testing::Test {
protected:
    RichEdit editor;
    RVStyle style;
    RichViewEditor re{style};
    ScriptedUi ui;
    QLineEdit edit1;
    // Object numbers (their native data) in the order they were restored, with the item the
    // selection of RE stood on.
    QStringList restored;

    PreparationPass pass()
    {
        edit1.setObjectName(QStringLiteral("Edit1"));
        return PreparationPass(editor, re, ui, &edit1, [this] {
            const QMimeData* data = QApplication::clipboard()->mimeData();
            restored.append(QString::fromLatin1(oletest::nativeDataOf(OleClipboard::embeddedObject(*data))) + QLatin1Char('@')
                            + QString::number(re.selectionBounds().endItem));
            // What the restoration does: a control in place of the picture.
            ASSERT_EQ(re.currentItemStyle(), rvsPicture);
            re.insertControl(QString(), std::make_unique<rvtest::TestControl>(), rvvaMiddle);
        });
    }
};

TEST_F(PreparationPassTest, MarkersStandInFrontOfTheCharacterBeforeEachObject)
{
    const struct {
        const char* source;
        const char* marked;
    } cases[] = {
        {"abc", "abc"},
        {"Oab", "°@Oab"},               // the first character: at the very start
        {"abOc", "a°@bOc"},             // in front of the character before it
        {"ab|Oc", "ab°@|Oc"},           // at the start of a paragraph: before the previous break
        {"aObO", "°@aO°@bO"},
        {"OOx", "°@O°@Ox"},             // side by side at the start of a paragraph
        {"xy|aOOb", "xy|°@aO°@Ob"},     // side by side in the middle
        {"aOO|z", "°@aO°@O|z"},         // side by side at the end
        {"aOOO", "°@aO°@O°@O"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        editor.clear();
        fill(editor, QString::fromUtf8(c.source));
        const int objects = int(QString::fromUtf8(c.source).count(QLatin1Char('O')));
        const QList<int> marked = pass().markEmbeddedObjects();
        EXPECT_EQ(marked.size(), objects);
        EXPECT_EQ(patternOf(editor), QString::fromUtf8(c.marked));
        // Where the objects are now, without looking.
        EXPECT_EQ(marked, editor.embeddedObjectPositions());
    }
}

TEST_F(PreparationPassTest, MarkerRemovalTakesEveryMarkerIncludingTypedOnes)
{
    fill(editor, QStringLiteral("°@Text °@ mit|°@°@O"));
    EXPECT_EQ(pass().removeMarkers(), 4);
    EXPECT_EQ(patternOf(editor), QStringLiteral("Text  mit|O"));
    EXPECT_EQ(pass().removeMarkers(), 0);
}

TEST_F(PreparationPassTest, MarkersAreFoundInParagraphsTablesAndBesidePictures)
{
    // Where the blocks' texts hold them, with paragraph ends, cell boundaries, pictures and
    // objects in between; none is found across a boundary.
    const QString marker = PreparationPass::kObjectMarker;
    QTextCursor cursor(editor.document());
    cursor.insertText(marker + QStringLiteral("ab") + marker);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("x°"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("@y") + marker);
    QTextTable* table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("c") + marker + QStringLiteral("1°"));
    table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("@"));
    table->cellAt(1, 1).firstCursorPosition().insertText(marker);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("ende°"));
    cursor.insertImage(QStringLiteral("bild"));
    cursor.insertText(QStringLiteral("@°°@"));
    fill(editor, QStringLiteral("O") + marker + QStringLiteral("O°"));

    QList<int> expected;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (qsizetype q = text.indexOf(marker); q >= 0; q = text.indexOf(marker, q + marker.size()))
            expected.append(block.position() + int(q));
    }
    ASSERT_EQ(expected.size(), 7);
    EXPECT_EQ(pass().markerPositions(), expected);

    const int characters = editor.document()->characterCount();
    EXPECT_EQ(pass().removeMarkers(), 7);
    EXPECT_EQ(editor.document()->characterCount(), characters - 7 * int(marker.size()));
    EXPECT_TRUE(pass().markerPositions().isEmpty());
    EXPECT_FALSE(editor.document()->toRawText().contains(marker));
}

TEST_F(PreparationPassTest, EachObjectIsPairedWithItsOwnPictureInOrder)
{
    const struct {
        const char* source;
        const char* restored; // object@item of its picture
        const char* result;   // RE afterwards, in rvtest::layout form
    } cases[] = {
        {"abOc|ende", "1@1", "ab/|/c¶ende"},
        {"Oab|ende", "1@1", "|/ab¶ende"},
        {"ab|Oc|ende", "1@1", "ab¶|/c¶ende"},
        // Side by side at the start, in the middle and at the end of a paragraph. The emptied
        // marker item between two objects goes, so the second picture moves up to where the
        // first one stood behind the container.
        {"OOx|ende", "1@1 2@1", "|/|/x¶ende"},
        {"xy|aOOb|ende", "1@2 2@3", "xy¶a/|/|/b¶ende"},
        {"aOO|ende", "1@1 2@2", "a/|/|¶ende"},
        {"aOOOb|ende", "1@1 2@2 3@3", "a/|/|/|/b¶ende"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        editor.clear();
        restored.clear();
        fill(editor, QString::fromUtf8(c.source));
        pass().markEmbeddedObjects();
        re.clear();
        re.insertFragment(pasted(patternOf(editor)), style);
        re.selectRange(0, 1, 0, 1);
        pass().pairObjectsWithPictures();
        EXPECT_EQ(restored.join(QLatin1Char(' ')), QString::fromUtf8(c.restored));
        EXPECT_EQ(rvtest::layout(re.document()), QString::fromUtf8(c.result));
    }
}

TEST_F(PreparationPassTest, APictureAsLastItemIsReplacedButNotOneBehindText)
{
    // The last item of RE is examined like any other; a text item ends the look-ahead.
    fill(editor, QStringLiteral("aO"));
    pass().markEmbeddedObjects();
    re.insertFragment(pasted(patternOf(editor)), style);
    re.selectRange(0, 1, 0, 1);
    EXPECT_EQ(pass().pairObjectsWithPictures(), 1);
    EXPECT_EQ(restored, QStringList{QStringLiteral("1@1")});
    EXPECT_EQ(rvtest::layout(re.document()), QStringLiteral("a/|"));

    editor.clear();
    re.clear();
    restored.clear();
    fill(editor, QStringLiteral("abO|x"));
    pass().markEmbeddedObjects();
    re.insertFragment(rvtest::document(rvtest::text(QStringLiteral("a°@b")), rvtest::text(QStringLiteral("mehr"), 1, false),
                                       rvtest::picture(), rvtest::text(QStringLiteral("x"))),
                      style);
    re.selectRange(0, 1, 0, 1);
    EXPECT_EQ(pass().pairObjectsWithPictures(), 0);
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(rvtest::layout(re.document()), QStringLiteral("ab/mehr/|¶x"));
}

TEST_F(PreparationPassTest, ALookAheadWithoutResultLeavesTheNextMarkerToTheNextSearch)
{
    // The first object's picture in RE is another one, and the text behind it holds the next
    // object's marker: the look-ahead ends there, and the next search starts where the first
    // marker stood, not behind that text.
    fill(editor, QStringLiteral("aObO"));
    pass().markEmbeddedObjects();
    ASSERT_EQ(patternOf(editor), QStringLiteral("°@aO°@bO"));
    RichItem foreign = rvtest::picture();
    auto other = std::make_shared<RichPicture>(*foreign.picture());
    other->data = QByteArray("another picture");
    foreign.setPicture(std::move(other));
    re.insertFragment(rvtest::document(rvtest::text(QStringLiteral("°@a")), std::move(foreign),
                          rvtest::text(QStringLiteral("°@b"), 0, false), rvtest::picture()),
        style);
    re.selectRange(0, 1, 0, 1);
    EXPECT_EQ(pass().pairObjectsWithPictures(), 1);
    EXPECT_EQ(restored, QStringList{QStringLiteral("2@3")});
    EXPECT_FALSE(re.document().plainText().contains(PreparationPass::kObjectMarker));
}

TEST_F(PreparationPassTest, MarkersTypedInTheSourceAreDeletedButTakeNoObjectsPlace)
{
    // "°@" typed before the object is found first and deleted; the object keeps its own marker.
    fill(editor, QStringLiteral("°@ab|cdO|ende"));
    pass().markEmbeddedObjects();
    EXPECT_EQ(patternOf(editor), QStringLiteral("°@ab|c°@dO|ende"));
    re.insertFragment(pasted(patternOf(editor)), style);
    re.selectRange(0, 1, 0, 1);
    EXPECT_EQ(pass().pairObjectsWithPictures(), 1);
    EXPECT_EQ(restored, QStringList{QStringLiteral("1@2")});
    EXPECT_EQ(rvtest::layout(re.document()), QStringLiteral("ab¶cd/|¶ende"));
    pass().removeMarkers();
    EXPECT_EQ(patternOf(editor), QStringLiteral("ab|cdO|ende"));
}

} // namespace
