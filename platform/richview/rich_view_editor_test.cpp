/*
 * Checks a rich text editor from outside: a test loads a small document, sets a selection, runs an
 * edit and compares the result with a layout string, the caret and the style sheet. In those
 * strings "¶" stands before an item that starts a paragraph, "/" before one that continues it, and
 * "|" for an item that is not text. Text offsets count from 1, before the first character, to
 * length + 1; other items have only 0 and 1. The edits work on the current selection, so
 * selectRange comes before them. The sheet is shared with its editor, so tests add styles to it
 * directly and read it again afterwards.
 */
#include "platform/richview/rich_view_editor.h"

#include "platform/richview/rich_list_marker.h"
#include "platform/richview/test_fixtures.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace rvtest;

namespace {

// Gives each test its own style sheet and an editor built on it. Tests change the sheet after the
// editor exists and expect the editor to see it, so both must work on the same object.
class EditorTest : public ::testing::Test {
protected:
    // Runs before every test, so within one process the registration has to bear being repeated.
    void SetUp() override { TestControl::registerClass(); }

    // Must stay declared before the editor: members are constructed in this order and destroyed in
    // reverse, so the sheet is there for the editor's whole life.
    RVStyle style;
    RichViewEditor editor{style};
};

TEST_F(EditorTest, SelectRangeClampsOffsetsToTheItem)
{
    // "Hallo" has five characters and so the offsets 1 to 6, "Welt" has 1 to 5, and the picture
    // between them has 0 and 1.
    editor.setDocument(document(text("Hallo"), picture(), text("Welt")));
    struct Case {
        int si, so, ei, eo;
        RVSelection expected;
    };
    // Offsets out of range are moved to the nearest end of their item. In the last row -4 becomes
    // 1 and 6 becomes 5, as "Welt" ends at offset 5. Start and end are clamped separately and
    // never swapped.
    const Case cases[] = {
        {0, 0, 0, 999, {0, 1, 0, 6}},  // start 0 is the beginning, a large end the end
        {0, 3, 2, 2, {0, 3, 2, 2}},    // inside text as given
        {1, 0, 1, 999, {1, 0, 1, 1}},  // a picture has 0 and 1
        {2, 5, 0, 2, {2, 5, 0, 2}},    // kept as made, not put into order
        {2, -4, 2, 6, {2, 1, 2, 5}},
    };
    for (const Case& c : cases) {
        editor.selectRange(c.si, c.so, c.ei, c.eo);
        const RVSelection s = editor.selectionBounds();
        EXPECT_EQ(std::tie(s.startItem, s.startOffset, s.endItem, s.endOffset),
                  std::tie(c.expected.startItem, c.expected.startOffset, c.expected.endItem, c.expected.endOffset))
            << c.si << "," << c.so << "," << c.ei << "," << c.eo;
        // The current item is the one holding the end of the selection, even when that end lies
        // first in the document: after 2,5 to 0,2 it is item 0.
        EXPECT_EQ(editor.currentItemNo(), c.expected.endItem);
    }
    // These two give the limits that the clamping above uses, so callers can ask for them instead
    // of passing 999.
    EXPECT_EQ(editor.offsetBefore(0), 1);
    EXPECT_EQ(editor.offsetAfter(0), 6);
    EXPECT_EQ(editor.offsetBefore(1), 0);
    EXPECT_EQ(editor.offsetAfter(1), 1);
    editor.selectRange(1, 0, 1, 1);
    EXPECT_EQ(editor.currentItemStyle(), rvsPicture);
}

TEST_F(EditorTest, SearchGoesForwardFromTheCaretWithoutRegardToCase)
{
    editor.setDocument(document(text("ein °@ und"), picture(), text("Zwei °@ DREI °@")));
    // The caret goes in front of the first character, because the search starts at the caret and
    // would miss what lies before it.
    editor.selectRange(0, 1, 0, 1);
    // In "ein °@ und" the sign ° is the fifth character, so the match is selected from offset 5 to
    // 7.
    ASSERT_TRUE(editor.searchText(QStringLiteral("°@")));
    RVSelection s = editor.selectionBounds();
    EXPECT_EQ(std::tie(s.startItem, s.startOffset, s.endItem, s.endOffset), std::make_tuple(0, 5, 0, 7));
    // The first match is still selected and the search goes on from its end, otherwise the same
    // place would be found again. It passes over the picture and finds offset 6 in item 2.
    ASSERT_TRUE(editor.searchText(QStringLiteral("°@")));
    s = editor.selectionBounds();
    EXPECT_EQ(std::tie(s.startItem, s.startOffset, s.endOffset), std::make_tuple(2, 6, 8));
    ASSERT_TRUE(editor.searchText(QStringLiteral("drei")));
    s = editor.selectionBounds();
    EXPECT_EQ(std::tie(s.startItem, s.startOffset, s.endOffset), std::make_tuple(2, 9, 13));
    // This takes the last match, at offset 14. The next call returns false because the search does
    // not start again at the top.
    ASSERT_TRUE(editor.searchText(QStringLiteral("°@")));
    EXPECT_FALSE(editor.searchText(QStringLiteral("°@")));
    // Matches never span two items, and text before the caret is not seen.
    editor.selectRange(2, 1, 2, 1);
    EXPECT_FALSE(editor.searchText(QStringLiteral("und")));
}

// Uses QString::indexOf without regard to case as the reference and expects searchText to agree
// with it on both outcome and position. A new row therefore needs no expected value.
TEST_F(EditorTest, SearchFindsWhatASearchWithoutRegardToCaseFinds)
{
    // Needles without case variants take a case-sensitive search; every needle must find the
    // place a search without regard to case finds.
    struct Case {
        const char* haystack;
        const char* needle;
    };
    // The strings are read with fromUtf8 below, so they must be compiled as UTF-8. Many rows hold
    // letters whose case forms are irregular, such as ß and ẞ, the three forms of sigma, or the
    // Kelvin sign and k. A wrong guess that a needle has no case variants shows up there.
    const Case cases[] = {
        { "Aufgabe °@ eins", "°@" },
        { "12 °@ 34", "°@" },
        { "nur Text", "°@" },
        { "Straße STRASSE", "ß" },
        { "GROẞ und groß", "ß" },
        { "GROẞ", "ß" },
        { "Straße", "ẞ" },
        { "Mädchen MÄDCHEN", "ä" },
        { "ÄRGER", "ä" },
        { "Öl und öl", "Ö" },
        { "x 2024 y", "2024" },
        { "a+b=c; (d)", "=c;" },
        { "#1 § 3 € 4", "§ 3 €" },
        { "K Kelvin \u212a", "k" },
        { "\u212a", "k" },
        { "ǅ ǆ Ǆ", "ǆ" },
        { "ςσΣ", "σ" },
        { "text--ende", "--" },
        { "\u00b5 und \u03bc", "\u03bc" },
        { "ﬁ fi", "fi" },
        { "Ende °", "°@" },
        { "°° °°@ °@", "°@" },
        { "°", "°@" },
        { "@°@", "°@" },
        { "aaab", "aab" },
    };
    for (const Case& c : cases) {
        const QString haystack = QString::fromUtf8(c.haystack);
        const QString needle = QString::fromUtf8(c.needle);
        editor.setDocument(document(text(haystack)));
        // Starting at offset 1 makes the whole item searchable, so that the result can be compared
        // with an indexOf from position 0.
        editor.selectRange(0, 1, 0, 1);
        const qsizetype expected = haystack.indexOf(needle, 0, Qt::CaseInsensitive);
        const bool found = editor.searchText(needle);
        EXPECT_EQ(found, expected >= 0) << c.haystack << " / " << c.needle;
        // The positions are compared only when both searches found something; a disagreement about
        // finding is already reported by the line before.
        if (found && expected >= 0) {
            const RVSelection s = editor.selectionBounds();
            // indexOf counts from 0 and the editor from 1. In "Aufgabe °@ eins" the match has
            // index 8 and length 2, so the selection runs from 9 to 11.
            EXPECT_EQ(std::tie(s.startOffset, s.endOffset), std::make_tuple(int(expected) + 1, int(expected + needle.size()) + 1))
                << c.haystack << " / " << c.needle;
        }
    }
}

// Covers what happens to items and paragraph marks when a range goes. An item emptied inside a
// paragraph is removed, and what is left on both sides of a deleted paragraph break stands in one
// paragraph, still as two items.
TEST_F(EditorTest, DeleteSelectionRemovesCharactersAndMergesParagraphs)
{
    struct Case {
        const char* name;
        int si, so, ei, eo;
        const char* expected;
        int caretItem, caretOffset;
    };
    // The row across a break keeps "Al" of item 0 and "avo" of item 1. The backwards row runs from
    // before the "h" of "Charlie" to the end of "Bravo", so the "C" and the picture go and the
    // caret lands at 1,6. In the last row "Charlie" goes whole, and the caret moves to the end of
    // the picture before it, 2,1.
    const Case cases[] = {
        {"inside one item", 0, 2, 0, 4, "Aha¶Bravo/|/Charlie¶Delta", 0, 2},
        {"across a paragraph break", 0, 3, 1, 3, "Al/avo/|/Charlie¶Delta", 0, 3},
        {"a picture whole", 2, 0, 2, 1, "Alpha¶Bravo/Charlie¶Delta", 1, 6},
        {"backwards as made", 3, 2, 1, 6, "Alpha¶Bravo/harlie¶Delta", 1, 6},
        {"a whole paragraph and more", 1, 0, 4, 3, "Alpha¶lta", 1, 1},
        {"a whole item inside a paragraph", 3, 1, 3, 99, "Alpha¶Bravo/|¶Delta", 2, 1},
    };
    for (const Case& c : cases) {
        // Loaded anew for each row, since the deletion of the row before has changed the items and
        // their numbers.
        editor.setDocument(document(text("Alpha"), text("Bravo"), picture(), text("Charlie", 0, false), text("Delta")));
        editor.selectRange(c.si, c.so, c.ei, c.eo);
        editor.deleteSelection();
        EXPECT_EQ(layout(editor.document()), QString::fromUtf8(c.expected)) << c.name;
        const RVSelection s = editor.selectionBounds();
        EXPECT_EQ(std::tie(s.endItem, s.endOffset), std::tie(c.caretItem, c.caretOffset)) << c.name;
        EXPECT_FALSE(editor.hasSelection()) << c.name;
        EXPECT_TRUE(editor.modified()) << c.name;
    }
}

TEST_F(EditorTest, DeletedMarkerKeepsTheFollowingPictureNextToTheCaret)
{
    // The caret's item after deleting a marker must be the item just before the picture.
    const std::pair<RichDocument, int> cases[] = {
        {document(text("°@"), picture()), 0},
        {document(text("Text"), text("°@", 1, false), picture()), 0},
        {document(text("ab°@c"), picture()), 0},
        {document(text("prev°@"), picture(true)), 0},
    };
    for (const auto& [doc, expectedItem] : cases) {
        // A copy is loaded so that the row's own document stays whole for the failure message
        // below.
        editor.setDocument(doc.clone());
        editor.selectRange(0, 1, 0, 1);
        ASSERT_TRUE(editor.searchText(QStringLiteral("°@")));
        editor.deleteSelection();
        // With the selection deleted, its end is the caret, and the item after the caret's item
        // has to be the picture.
        const int m = editor.selectionBounds().endItem;
        EXPECT_EQ(m, expectedItem) << layout(doc).toStdString();
        EXPECT_EQ(editor.itemStyle(m + 1), rvsPicture);
    }
}

// The current text style depends on earlier caret positions as well as the present one, so the
// order of the steps matters: each check builds on the selections made before it.
TEST_F(EditorTest, CurrentTextStyleKeepsTheLastStyleBesideDoNotAutoSwitch)
{
    TextStyle protectedStyle;
    protectedStyle.fontName = QStringLiteral("Symbol");
    // With this protection the style is not taken over when the caret merely stands in such text;
    // new text keeps the style in use before.
    protectedStyle.protection = rvprDoNotAutoSwitch;
    style.textStyles.append(protectedStyle); // 1
    TextStyle bold;
    bold.bold = true;
    style.textStyles.append(bold); // 2
    editor.setDocument(document(text("fett", 2), text("abc", 1, false), picture()));
    editor.selectRange(0, 3, 0, 3);
    EXPECT_EQ(editor.currentTextStyle(), 2);
    editor.selectRange(1, 2, 1, 2); // caret in protected text: typing stays bold
    EXPECT_EQ(editor.currentTextStyle(), 2);
    editor.selectRange(1, 1, 1, 4); // the item selected: its own style
    EXPECT_EQ(editor.currentTextStyle(), 1);
    // Gives 2 and not 1: the protected style reported while its item was selected was not kept as
    // the last style taken.
    editor.selectRange(2, 0, 2, 1); // a picture: the last style taken
    EXPECT_EQ(editor.currentTextStyle(), 2);
    editor.selectRange(1, 2, 1, 2);
    // Typing at offset 2 of "abc" cannot extend that item, because the new text has style 2 and
    // the item style 1. The item is cut into "a" and "bc" with "x" as an item between them.
    editor.insertText(QStringLiteral("x"));
    EXPECT_EQ(layout(editor.document()), QStringLiteral("fett/a/x/bc/|"));
    EXPECT_EQ(editor.itemStyle(2), 2);
}

TEST_F(EditorTest, ApplyTextStyleChangesOnlySelectedText)
{
    style.textStyles.append(TextStyle{});
    style.textStyles[1].italic = true;
    editor.setDocument(document(text("Alpha"), picture(), text("Bravo", 0, false)));
    // The range covers all three items, with 999 standing for the end of the last. The picture
    // lies inside it and has to keep its own style number, which marks it as a picture.
    editor.selectRange(0, 1, 2, 999);
    editor.applyTextStyle(1);
    EXPECT_EQ(editor.itemStyle(0), 1);
    EXPECT_EQ(editor.itemStyle(1), rvsPicture);
    EXPECT_EQ(editor.itemStyle(2), 1);
    EXPECT_EQ(editor.itemCount(), 3);

    // Part of an item: it is cut so that only the selected characters change.
    editor.setDocument(document(text("Alpha")));
    // Offsets 2 to 4 cover "lp".
    editor.selectRange(0, 2, 0, 4);
    editor.applyTextStyle(1);
    EXPECT_EQ(layout(editor.document()), QStringLiteral("A/lp/ha"));
    EXPECT_EQ(editor.itemStyle(0), 0);
    EXPECT_EQ(editor.itemStyle(1), 1);
    EXPECT_EQ(editor.itemStyle(2), 0);
    // The selection follows the cut: it now covers "lp" as item 1 from 1 to 3, so another style
    // can be applied to the same characters.
    const RVSelection s = editor.selectionBounds();
    EXPECT_EQ(std::tie(s.startItem, s.startOffset, s.endItem, s.endOffset), std::make_tuple(1, 1, 1, 3));
}

// Removing styles shifts the numbers of those after them, so each style number stored in an item
// must be changed in the same step, those inside table cells too.
TEST_F(EditorTest, DeleteUnusedStylesRenumbersItems)
{
    // The sizes 11 to 14 identify styles 1 to 4, so the test can tell afterwards which of them
    // survived under a new number.
    for (int i = 1; i <= 4; ++i) {
        TextStyle t;
        t.size = 10 + i;
        style.textStyles.append(t);
    }
    ParaStyle centered;
    centered.alignment = RVAlignment::Center;
    style.paraStyles.append(centered); // 1
    ParaStyle right;
    right.alignment = RVAlignment::Right;
    style.paraStyles.append(right); // 2
    style.listStyles.append(ListStyle{});
    RichItem cellText = text("in der Zelle", 4);
    // The last argument is the style of the cell's text, so the cell uses style 4 as well.
    RichItem tableItem = table(1, 1, 4);
    RichItem last = text("zwei", 2);
    last.paraNo = 2;
    editor.setDocument(document(text("vier", 4), std::move(tableItem), std::move(last)));
    // Text styles 1 and 3 are used nowhere and go: 2 becomes 1 and 4 becomes 2. Paragraph style 1
    // goes too, and 2 becomes 1.
    editor.deleteUnusedStyles(true, true, true);
    ASSERT_EQ(style.textStyles.size(), 3); // 0 stays, 2 and 4 are used
    EXPECT_EQ(style.textStyles[1].size, 12);
    EXPECT_EQ(style.textStyles[2].size, 14);
    EXPECT_EQ(editor.itemStyle(0), 2);
    EXPECT_EQ(editor.itemStyle(2), 1);
    // The cell has a document of its own, so the renumbering has to go down into tables and not
    // just over the top-level items.
    EXPECT_EQ(editor.document().item(1).table->rows[0][0].document->item(0).styleNo, 2);
    ASSERT_EQ(style.paraStyles.size(), 2);
    EXPECT_EQ(style.paraStyles[1].alignment, RVAlignment::Right);
    EXPECT_EQ(editor.document().item(2).paraNo, 1);
    // Number 0 is not kept here as it is for text styles: the only list style is unused and goes.
    EXPECT_TRUE(style.listStyles.isEmpty());
    // The renumbering leaves no step to undo.
    EXPECT_FALSE(editor.canUndo());
}

// Replaces a picture by a control and sets its properties as one group, which must come back with
// one undo and return with one redo.
TEST_F(EditorTest, NamedUndoGroupIsUndoneAsOneStep)
{
    editor.setDocument(document(text("vor"), picture(), text("nach", 0, false)));
    // The picture is selected so that insertControl replaces it instead of adding an item beside
    // it.
    editor.selectRange(1, 0, 1, 1);
    editor.beginUndoGroup(QStringLiteral("rvInsertOLE"));
    editor.setUndoGroupMode(true);
    auto container = std::make_unique<TestControl>();
    // Taken before ownership moves to the editor, to check later that the same object is in the
    // document.
    TestControl* raw = container.get();
    ASSERT_TRUE(editor.insertControl(QString(), std::move(container), rvvaMiddle));
    ASSERT_EQ(editor.currentItemStyle(), rvsComponent);
    // The property calls below work on the current item, so they rely on insertControl leaving the
    // new control's item current.
    const int current = editor.currentItemNo();
    editor.beginItemModify(current);
    editor.setCurrentItemIntProperty(QStringLiteral("visible"), 1, false);
    editor.setCurrentItemIntProperty(QStringLiteral("resizable"), 1, false);
    editor.setCurrentItemIntProperty(QStringLiteral("vshift"), 5, false);
    editor.setCurrentItemIntProperty(QStringLiteral("vshiftabs"), 1, false);
    editor.endItemModify(current);
    editor.change();
    editor.setUndoGroupMode(false);

    EXPECT_EQ(layout(editor.document()), QStringLiteral("vor/|/nach"));
    const RichItem& item = editor.document().item(1);
    EXPECT_EQ(item.control.get(), raw);
    EXPECT_EQ(item.vAlign, rvvaMiddle);
    EXPECT_EQ(item.intProperty(QStringLiteral("vshift")), 5);
    // One entry for each of the four names set above; the insertion itself adds no property.
    EXPECT_EQ(item.intProperties().size(), 4u);
    EXPECT_TRUE(editor.modified());
    EXPECT_EQ(editor.undoName(), QStringLiteral("rvInsertOLE"));

    // One step takes back the insertion and all four properties. The reference "item" is not used
    // from here on, because undo puts another item in its place.
    editor.undo();
    EXPECT_FALSE(editor.canUndo());
    EXPECT_EQ(editor.itemStyle(1), rvsPicture);
    EXPECT_TRUE(editor.document().item(1).intProperties().empty());
    editor.redo();
    EXPECT_EQ(editor.itemStyle(1), rvsComponent);
    // The same object returns, so it has to stay alive while its item is out of the document.
    EXPECT_EQ(editor.document().item(1).control.get(), raw);
    EXPECT_EQ(editor.document().item(1).intProperty(QStringLiteral("resizable")), 1);
}

// Edits that change an item where it stands must give back all of it, including the jump target
// and the properties, without making a new control object.
TEST_F(EditorTest, UndoGivesItemsChangedInPlaceBackWhole)
{
    RichItem link = text("Verweis");
    link.setJumpTarget(QStringLiteral("http://example.org"));
    link.setIntProperty(QStringLiteral("vshift"), 3);
    editor.setDocument(document(std::move(link), control("Formel")));
    // Kept as the control's identity, to be compared after the edits, the undo steps and the redo
    // steps.
    const auto* box = editor.document().item(1).control.get();
    using Properties = std::vector<std::pair<QString, int>>;
    const Properties linkBefore{{QStringLiteral("vshift"), 3}};
    const Properties boxBefore{{QStringLiteral("visible"), 1}, {QStringLiteral("vshift"), 5}};

    // "Verweis" has seven characters, so offset 8 is its end and the typed "e" makes the item
    // longer without a second item.
    editor.selectRange(0, 8, 0, 8);
    editor.insertText(QStringLiteral("e"));
    // Sets a property the link did not have. A value of 0 is stored as an entry of its own, after
    // those already present, and undo has to remove the entry again.
    editor.setCurrentItemIntProperty(QStringLiteral("visible"), 0, false);
    editor.selectRange(1, 0, 1, 0);
    editor.setCurrentItemIntProperty(QStringLiteral("vshift"), 9, false);
    // Fetches the items anew at each call, so it can be used both after the edits and after the
    // redo steps.
    auto expectChanged = [&] {
        const RichItem& changedLink = editor.document().item(0);
        EXPECT_EQ(changedLink.text, QStringLiteral("Verweise"));
        EXPECT_EQ(changedLink.jumpTarget(), QStringLiteral("http://example.org"));
        EXPECT_EQ(changedLink.intProperties(), (Properties{{QStringLiteral("vshift"), 3}, {QStringLiteral("visible"), 0}}));
        EXPECT_EQ(editor.document().item(1).intProperty(QStringLiteral("vshift")), 9);
        EXPECT_EQ(editor.document().item(1).control.get(), box);
    };
    expectChanged();

    // Three steps for three edits: the typed letter, the link's property and the control's
    // property.
    editor.undo();
    editor.undo();
    editor.undo();
    EXPECT_FALSE(editor.canUndo());
    const RichItem& restoredLink = editor.document().item(0);
    EXPECT_EQ(restoredLink.text, QStringLiteral("Verweis"));
    EXPECT_EQ(restoredLink.jumpTarget(), QStringLiteral("http://example.org"));
    EXPECT_EQ(restoredLink.intProperties(), linkBefore);
    const RichItem& restoredBox = editor.document().item(1);
    EXPECT_EQ(restoredBox.intProperties(), boxBefore);
    EXPECT_EQ(restoredBox.control.get(), box); // the control stays itself, never copied
    EXPECT_EQ(static_cast<const TestControl*>(box)->caption, QStringLiteral("Formel"));

    editor.redo();
    editor.redo();
    editor.redo();
    expectChanged();
}

// Both deletions use the same offsets, 2 to 3, yet remove "b" first and then "c", since the text
// has moved up. Though they touch, they stay two steps, unlike letters typed one after another.
TEST_F(EditorTest, OperationsOutsideAGroupAreSeparateSteps)
{
    editor.setDocument(document(text("abcdef")));
    editor.selectRange(0, 2, 0, 3);
    editor.deleteSelection();
    editor.selectRange(0, 2, 0, 3);
    editor.deleteSelection();
    EXPECT_EQ(editor.itemText(0), QStringLiteral("adef"));
    editor.undo();
    EXPECT_EQ(editor.itemText(0), QStringLiteral("acdef"));
    editor.undo();
    EXPECT_EQ(editor.itemText(0), QStringLiteral("abcdef"));
    EXPECT_FALSE(editor.canUndo());
}

// Letters typed in a row join one undo step. A caret move, a deletion or an undo with redo ends
// the run, and the next letter starts a new step.
TEST_F(EditorTest, TypingInOneGoIsUndoneAsOneStep)
{
    const struct {
        const char* what;
        std::function<void()> between; // after typing "ab", before typing "cd"
        // The text expected after each undo in turn; the length of the list is also the number of
        // steps the history must hold. In the deletion row "cd" goes first, giving "aXy", then the
        // "b" returns, then "ab" goes as one.
        QStringList afterEachUndo;
    } cases[] = {
        {"typing on", [] {}, {QStringLiteral("Xy")}},
        {"the caret moved", [&] { editor.selectRange(0, 1, 0, 1); },
         {QStringLiteral("abXy"), QStringLiteral("Xy")}},
        {"a deletion", [&] { editor.selectRange(0, 2, 0, 3); editor.deleteSelection(); },
         {QStringLiteral("aXy"), QStringLiteral("abXy"), QStringLiteral("Xy")}},
        {"an undo and a redo", [&] { editor.undo(); editor.redo(); },
         {QStringLiteral("abXy"), QStringLiteral("Xy")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        editor.setDocument(document(text("Xy")));
        editor.selectRange(0, 1, 0, 1);
        // Each letter is a call of its own, as single key presses would be; one call with "ab"
        // would not show whether steps are joined.
        for (const char* key : {"a", "b"})
            editor.insertText(QString::fromLatin1(key));
        c.between();
        // Where the caret stands differs from row to row, so it is read here and must then have
        // moved on by the two letters typed.
        const RVSelection at = editor.selectionBounds();
        for (const char* key : {"c", "d"})
            editor.insertText(QString::fromLatin1(key));
        ASSERT_EQ(at.endOffset + 2, editor.selectionBounds().endOffset);
        for (const QString& expected : c.afterEachUndo) {
            editor.undo();
            EXPECT_EQ(editor.itemText(0), expected);
        }
        EXPECT_FALSE(editor.canUndo());
    }
}

TEST_F(EditorTest, FirstItemAlwaysStartsAParagraph)
{
    // A document whose first item claims to continue a paragraph (as damaged input may) is
    // mended, so inserting in front of it has a paragraph to join.
    editor.setDocument(document(text("a", 0, false), text("b", 0, false)));
    EXPECT_TRUE(editor.document().item(0).paragraphStart);
    // Offset 0 is moved to 1, in front of the "a".
    editor.selectRange(0, 0, 0, 0);
    // The inserted "x" becomes the paragraph's first item and "a" now continues it, so no second
    // paragraph appears.
    editor.insertFragment(document(text("x", 0, false)), style);
    EXPECT_EQ(layout(editor.document()), QStringLiteral("x/a/b"));
    // Emptied, an item at a paragraph's start stays, so the caret keeps its place in front of
    // what follows (the preparation looks for a picture right after the caret's item).
    editor.selectRange(0, 1, 0, 2);
    editor.deleteSelection();
    EXPECT_EQ(layout(editor.document()), QStringLiteral("/a/b"));
    EXPECT_EQ(editor.selectionBounds().endItem, 0);
}

// An editor with a host widget, as the view is, and a control that has a widget.
class HostedEditor : public RichViewEditor {
public:
    // Keeps only a reference to the host, which must therefore outlive this editor.
    HostedEditor(RVStyle& style, QWidget& host) : RichViewEditor(style), m_host(host) {}
    QWidget* hostWidget() const override { return &m_host; }

private:
    QWidget& m_host;
};

// Hands out a widget that is part of the control itself, so the widget lives exactly as long as
// the control.
class WidgetControl : public TestControl {
public:
    QWidget* widget() override { return &box; }
    // Once inserted, this widget has the host as its parent, and a QWidget deletes its children
    // when it is destroyed. As a member it must not be deleted that way, so the control has to go
    // before the host; the widget's destructor then takes it off the host's list.
    QWidget box;
};

TEST_F(EditorTest, ControlWidgetsFollowTheirItems)
{
    QWidget host; // outlives the editor, as a view outlives its items
    // A child widget counts as visible only when its ancestors are shown, so without this the
    // isVisible checks below could not succeed.
    host.show();
    HostedEditor hosted(style, host);
    hosted.setDocument(document(text("a"), picture()));
    hosted.selectRange(1, 0, 1, 1);
    auto owned = std::make_unique<WidgetControl>();
    // Read before the pointer is moved away. Moving a unique_ptr does not move the object, so the
    // address stays good.
    QWidget* box = &owned->box;
    ASSERT_TRUE(hosted.insertControl(QString(), std::move(owned), rvvaMiddle));
    EXPECT_EQ(box->parentWidget(), &host);
    EXPECT_FALSE(box->isVisible()); // hidden until its item says "visible"
    hosted.setCurrentItemIntProperty(QStringLiteral("visible"), 1, false);
    EXPECT_TRUE(box->isVisible());
    hosted.selectRange(1, 0, 1, 1);
    hosted.deleteSelection(); // the item goes into the undo history, its widget out of sight
    EXPECT_FALSE(box->isVisible());
    // The restored item still has "visible" set to 1, so its widget is shown again without a
    // further call.
    hosted.undo();
    ASSERT_EQ(hosted.itemStyle(1), rvsComponent);
    EXPECT_TRUE(box->isVisible());
}

// Starts on an editor that was never given a document, so the first insertText has to create the
// first item itself.
TEST_F(EditorTest, TypingAndParagraphBreaksAtTheCaret)
{
    editor.insertText(QStringLiteral("Hallo"));
    editor.insertParagraphBreak();
    // A line feed inside inserted text makes a paragraph, just as insertParagraphBreak does.
    editor.insertText(QStringLiteral("Welt\nneu"));
    EXPECT_EQ(layout(editor.document()), QStringLiteral("Hallo¶Welt¶neu"));
    editor.selectRange(0, 3, 0, 3);
    editor.insertParagraphBreak(); // splits the item
    EXPECT_EQ(layout(editor.document()), QStringLiteral("Ha¶llo¶Welt¶neu"));
    // After the split the caret stands in front of "llo", the start of the new paragraph, where
    // typing would go on.
    const RVSelection s = editor.selectionBounds();
    EXPECT_EQ(std::tie(s.endItem, s.endOffset), std::make_tuple(1, 1));
    // Selects "llo", the paragraph break and "We". What remains is "lt", and the "X" joins it in
    // one item instead of standing beside it.
    editor.selectRange(1, 1, 2, 3);
    editor.insertText(QStringLiteral("X")); // replaces the selection
    EXPECT_EQ(layout(editor.document()), QStringLiteral("Ha¶Xlt¶neu"));
}

TEST_F(EditorTest, PasteIsUndoneAndRedoneAsOneStep)
{
    editor.setDocument(document(text("ab")));
    editor.selectRange(0, 2, 0, 2);
    // Inserted between "a" and "b", the fragment's first item joins the paragraph of "a", and "b"
    // follows the picture in the fragment's last paragraph.
    editor.insertFragment(document(text("1"), text("2"), picture()), style);
    EXPECT_EQ(layout(editor.document()), QStringLiteral("a/1¶2/|/b"));
    editor.undo();
    // The layout shows one item, so undo also joins the two halves that the insertion had cut
    // apart.
    EXPECT_EQ(layout(editor.document()), QStringLiteral("ab"));
    EXPECT_TRUE(editor.canRedo());
    editor.redo();
    EXPECT_EQ(layout(editor.document()), QStringLiteral("a/1¶2/|/b"));
    editor.undo();
    editor.insertText(QStringLiteral("c")); // a new change forgets what could be redone
    EXPECT_FALSE(editor.canRedo());
}

TEST_F(EditorTest, InsertControlIsRefusedWhenReadOnly)
{
    editor.setDocument(document(text("a"), picture()));
    editor.selectRange(1, 0, 1, 1);
    editor.setReadOnly(true);
    // The refusal is told by the return value, and the selected picture must not have been removed
    // on the way.
    EXPECT_FALSE(editor.insertControl(QString(), std::make_unique<TestControl>(), rvvaMiddle));
    EXPECT_EQ(editor.currentItemStyle(), rvsPicture);
    EXPECT_FALSE(editor.modified());
}

TEST_F(EditorTest, ClearForgetsItemsUndoAndModified)
{
    editor.setDocument(document(text("abc")));
    editor.selectRange(0, 1, 0, 2);
    editor.deleteSelection();
    ASSERT_TRUE(editor.modified());
    editor.clear();
    EXPECT_EQ(editor.itemCount(), 0);
    EXPECT_FALSE(editor.modified());
    EXPECT_FALSE(editor.canUndo());
    // -1 stands for no current item; code that uses the number as an index has to check for it.
    EXPECT_EQ(editor.currentItemNo(), -1);
    editor.selectRange(0, 1, 0, 1); // harmless on an empty document
    EXPECT_FALSE(editor.searchText(QStringLiteral("x")));
}

// Adds a second editor with its own sheet, so that pasting has to carry styles from one sheet to
// another. The system clipboard in between is shared state and needs an application object; each
// test that pastes from it copies first.
class ClipboardTest : public EditorTest {
protected:
    RVStyle targetStyle;
    RichViewEditor target{targetStyle};
};

// Checks that styles are matched by look: one that the target already has is reused under the
// target's number, others are appended, and the pasted items get the new numbers.
TEST_F(ClipboardTest, CopiedRangeArrivesWholeWithMergedStyles)
{
    TextStyle heading;
    heading.bold = true;
    heading.color = Qt::blue;
    heading.name = QStringLiteral("Heading");
    style.textStyles.append(heading); // 1
    TextStyle keywords;
    keywords.italic = true;
    style.textStyles.append(keywords); // 2
    ParaStyle centered;
    centered.alignment = RVAlignment::Center;
    style.paraStyles.append(centered);
    // The target has the heading's look under another name and number.
    TextStyle other;
    other.underline = RVUnderline::Single;
    targetStyle.textStyles.append(other); // 1
    TextStyle sameAsHeading = heading;
    sameAsHeading.name = QStringLiteral("Überschrift");
    sameAsHeading.fontName = QStringLiteral("ARIAL");
    targetStyle.textStyles.append(sameAsHeading); // 2

    RichItem title = text("Titel", 1);
    title.paraNo = 1;
    RichItem longText = text(QString(1200, QLatin1Char('x')), 2);
    editor.setDocument(document(text("davor"), std::move(title), std::move(longText), picture(),
                                control(QStringLiteral("Formel")), table(2, 2, 2), text("danach")));
    // Takes items 1 to 5, from the title to the table, leaving out "davor" and "danach". They
    // arrive as items 0 to 4 of the empty target.
    editor.selectRange(1, 0, 5, 999);
    editor.copy();
    target.paste();

    const RichDocument& doc = target.document();
    EXPECT_EQ(layout(doc), QStringLiteral("Titel¶") + QString(1200, QLatin1Char('x')) + QStringLiteral("/|/|¶|"));
    EXPECT_EQ(doc.item(0).styleNo, 2);  // reused: equal but for name and font name case
    EXPECT_EQ(doc.item(1).styleNo, 3);  // appended
    // The target had three text styles, 0 to 2. The heading matched number 2 and only the italic
    // one was added, as number 3.
    EXPECT_EQ(targetStyle.textStyles.size(), 4);
    EXPECT_TRUE(targetStyle.textStyles[3].italic);
    EXPECT_EQ(doc.item(0).paraNo, 1);
    EXPECT_EQ(targetStyle.paraStyles[1].alignment, RVAlignment::Center);
    ASSERT_TRUE(doc.item(2).picture());
    EXPECT_EQ(doc.item(2).picture()->data, QByteArray("\x89PNG fake bytes", 15));
    EXPECT_EQ(doc.item(2).picture()->size, QSize(40, 30));
    ASSERT_TRUE(doc.item(3).control);
    const auto* pasted = dynamic_cast<const TestControl*>(doc.item(3).control.get());
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, editor.document().item(4).control.get()); // a copy, not the original
    EXPECT_EQ(pasted->caption, QStringLiteral("Formel"));
    EXPECT_EQ(pasted->count, 42);
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(pasted->data, QByteArray("BDOC\x01\0\0\0", 8));
    EXPECT_EQ(doc.item(3).vAlign, rvvaMiddle);
    EXPECT_EQ(doc.item(3).intProperty(QStringLiteral("vshift")), 5);
    ASSERT_TRUE(doc.item(4).table);
    EXPECT_EQ(doc.item(4).table->rows.size(), 2u);
    EXPECT_EQ(doc.item(4).table->rows[1][1].document->item(0).text, QStringLiteral("r1c1"));
    // Cell text is mapped like top-level text: style 2 of the source is 3 here.
    EXPECT_EQ(doc.item(4).table->rows[1][1].document->item(0).styleNo, 3);
    EXPECT_TRUE(target.modified());

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // One copy offers several formats together, so other programs can take RTF or plain text while
    // an editor like this one takes its own format.
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(kRichViewMime)));
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(kRtfMime)));
    EXPECT_TRUE(mime->text().startsWith(QStringLiteral("Titel\nxxx")));
    EXPECT_TRUE(mime->data(QString::fromLatin1(kRtfMime)).startsWith("{\\rtf1"));
}

// Two list styles with the same look are still two lists with separate numbering. Within one paste
// they must not be mapped to a single style, although a look-alike already in the target may be
// used.
TEST_F(ClipboardTest, TwoListsAlikeStayTwoListsAndOneListReusesItsLikeness)
{
    ListLevel level;
    level.kind = RVListKind::Decimal;
    level.formatString = QStringLiteral("%0:s.");
    ListStyle numbered;
    numbered.levels = {level};
    // Both entries are equal in content, so just their numbers 0 and 1 tell the lists apart.
    style.listStyles = {numbered, numbered};
    const auto marker = [](int list) {
        RichItem item;
        item.styleNo = rvsListMarker;
        item.listNo = list;
        return item;
    };
    editor.setDocument(document(marker(0), text("eins", 0, false), marker(0), text("zwei", 0, false), text("Dann"), marker(1),
                                text("neu", 0, false)));
    editor.selectRange(0, 0, 6, 999);
    editor.copy();
    target.paste();
    const RichDocument& doc = target.document();
    ASSERT_EQ(targetStyle.listStyles.size(), 2);
    // Items 0 and 2 are markers of one list and stay together; item 5 belongs to the other list.
    EXPECT_EQ(doc.item(0).listNo, doc.item(2).listNo);
    EXPECT_NE(doc.item(0).listNo, doc.item(5).listNo);
    // The second list starts at 1. Mapped to the same style, this would be the third marker of one
    // list.
    EXPECT_EQ(listMarkerText(doc, targetStyle, 5), QStringLiteral("1."));

    // One list into a sheet that has its like: the like is taken, as for any other style; and
    // the two lists again take the two styles they took before.
    editor.selectRange(5, 0, 6, 999);
    editor.copy();
    target.paste();
    // Still two: the single list took one of the styles already there instead of adding a third.
    EXPECT_EQ(targetStyle.listStyles.size(), 2);
    editor.selectRange(0, 0, 6, 999);
    editor.copy();
    target.paste();
    EXPECT_EQ(targetStyle.listStyles.size(), 2);
}

// Pastes one copy in two ways, from the clipboard of this process and from the own format's bytes
// alone, and expects equal documents.
TEST_F(ClipboardTest, CopyPastedInThisProcessEqualsItsOwnFormatReadBack)
{
    TextStyle heading;
    heading.bold = true;
    heading.color = Qt::blue;
    style.textStyles.append(heading);
    ParaStyle centered;
    centered.alignment = RVAlignment::Center;
    style.paraStyles.append(centered);
    RichItem title = text("Titel", 1);
    title.paraNo = 1;
    editor.setDocument(document(text("davor"), std::move(title), picture(), control(QStringLiteral("Formel")),
                                table(2, 2, 1), text("danach")));
    // Starts and ends inside text items: "tel" is left of "Titel" and "dan" of "danach", so cut
    // items are compared as well as whole ones.
    editor.selectRange(1, 3, 5, 4);
    editor.copy();
    // The object belongs to the clipboard, so its bytes have to be read before something else is
    // copied.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    target.paste();

    // The same copy as another program would hand it over: only the own format's bytes.
    QMimeData bytesOnly;
    bytesOnly.setData(QString::fromLatin1(kRichViewMime), copied->data(QString::fromLatin1(kRichViewMime)));
    RVStyle otherStyle;
    RichViewEditor other(otherStyle);
    other.pasteMimeData(bytesOnly);

    QBuffer pasted;
    pasted.open(QIODevice::WriteOnly);
    ASSERT_TRUE(target.saveRVF(pasted, false));
    QBuffer readBack;
    readBack.open(QIODevice::WriteOnly);
    ASSERT_TRUE(other.saveRVF(readBack, false));
    // Comparing the saved bytes covers all that the format stores, without naming each field. It
    // works because both editors start with default sheets and so number the added styles alike.
    EXPECT_EQ(pasted.data(), readBack.data());
    EXPECT_EQ(layout(target.document()), QStringLiteral("tel/|/|¶|¶dan"));
}

TEST_F(ClipboardTest, PartOfATextItemIsCopied)
{
    editor.setDocument(document(text("Hallo Welt"), text("zweite")));
    // The "W" is the seventh character, so "Welt" is taken from the first item and, up to offset
    // 3, "zw" from the second.
    editor.selectRange(0, 7, 1, 3);
    editor.copy();
    target.paste();
    EXPECT_EQ(layout(target.document()), QStringLiteral("Welt¶zw"));
}

TEST_F(ClipboardTest, PasteIntoTextSplitsItAndMergesParagraphs)
{
    editor.setDocument(document(text("A1"), text("A2")));
    editor.selectRange(0, 1, 1, 3);
    editor.copy();
    target.setDocument(document(text("xxyy")));
    target.selectRange(0, 3, 0, 3);
    target.paste();
    EXPECT_EQ(layout(target.document()), QStringLiteral("xx/A1¶A2/yy"));
    // The caret ends behind the pasted "A2", item 2 at offset 3, and not in the cut-off "yy", so
    // typing goes on after what was pasted.
    const RVSelection s = target.selectionBounds();
    EXPECT_EQ(std::tie(s.endItem, s.endOffset), std::make_tuple(2, 3));
}

// Offers one kind of foreign data after another. Between the parts the target is cleared, since a
// paste would otherwise be added to what is there.
TEST_F(ClipboardTest, PasteFallsBackToRtfTextAndBitmap)
{
    QMimeData rtf;
    rtf.setData(QString::fromLatin1(kRtfMime), QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Eins\\par Zwei \\'e4}"));
    // Offered beside the RTF and different from it, so the result shows that RTF is preferred to
    // plain text.
    rtf.setText(QStringLiteral("falsch"));
    target.pasteMimeData(rtf);
    EXPECT_EQ(layout(target.document()), QStringLiteral("Eins¶Zwei ä"));

    target.clear();
    QMimeData plain;
    // The tab becomes an item of its own with the style number rvsTab, and "\r\n" counts as one
    // paragraph break, not two.
    plain.setText(QStringLiteral("a\tb\r\nc"));
    target.pasteMimeData(plain);
    EXPECT_EQ(layout(target.document()), QStringLiteral("a/|/b¶c"));
    EXPECT_EQ(target.itemStyle(1), rvsTab);

    target.clear();
    QMimeData bitmap;
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    bitmap.setImageData(image);
    target.pasteMimeData(bitmap);
    ASSERT_EQ(target.itemCount(), 1);
    EXPECT_EQ(target.itemStyle(0), rvsPicture);
    // An image offered without encoded data is stored as PNG; decoding it again must give the 5 by
    // 4 pixels put in.
    EXPECT_EQ(target.document().item(0).picture()->format, QByteArray("png"));
    EXPECT_EQ(QImage::fromData(target.document().item(0).picture()->data).size(), QSize(5, 4));
}

TEST_F(ClipboardTest, DamagedOwnFormatOnTheClipboardLeavesTheDocument)
{
    target.setDocument(document(text("bleibt")));
    QMimeData bad;
    bad.setData(QString::fromLatin1(kRichViewMime), QByteArray("PRVF\x01\0\0\0\0\0\0\0\x05\xff\xff", 15));
    // The failure comes out as an exception, so callers have to catch it. It must be raised before
    // the document is touched: both the text and the modified flag are as before.
    EXPECT_THROW(target.pasteMimeData(bad), PlatformError);
    EXPECT_EQ(layout(target.document()), QStringLiteral("bleibt"));
    EXPECT_FALSE(target.modified());
}

// A whole document saved and loaded into a second editor must agree in layout, text, styles and
// document properties, including a style's name and its "standard" flag.
TEST_F(EditorTest, SaveAndLoadRoundTripWholeDocument)
{
    TextStyle red;
    red.color = Qt::red;
    red.name = QStringLiteral("Rot");
    red.standard = false;
    style.textStyles.append(red);
    RichDocument doc = document(text("Aufgabe", 1), picture(), control(QStringLiteral("Obj")), table(1, 2, 1));
    doc.setDocProperties({QStringLiteral("author=Lehrer")});
    editor.setDocument(std::move(doc));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(editor.saveRVF(buffer, false));
    buffer.close();

    RVStyle otherStyle;
    RichViewEditor other(otherStyle);
    // Opening the buffer again for reading puts the position back to the start; after writing it
    // stood at the end, where there is nothing to read.
    buffer.open(QIODevice::ReadOnly);
    other.loadRVF(buffer);
    EXPECT_EQ(layout(other.document()), layout(editor.document()));
    ASSERT_EQ(otherStyle.textStyles.size(), 2);
    EXPECT_EQ(otherStyle.textStyles[1].name, QStringLiteral("Rot"));
    EXPECT_FALSE(otherStyle.textStyles[1].standard);
    EXPECT_TRUE(otherStyle.textStyles[1].isEqual(red));
    EXPECT_EQ(other.document().docProperties(), QStringList{QStringLiteral("author=Lehrer")});
    EXPECT_EQ(other.document().plainText(), editor.document().plainText());
    // Loading is not an edit, so the new document counts as unmodified.
    EXPECT_FALSE(other.modified());
}

} // namespace

// An editor that records the ranges it reports to its view.
class ReportingEditor : public RichViewEditor {
public:
    using RichViewEditor::RichViewEditor;
    // Pairs of first and last item number, both included: 50,50 means item 50 alone.
    std::vector<std::pair<int, int>> reports;

protected:
    void onItemsChanged(int firstItem, int lastItem) override { reports.emplace_back(firstItem, lastItem); }
};

TEST_F(EditorTest, EditsReportOnlyTheItemsTheyChanged)
{
    // A view relays out what is reported; typing in a long document must not report it all.
    ReportingEditor reporting(style);
    std::vector<RichItem> items;
    // Even numbers start a paragraph and odd ones continue it, so the items form 50 paragraphs of
    // two.
    for (int i = 0; i < 100; ++i)
        items.push_back(text(QStringLiteral("item%1").arg(i), 0, i % 2 == 0));
    RichDocument doc;
    doc.insert(0, std::move(items));
    reporting.setDocument(std::move(doc));
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::pair<int, int> expected;
    };
    // The rows run in order on one document, and each relies on those before it. The deletion from
    // 70 to 73 leaves two cut items, 70 and 71, and its undo brings back four, 70 to 73. The three
    // undos at the end take back the deletion, the paragraph break and the typing.
    const Case cases[] = {
        {"typing inside an item", [&] { reporting.selectRange(50, 2, 50, 2); reporting.insertText(QStringLiteral("x")); }, {50, 50}},
        {"a paragraph break splits the item", [&] { reporting.selectRange(60, 3, 60, 3); reporting.insertParagraphBreak(); }, {60, 61}},
        {"a deletion across items", [&] { reporting.selectRange(70, 2, 73, 2); reporting.deleteSelection(); }, {70, 71}},
        {"undo of the deletion", [&] { reporting.undo(); }, {70, 73}},
        {"redo of it", [&] { reporting.redo(); }, {70, 71}},
        {"undo of the typing", [&] { reporting.undo(); reporting.undo(); reporting.undo(); }, {50, 50}},
    };
    for (const Case& c : cases) {
        // Emptied before each row, so that reports of earlier rows cannot satisfy this one.
        reporting.reports.clear();
        c.edit();
        ASSERT_FALSE(reporting.reports.empty()) << c.what;
        // Only the last report counts, because one row may cause several: the final row undoes
        // three steps and is judged by the third.
        EXPECT_EQ(reporting.reports.back(), c.expected) << c.what;
    }
}

TEST_F(EditorTest, LineBreaksSplitALineInsideTheParagraph)
{
    // (document, caret item, caret offset) -> layout with "/" for the same line, "~" for a new
    // line, "¶" for a new paragraph; and where the caret lands.
    struct Case {
        const char* what;
        int item;
        int offset;
        QString expected;
        std::pair<int, int> caret;
    };
    // Inside an item the break cuts it in two. In front of "ef" no item is added; "ef" itself
    // begins the new line. At either end of the paragraph an empty item is added to hold the empty
    // line. At the front that item keeps the paragraph start, and "abcd" becomes its second line.
    const Case cases[] = {
        {"inside a text item", 0, 3, QStringLiteral("ab~cd/ef¶gh"), {1, 1}},
        {"at the end of the paragraph's last item", 1, 3, QStringLiteral("abcd/ef~¶gh"), {2, 1}},
        {"at the start of an item inside the line", 1, 1, QStringLiteral("abcd~ef¶gh"), {1, 1}},
        {"at the paragraph's start", 0, 1, QStringLiteral("~abcd/ef¶gh"), {1, 1}},
    };
    for (const Case& c : cases) {
        editor.setDocument(document(text(QStringLiteral("abcd")), text(QStringLiteral("ef"), 0, false), text(QStringLiteral("gh"))));
        editor.selectRange(c.item, c.offset, c.item, c.offset);
        editor.insertLineBreak();
        QString out;
        for (int i = 0; i < editor.itemCount(); ++i) {
            const RichItem& item = editor.document().item(i);
            // The paragraph start is asked first, because a new paragraph begins a new line anyway
            // and must not be shown as a mere line break.
            if (i > 0)
                out += item.paragraphStart ? QStringLiteral("¶") : item.lineBreak ? QStringLiteral("~") : QStringLiteral("/");
            out += item.text;
        }
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(std::make_pair(editor.selectionBounds().endItem, editor.selectionBounds().endOffset), c.caret) << c.what;
        // One line feed comes from the paragraph "gh" and one from the inserted break, so both
        // kinds appear alike in plain text.
        EXPECT_EQ(editor.document().plainText().count(u'\n'), 2) << c.what;
        // One undo is enough, also in the rows where an item was cut or an empty one added.
        editor.undo();
        EXPECT_EQ(editor.document().plainText(), QStringLiteral("abcdef\ngh")) << c.what;
    }
}
