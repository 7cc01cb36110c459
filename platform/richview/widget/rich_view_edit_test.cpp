/*
 * Drives a shown editor with simulated key, mouse and drop events, then checks the document, the
 * caret or the painted pixels. The fixture owns the style and the view; a test loads a document,
 * acts on the view and reads the result back through the editor's own queries. Points for the
 * mouse are taken from caretRect(), so the tests do not depend on the widths of a font. Where
 * geometry matters, pending events are processed before it is measured. Two tests feed the view
 * random input from fixed seeds, so a failure comes back on the next run.
 */
#include "platform/richview/widget/rich_view_edit.h"

#include "platform/richview/test_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

using rvtest::text;

// The index in style.textStyles of the style the fixture appends. It holds only as long as a new
// RVStyle starts with exactly one text style, number 0.
constexpr int kProtected = 1;

// A control that shows a widget, as the object container does.
class LabelControl : public RichControl {
public:
    // The label gets a fixed size because the placement test compares its edges with the text line
    // around it.
    LabelControl() : m_label(std::make_unique<QLabel>(QStringLiteral("ctl"))) { m_label->resize(50, 20); }
    QString className() const override { return QStringLiteral("TLabelControl"); }
    QWidget* widget() override { return m_label.get(); }
    void writeProperties(ComponentWriter&) const override {}
    void readProperties(ComponentReader&) override {}

private:
    // The control owns the label even after the view has made it a child of the viewport. A parent
    // deletes its children, so the control must be destroyed before the viewport; the label then
    // takes itself out of the parent.
    std::unique_ptr<QLabel> m_label;
};

class RichViewEditTest : public ::testing::Test {
protected:
    RichViewEditTest()
    {
        TextStyle prot;
        prot.name = QStringLiteral("Protected");
        prot.protection = rvprDoNotAutoSwitch;
        prot.color = Qt::red;
        style.textStyles.append(prot);
        edit.resize(400, 300);
        // The view is shown before any document is loaded, since a hidden one only marks its
        // layout stale. The tests for hidden views make their own.
        edit.show();
        edit.setFocus();
        QApplication::processEvents();
    }

    // Replaces the document, lays it out and lets pending events run, so that a test can ask for
    // caret rectangles and scroll positions right away.
    void load(RichDocument document)
    {
        edit.setDocument(std::move(document));
        edit.format();
        QApplication::processEvents();
    }
    // Reads the caret as the end of the selection. That is exact as long as nothing is selected;
    // the tests that extend a selection compare the selected text instead.
    RichViewCaret caret() const { return {edit.selectionBounds().endItem, edit.selectionBounds().endOffset}; }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&edit, k, modifiers); }

    // Must stay declared before the view, which is constructed with a reference to it: members are
    // built in this order and destroyed in reverse, so the style outlives the view.
    RVStyle style;
    RichViewEdit edit{style};
};

TEST_F(RichViewEditTest, KeysMoveTheCaretByCharacterWordLineAndDocument)
{
    load(rvtest::document(text(QStringLiteral("Hello ")), text(QStringLiteral("big world"), 0, false),
                          text(QStringLiteral("Second line"))));
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        RichViewCaret expected;
        bool itemOnly = false; // vertical moves: the column depends on the font's widths
    };
    // Each case starts where the one before left the caret, so their order matters. Offsets count
    // from 1 and an item of n characters ends at n + 1: the nine of "big world" end at 10. Where
    // two items meet on a line, the end of the first and the start of the second are one place, so
    // Right from {0, 7} gives {1, 2} and not {1, 1}.
    const Case cases[] = {
        {Qt::Key_End, Qt::NoModifier, {1, 10}},           // end of the first line
        {Qt::Key_Right, Qt::NoModifier, {2, 1}},          // into the next paragraph
        {Qt::Key_Left, Qt::NoModifier, {1, 10}},          // and back
        {Qt::Key_Home, Qt::NoModifier, {0, 1}},           // line start
        {Qt::Key_Right, Qt::ControlModifier, {0, 7}},     // next word: "big"
        {Qt::Key_Right, Qt::NoModifier, {1, 2}},          // over the seam of two items: one character
        {Qt::Key_Left, Qt::NoModifier, {1, 1}},
        {Qt::Key_Left, Qt::NoModifier, {0, 6}},           // the seam again
        {Qt::Key_Down, Qt::NoModifier, {2, 7}, true},     // same column, next line
        {Qt::Key_Up, Qt::NoModifier, {0, 6}, true},
        {Qt::Key_End, Qt::ControlModifier, {2, 12}},
        {Qt::Key_Left, Qt::ControlModifier, {2, 8}},      // start of "line"
        {Qt::Key_Home, Qt::ControlModifier, {0, 1}},
        {Qt::Key_PageDown, Qt::NoModifier, {2, 1}},       // a page down is the last line here
        {Qt::Key_PageUp, Qt::NoModifier, {0, 1}},
    };
    for (const Case& c : cases) {
        key(c.key, c.modifiers);
        if (c.itemOnly)
            EXPECT_EQ(caret().item, c.expected.item) << "key " << c.key;
        else
            EXPECT_EQ(caret(), c.expected) << "key " << c.key << " -> " << caret().item << "," << caret().offset;
        // After a vertical move the real offset is known only to the font, so the caret is set to
        // the expected one. Otherwise the next case would start from an unknown place.
        if (c.itemOnly)
            edit.selectRange(c.expected.item, c.expected.offset, c.expected.item, c.expected.offset);
        EXPECT_FALSE(edit.hasSelection());
    }
}

TEST_F(RichViewEditTest, ShiftKeysCtrlAAndDraggingSelect)
{
    load(rvtest::document(text(QStringLiteral("Hello world")), text(QStringLiteral("Second"))));
    // A step by word stops at the start of the next word, so the blank after "Hello" belongs to
    // the selection.
    key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(edit.selectionDocument().plainText(), QStringLiteral("Hello "));
    // The anchor stays at the start of the document while the caret goes on to its end, so the
    // selection grows instead of starting anew.
    key(Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(edit.selectionDocument().plainText(), QStringLiteral("Hello world\nSecond"));
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectionDocument().plainText(), QStringLiteral("Hello world\nSecond"));

    // A drag from the first character to the end of "Hello".
    key(Qt::Key_Home, Qt::ControlModifier);
    // The mouse points are measured by walking the caret to both places, which keeps them right
    // for every font.
    const QPoint start = edit.caretRect().center();
    for (int i = 0; i < 5; ++i)
        key(Qt::Key_Right);
    const QPoint end = edit.caretRect().center();
    // The caret is taken away from both points, so that only the mouse press can bring the
    // selection's start back to the first character.
    key(Qt::Key_End, Qt::ControlModifier);
    QTest::mousePress(edit.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(edit.viewport(), end);
    // This move names the left button as held, so the drag does not depend on the button state
    // that the simulated move above reports.
    QMouseEvent move(QEvent::MouseMove, end, edit.viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    QTest::mouseRelease(edit.viewport(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_EQ(edit.selectionDocument().plainText(), QStringLiteral("Hello"));

    // A click puts the caret where it lands, without a selection.
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::NoModifier, end);
    EXPECT_FALSE(edit.hasSelection());
    // Five steps to the right from offset 1 give 6, the place behind "Hello".
    EXPECT_EQ(caret(), (RichViewCaret{0, 6}));
}

TEST_F(RichViewEditTest, TypingInAProtectedStyleTakesTheLastStyleWithoutIt)
{
    load(rvtest::document(text(QStringLiteral("plain ")), text(QStringLiteral("guarded"), kProtected, false)));
    key(Qt::Key_End, Qt::ControlModifier); // the caret stands in the protected text
    QTest::keyClicks(&edit, QStringLiteral("xy"));
    // The slashes in the layout string part the items of a paragraph. Both typed characters share
    // one new item, number 2, and the protected item keeps its text.
    EXPECT_EQ(rvtest::layout(edit.document()), QStringLiteral("plain /guarded/xy"));
    EXPECT_EQ(edit.itemStyle(1), kProtected);
    // Style 0, that of "plain ", is the nearest one before the caret that is not protected.
    EXPECT_EQ(edit.itemStyle(2), 0);
    EXPECT_TRUE(edit.modified());

    // In unprotected text the typed characters join the item.
    key(Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(&edit, QStringLiteral("A"));
    EXPECT_EQ(edit.itemText(0), QStringLiteral("Aplain "));
}

TEST_F(RichViewEditTest, BackspaceDeleteAndEnterEdit)
{
    load(rvtest::document(text(QStringLiteral("Hello")), text(QStringLiteral("World"))));
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("Hell\nWorld"));
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ell\nWorld"));
    key(Qt::Key_End);
    key(Qt::Key_Delete); // joins the next paragraph
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ellWorld"));
    key(Qt::Key_Return);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ell\nWorld"));
    key(Qt::Key_Backspace); // and joins again
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ellWorld"));
    // The join left the caret between "ell" and "World", so one step by word selects "World" up to
    // the end, and Delete takes the selection rather than one character.
    key(Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ell"));
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Backspace); // nothing before the start
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ell"));

    // Shift+Enter breaks the line inside the paragraph; the break is one step for the caret
    // and Backspace takes it away.
    key(Qt::Key_Right);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("e\nll"));
    // The plain text shows a line break and a paragraph break alike as a newline, so the caret is
    // checked too: it stands at the start of a new item.
    EXPECT_EQ(caret(), (RichViewCaret{1, 1}));
    const int secondLine = edit.caretRect().top();
    key(Qt::Key_Left);
    // Unlike two items that meet on one line, the two sides of a break are different places: {0,
    // 2} is behind the "e" on the upper line, {1, 1} before the "ll" on the lower one.
    EXPECT_EQ(caret(), (RichViewCaret{0, 2}));
    EXPECT_LT(edit.caretRect().top(), secondLine);
    key(Qt::Key_Right);
    EXPECT_EQ(caret(), (RichViewCaret{1, 1}));
    key(Qt::Key_Backspace);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("ell"));
}

TEST_F(RichViewEditTest, AnUndoGroupIsUndoneAsOneStepAndRedone)
{
    load(rvtest::document(text(QStringLiteral("base"))));
    key(Qt::Key_End);
    // Typed before the group is opened, so it has to remain a step of its own that undoing the
    // group leaves alone.
    QTest::keyClicks(&edit, QStringLiteral("1"));
    // The group is named first and then switched on. All that is typed until the mode is switched
    // off, the paragraph break included, counts as one step.
    edit.beginUndoGroup(QStringLiteral("grouped"));
    edit.setUndoGroupMode(true);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    key(Qt::Key_Return);
    QTest::keyClicks(&edit, QStringLiteral("d"));
    edit.setUndoGroupMode(false);
    EXPECT_EQ(edit.undoName(), QStringLiteral("grouped"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("base1"));
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("base1abc\nd"));
    // The first undo takes back the group that was just redone, the second the "1" typed before
    // it.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("base"));
}

TEST_F(RichViewEditTest, CopyAndPasteRoundTripKeepsStylesAndOffersRtfAndText)
{
    load(rvtest::document(text(QStringLiteral("plain ")), text(QStringLiteral("guarded"), kProtected, false)));
    key(Qt::Key_End);
    key(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard owns this object and may replace it with the next copy or cut, so it is read
    // only before the cut below.
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(kRichViewMime)));
    EXPECT_TRUE(mime->hasFormat(QString::fromLatin1(kRtfMime)));
    EXPECT_EQ(mime->text(), QStringLiteral("guarded"));

    // Home drops the selection; with "guarded" still selected, the paste would replace it instead
    // of adding a second one.
    key(Qt::Key_Home);
    key(Qt::Key_V, Qt::ControlModifier);
    // The pasted text stays an item of its own, because its style differs from that of "plain ".
    EXPECT_EQ(rvtest::layout(edit.document()), QStringLiteral("guarded/plain /guarded"));
    EXPECT_EQ(edit.itemStyle(0), kProtected);

    // Cut takes the selection away and pastes it back.
    key(Qt::Key_End, Qt::ControlModifier);
    // Selects backwards, from the end of the line to its start, so the cut also covers a selection
    // whose caret lies before its anchor.
    key(Qt::Key_Home, Qt::ShiftModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.document().plainText(), QString());
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("guardedplain guarded"));
}

TEST_F(RichViewEditTest, StepsAndDeletionsTakeSurrogatePairsWhole)
{
    // Offsets count UTF-16 units, so this character takes two of them: in the text below it lies
    // between offsets 2 and 4, and offset 3, inside the pair, must never hold the caret.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
    load(rvtest::document(text(QStringLiteral("a") + face + QStringLiteral("b"))));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(caret(), (RichViewCaret{0, 4}));
    key(Qt::Key_Left);
    EXPECT_EQ(caret(), (RichViewCaret{0, 2}));
    // From offset 2 one Delete has to remove both units; half a pair left behind would make the
    // text invalid.
    key(Qt::Key_Delete);
    EXPECT_EQ(edit.itemText(0), QStringLiteral("ab"));
    load(rvtest::document(text(QStringLiteral("a") + face)));
    key(Qt::Key_End);
    key(Qt::Key_Backspace);
    EXPECT_EQ(edit.itemText(0), QStringLiteral("a"));
}

TEST_F(RichViewEditTest, EditsWhileHiddenShowOnceTheViewIsShown)
{
    RichViewEdit hidden(style); // as REL and RER, which are filled without being shown
    hidden.resize(400, 300);
    hidden.setDocument(rvtest::document(text(QStringLiteral("one")), text(QStringLiteral("two"))));
    // Offset 4 is the end of "two", so the break and the text that follow add a third paragraph,
    // all before the view was ever shown.
    hidden.selectRange(1, 4, 1, 4);
    hidden.insertParagraphBreak();
    hidden.insertText(QStringLiteral("three"));
    hidden.show();
    QApplication::processEvents();
    // The rectangle is taken before format() is called. If showing the view had not caught up with
    // the edits, the full layout below would move the caret.
    const QRect shown = hidden.caretRect();
    hidden.format();
    EXPECT_EQ(hidden.caretRect(), shown);
    // Two line heights lie above the third line; the 4 pixels are slack.
    EXPECT_GT(shown.top(), 2 * QFontMetrics(hidden.font()).height() - 4); // on the third line
}

TEST_F(RichViewEditTest, AViewFormattedWhileHiddenIsLaidOutWhenShown)
{
    // Builds a new document for each view, since each is handed over as a temporary. Sixty
    // paragraphs are more than a view 200 pixels high can show, so it has to scroll.
    const auto longDocument = [] {
        RichDocument document;
        std::vector<RichItem> items;
        for (int i = 0; i < 60; ++i)
            items.push_back(text(QStringLiteral("Absatz %1").arg(i)));
        document.insert(0, std::move(items));
        return document;
    };
    // This view is the measure: it gets the same size, document and caret as the hidden one and
    // differs only in being shown before they are set.
    RichViewEdit visible(style);
    visible.resize(300, 200);
    visible.show();
    visible.setDocument(longDocument());
    visible.format();
    visible.selectRange(59, 3, 59, 3);
    QApplication::processEvents();

    RichViewEdit hidden(style); // REL and RER are formatted after every pair, never shown headless
    hidden.resize(300, 200);
    hidden.setDocument(longDocument());
    hidden.format();
    hidden.selectRange(59, 3, 59, 3);
    hidden.show();
    QApplication::processEvents();
    EXPECT_EQ(hidden.caretRect(), visible.caretRect());
    EXPECT_EQ(hidden.verticalScrollBar()->maximum(), visible.verticalScrollBar()->maximum());
    // Without this the comparison above would also hold for two views that were not laid out at
    // all, both with a maximum of 0.
    EXPECT_GT(hidden.verticalScrollBar()->maximum(), 0);
}

TEST_F(RichViewEditTest, HypertextUnderTheMouseShowsTheHandAndItsHoverColour)
{
    TextStyle link;
    link.name = QStringLiteral("Jump");
    link.jump = true;
    link.underline = RVUnderline::Single;
    link.color = Qt::darkGreen;
    // Red appears nowhere else in this document: the fixture's protected style is red too, but no
    // item here uses it. Red pixels therefore mean that the hover colour is painted.
    link.hoverColor = QColor(255, 0, 0);
    link.size = 20;
    style.textStyles.append(link);
    const int linkStyle = int(style.textStyles.size()) - 1;
    load(rvtest::document(text(QStringLiteral("plain ")), text(QStringLiteral("LINKLINK"), linkStyle, false)));
    // Paints the viewport into an image and looks for a nearly pure red pixel. The limits leave
    // room for smoothed glyph edges, and the large size of the link gives strokes that are wide
    // enough to hold the full colour.
    const auto hasRed = [&] {
        const QImage image = edit.viewport()->grab().toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                    return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(hasRed());
    key(Qt::Key_End);
    // Two steps back from the end put the point well inside the link and not on its edge.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    const QPoint over = edit.caretRect().center();
    // No button is held, so this is a plain move over the text and not a drag.
    QMouseEvent move(QEvent::MouseMove, over, edit.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    EXPECT_EQ(edit.viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(hasRed());
    // Near the bottom of the viewport, far below the only line, so no item lies under it.
    const QPoint away(2, edit.viewport()->height() - 2);
    QMouseEvent leave(QEvent::MouseMove, away, edit.viewport()->mapToGlobal(away), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &leave);
    EXPECT_EQ(edit.viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_FALSE(hasRed());
}

TEST_F(RichViewEditTest, DraggingBelowTheViewScrollsAndExtendsTheSelection)
{
    std::vector<RichItem> items;
    for (int i = 0; i < 200; ++i)
        items.push_back(text(QStringLiteral("line %1").arg(i)));
    RichDocument doc;
    doc.insert(0, std::move(items));
    load(std::move(doc));
    const QPoint start(10, 10);
    QTest::mousePress(edit.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // A point 30 pixels under the lower edge, which the mouse can reach only while a drag holds
    // it.
    const QPoint below(10, edit.viewport()->height() + 30);
    QMouseEvent move(QEvent::MouseMove, below, edit.viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &move);
    // Read after the move has been handled, so what the wait below adds comes from the timer
    // alone: no further mouse event is sent.
    const int firstScroll = edit.verticalScrollBar()->value();
    QTest::qWait(300); // the mouse stays there
    EXPECT_GT(edit.verticalScrollBar()->value(), firstScroll);
    const int selectedTo = edit.selectionBounds().endItem;
    QTest::mouseRelease(edit.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    // Long enough for a timer that still ran to scroll on and carry the end of the selection with
    // it.
    QTest::qWait(120);
    EXPECT_EQ(edit.selectionBounds().endItem, selectedTo); // no more scrolling after the release
    // The selection reaches further than the lines that fit into the view, which it can do only
    // when the scrolling extends it.
    EXPECT_GT(selectedTo, edit.viewport()->height() / QFontMetrics(edit.font()).height());
    EXPECT_EQ(edit.selectionBounds().startItem, 0);
}

// There are no expectations here: a round passes when loading, painting, random keys and an undo
// all run through. Half of the eight kinds drawn are plain text, so the odd items stand between
// normal ones.
TEST_F(RichViewEditTest, OddDocumentsAreShownAndEditedWithoutHarm)
{
    // Damaged pictures, odd tables, unknown item kinds, styles out of range, empty items.
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<RichItem> items;
        const int n = 5 + int(random() % 30);
        for (int i = 0; i < n; ++i) {
            const int kind = int(random() % 8);
            RichItem item;
            if (kind == 0) {
                item = rvtest::picture(random() % 2 == 0);
                // The picture is copied, changed and set again, rather than changed through the
                // item.
                auto picture = std::make_shared<RichPicture>(*item.picture());
                const char* formats[] = {"wmf", "emf", "dib", "bmp", "jpeg", "png", "xyz"};
                picture->format = formats[random() % std::size(formats)];
                picture->data = QByteArray(int(random() % 64), char(random()));
                // One picture in three claims 100000 pixels each way; the others are 0 to 79 wide
                // with a negative height.
                picture->size = random() % 3 == 0 ? QSize(100000, 100000) : QSize(int(random() % 80), -5);
                item.setPicture(picture);
            } else if (kind == 1) {
                item = rvtest::table(int(random() % 3), int(random() % 4));
                // With 0 to 2 rows and 0 to 3 columns a table may have no first cell at all, and
                // such tables are wanted too.
                if (!item.table->rows.empty() && !item.table->rows.front().empty()) {
                    // Spans run from -3 to 5 and so also go below 1 and beyond the three columns a
                    // table here can have.
                    item.table->rows.front().front().colSpan = int(random() % 9) - 3;
                    item.table->rows.front().front().width = int(random() % 3000) - 100;
                }
                item.table->borderWidth = int(random() % 50) - 10;
            } else if (kind == 2) {
                // Gives 0 down to -69.
                item.styleNo = -int(random() % 70); // any kind, also unknown ones
                item.paragraphStart = random() % 2 == 0;
            } else if (kind == 3) {
                item.styleNo = rvsListMarker;
                item.listNo = int(random() % 3) - 1;
                item.listLevel = int(random() % 20) - 5;
            } else {
                // The text styles drawn are 0 to 4, but the fixture has only 0 and 1, so many
                // items name a style that does not exist.
                item = text(random() % 4 == 0 ? QString() : QStringLiteral("w%1 \t x").arg(i), int(random() % 5),
                            random() % 3 == 0);
                item.paraNo = int(random() % 4);
                item.lineBreak = random() % 5 == 0;
            }
            items.push_back(std::move(item));
        }
        RichDocument doc;
        doc.insert(0, std::move(items));
        load(std::move(doc));
        (void)edit.viewport()->grab();
        const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Down, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Return,
                                Qt::Key_End, Qt::Key_X, Qt::Key_Left, Qt::Key_Up, Qt::Key_PageDown};
        // One key in four comes with Shift, so some of the edits meet a selection that spans
        // several odd items.
        for (int k = 0; k < 30; ++k)
            key(keys[random() % std::size(keys)], random() % 4 == 0 ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        (void)edit.viewport()->grab();
        key(Qt::Key_Z, Qt::ControlModifier);
        (void)edit.viewport()->grab();
    }
}

TEST_F(RichViewEditTest, ReadOnlyChangesNothing)
{
    load(rvtest::document(text(QStringLiteral("fixed"))));
    edit.setReadOnly(true);
    key(Qt::Key_End);
    QTest::keyClicks(&edit, QStringLiteral("x"));
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    // With everything selected, the cut and the paste would each change the whole text if they
    // were let through.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("fixed"));
    EXPECT_FALSE(edit.modified());
}

TEST_F(RichViewEditTest, LinesWrapAtTheMaximumTextWidthWhenTheViewIsWider)
{
    // The view is made more than twice as wide as the limit checked below, so it cannot be the
    // viewport's edge that wraps the line.
    edit.resize(1400, 300);
    QApplication::processEvents();
    QString words;
    for (int i = 0; i < 60; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    load(rvtest::document(text(words)));
    key(Qt::Key_Home, Qt::ControlModifier);
    const QRect first = edit.caretRect();
    key(Qt::Key_End);
    EXPECT_LE(edit.caretRect().x(), 680 + 8);
    key(Qt::Key_End, Qt::ControlModifier);
    // Shows that the text wrapped at all; a single short line would pass the check on its width as
    // well.
    EXPECT_GT(edit.caretRect().y(), first.y() + first.height()); // on a later line
}

TEST_F(RichViewEditTest, PicturesTakeTheirSizeAndControlsSitAtTheirItem)
{
    RichItem control;
    control.styleNo = rvsComponent;
    control.paragraphStart = false;
    control.control = std::make_unique<LabelControl>();
    control.setIntProperty(QStringLiteral("visible"), 1);
    control.setIntProperty(QStringLiteral("vshift"), 5);
    control.setIntProperty(QStringLiteral("vshiftabs"), 1);
    // Taken before the item is moved into the document. The control itself stays where it is on
    // the heap, so the pointer remains good.
    QWidget* widget = control.control->widget();
    RichItem tall = rvtest::picture();
    auto picture = std::make_shared<RichPicture>(*tall.picture());
    picture->size = QSize(40, 90);
    tall.setPicture(picture);
    load(rvtest::document(text(QStringLiteral("before")), std::move(tall), text(QStringLiteral("text"), 0, false),
                          std::move(control), text(QStringLiteral("after"))));
    QApplication::processEvents();
    key(Qt::Key_Home, Qt::ControlModifier);
    // The line holds the picture: its text stands on a baseline 90 pixels down, and the caret
    // is as high as the text.
    const QRect line = edit.caretRect();
    // The caret's lower end is at least as far down as the picture is high, while its own height
    // stays that of the text.
    EXPECT_GE(line.bottom(), 90);
    EXPECT_LT(line.height(), 40);
    EXPECT_EQ(widget->parentWidget(), edit.viewport());
    EXPECT_TRUE(widget->isVisible());
    // Right of the picture and of "text", standing on the baseline, raised by 5 pixels.
    EXPECT_GT(widget->x(), 40);
    // The baseline is the label's lower edge plus the 5 pixels it was raised by. It has to fall
    // within the caret's height, which holds for any font.
    EXPECT_GE(widget->y() + widget->height() + 5, line.top());
    EXPECT_LE(widget->y() + widget->height() + 5, line.bottom() + 1);
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_GT(edit.caretRect().top(), line.bottom()); // "after" below the tall line

    // A control that grows pushes the text after it down.
    const int afterTop = edit.caretRect().top();
    // The widget is resized from outside the editor, so the view has to notice it and lay out the
    // line again by itself.
    widget->resize(50, 200);
    QApplication::processEvents();
    // The control of 200 pixels, and no longer the picture of 90, sets the height of the line. The
    // bound of 200 - 90 - 5 = 105 pixels lies a little below the real shift, since the raise adds
    // to it.
    EXPECT_GE(edit.caretRect().top(), afterTop + 200 - 90 - 5);
}

TEST_F(RichViewEditTest, TableCellsShowTheirBackgroundsAndSpanTheirRowsAndColumns)
{
    // Rows: [red, spans two rows][a][b] / [covered][blue "c", spans two columns] / [d][e][green f].
    RichItem item = rvtest::table(3, 3);
    auto& rows = item.table->rows;
    rows[0][0].rowSpan = 2;
    rows[0][0].background = QColor(255, 0, 0);
    // A cell covered from above stays in its row, here with its text emptied, and keeps the column
    // count right.
    rows[1][0].document->item(0).text.clear();
    rows[1][1].colSpan = 2;
    rows[1][1].background = QColor(0, 0, 255);
    // A cell covered from the left is not kept: the row ends up with two cells, the second of them
    // two columns wide.
    rows[1].pop_back();
    for (auto& row : rows)
        for (RichTableCell& cell : row)
            cell.width = 60;
    // Has to follow the loop, which gave every cell 60; a cell over two columns takes 2 * 60.
    rows[1][1].width = 120;
    // The last row at least 90 pixels high, its last cell's text at the bottom.
    item.table->rowHeights = {0, 0, 90};
    rows[2][2].background = QColor(0, 255, 0);
    rows[2][2].verticalAlignment = RichCellAlignment::Bottom;
    load(rvtest::document(text(QStringLiteral("before")), std::move(item), text(QStringLiteral("after"))));
    const QImage image = edit.viewport()->grab().toImage();
    // Unites all matching pixels into one rectangle, in the whole image when no area is given.
    // When nothing matches the result is empty, which is why the callers assert first.
    auto boundsOf = [&](auto isColor, QRect within = QRect()) {
        if (within.isNull())
            within = image.rect();
        QRect bounds;
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left(); x <= within.right(); ++x)
                if (isColor(image.pixelColor(x, y)))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    const QRect red = boundsOf([](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    const QRect blue = boundsOf([](const QColor& c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; });
    ASSERT_FALSE(red.isEmpty());
    ASSERT_FALSE(blue.isEmpty());
    // The red cell reaches down through the blue cell's row; the blue one is two columns wide.
    EXPECT_LT(red.top(), blue.top());
    // The 2 pixels allow for the borders at the lower edge.
    EXPECT_GE(red.bottom() + 2, blue.bottom());
    // Two rows against one should be about twice as high; half as much again is asked for, to
    // leave room for borders and padding.
    EXPECT_GT(red.height(), blue.height() * 3 / 2);
    EXPECT_GT(blue.width(), red.width() * 3 / 2);
    EXPECT_GE(blue.left(), red.right());
    const QRect green = boundsOf([](const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; });
    EXPECT_GE(green.height(), 88);
    // The area is drawn in by 2 pixels so that a dark border is not taken for text. The green
    // itself has a lightness of 127 and does not match.
    const QRect text = boundsOf([](const QColor& c) { return c.lightness() < 80; }, green.adjusted(2, 2, -2, -2));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GT(text.top(), green.top() + green.height() / 2);
}

TEST_F(RichViewEditTest, ChangedParagraphsRelayOutLikeAFreshLayout)
{
    // Many paragraphs, all in view, edited at random places; the view must then place every
    // caret where a layout from scratch does.
    edit.resize(500, 4000);
    std::vector<RichItem> items;
    for (int i = 0; i < 60; ++i) {
        items.push_back(text(QStringLiteral("Paragraph %1 with some words").arg(i)));
        // Every third paragraph gets a second item in another style, so 60 paragraphs make 80
        // items and the edits also meet places where items join.
        if (i % 3 == 0)
            items.push_back(text(QStringLiteral(" tail"), kProtected, false));
    }
    RichDocument doc;
    doc.insert(0, std::move(items));
    load(std::move(doc));
    std::mt19937 random(7);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier},   {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},   {Qt::Key_X, Qt::NoModifier},
        {Qt::Key_Down, Qt::NoModifier},     {Qt::Key_Right, Qt::NoModifier},
        {Qt::Key_Down, Qt::ShiftModifier},  {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_V, Qt::ControlModifier},   {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Up, Qt::NoModifier},
    };
    for (int step = 0; step < 300; ++step) {
        const auto [k, modifiers] = keys[random() % std::size(keys)];
        // One time in four the caret goes back to the start before it moves down, which spreads
        // the edits over the document.
        if (k == Qt::Key_Down && random() % 4 == 0)
            key(Qt::Key_Home, Qt::ControlModifier);
        key(k, modifiers);
        // Lets the view refresh after each key, so that every edit is laid out on its own and not
        // together with the next ones.
        QApplication::processEvents();
    }
    // Records where the caret stands behind each item while the layout is still the one built up
    // by the edits.
    std::vector<QRect> seen;
    for (int i = 0; i < edit.itemCount(); ++i) {
        edit.selectRange(i, edit.offsetAfter(i), i, edit.offsetAfter(i));
        seen.push_back(edit.caretRect());
    }
    // Lays out everything anew; a paragraph that an edit left with a wrong height or place shows
    // up as a different rectangle below.
    edit.format();
    QApplication::processEvents();
    for (int i = 0; i < edit.itemCount(); ++i) {
        edit.selectRange(i, edit.offsetAfter(i), i, edit.offsetAfter(i));
        EXPECT_EQ(edit.caretRect(), seen[std::size_t(i)]) << "item " << i;
    }
}

} // namespace

namespace {

// Drags the data over the view and drops it at the point; the action the drop took (none when
// the view refused the drag).
Qt::DropAction dropAt(RichViewEdit& edit, const QMimeData& data, const QPoint& point)
{
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A move is proposed on purpose: a result of CopyAction can then come only from the editor.
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(edit.viewport(), &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(RichViewEditTest, TextDroppedFromElsewhereGoesWhereItIsDroppedAndStaysAtItsSource)
{
    load(rvtest::document(text("Hallo Welt")));
    // "Hallo " has six characters, so offset 7 is right before "Welt".
    edit.selectRange(0, 7, 0, 7);
    const QPoint between = edit.caretRect().center();
    // The caret goes back to the start, so the text can land in the middle only if the drop places
    // it there.
    edit.selectRange(0, 1, 0, 1);
    QMimeData data;
    data.setText(QStringLiteral("neue "));
    // A copy: the source, say the source editor, keeps what was dragged out of it.
    EXPECT_EQ(dropAt(edit, data, between), Qt::CopyAction);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("Hallo neue Welt"));
    // One undo has to take back the whole drop.
    edit.undo();
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("Hallo Welt"));

    edit.setReadOnly(true);
    // A read-only view already refuses the drag as it enters, so the drop is never sent.
    EXPECT_EQ(dropAt(edit, data, between), Qt::IgnoreAction);
    EXPECT_EQ(edit.document().plainText(), QStringLiteral("Hallo Welt"));
}

} // namespace
