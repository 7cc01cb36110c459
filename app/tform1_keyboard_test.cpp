/*
 * Sends key presses to the shown main window and checks that shortcuts reach their buttons and
 * that Tab and Ctrl+Tab do different things. The first test crosses four keys with three focused
 * widgets, twelve presses in all. The second moves the focus from Editor to RE to Edit1 and back,
 * looking after each step at what was typed as well as at the focus.
 */
#include "app/shown_main_window.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/panel.h"
#include "platform/ui/scripted_ui.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST_F(ShownMainWindow, EachToolButtonHasItsKeyWhereverTheFocusIs)
{
    TForm1& form = this->form();
    const struct {
        QToolButton* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {form.WordBtn, Qt::Key_O, Qt::ControlModifier},
        {form.RunBtn, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier},
        {form.ExportBtn, Qt::Key_E, Qt::ControlModifier},
        {form.HlpBtn, Qt::Key_F1, Qt::NoModifier},
    };
    // A text editor, a rich view and a line edit each handle keys of their own, so a shortcut that
    // works in one could be taken by another.
    for (QWidget* focus : {static_cast<QWidget*>(form.Editor), static_cast<QWidget*>(form.RE),
                           static_cast<QWidget*>(form.EUser)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        for (const auto& key : keys) {
            SCOPED_TRACE(key.button->objectName().toStdString());
            // Set again for each key, since the click before may have moved the focus.
            focus->setFocus();
            QSignalSpy clicks(key.button, &QToolButton::clicked);
            QTest::keyClick(focus, key.key, key.modifiers);
            // A button's key presses it visibly, so the click comes a moment later.
            if (clicks.isEmpty())
                clicks.wait(2000);
            EXPECT_EQ(clicks.count(), 1);
        }
    }
}

TEST_F(ShownMainWindow, TabTypesATabAndCtrlTabWalksTheTabOrder)
{
    TForm1& form = this->form();
    form.Editor->setFocus();
    QTest::keyClick(form.Editor, Qt::Key_Tab);
    EXPECT_TRUE(form.Editor->hasFocus());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\t"));

    QTest::keyClick(form.Editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(form.RE->hasFocus());
    QTest::keyClick(form.RE, Qt::Key_Tab);
    EXPECT_TRUE(form.RE->hasFocus());
    QString typed;
    // RE keeps a tab as an item of its own with style rvsTab, so the text is put together item by
    // item.
    for (int i = 0; i < form.RE->itemCount(); ++i)
        typed += form.RE->itemStyle(i) == rvsTab ? QStringLiteral("\t") : form.RE->itemText(i);
    EXPECT_EQ(typed, QStringLiteral("\t"));
    // RE, then Panel1's edit box, the third in the tab order.
    QTest::keyClick(form.RE, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(form.Edit1->hasFocus());

    form.RE->setFocus();
    // Qt reports Shift+Tab as Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(form.RE, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form.Editor->hasFocus());
    // Still the one tab from the beginning: the Ctrl presses moved the focus and typed nothing.
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\t"));
}

} // namespace
