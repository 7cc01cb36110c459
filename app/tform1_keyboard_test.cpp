#include "app/shown_main_window.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/panel.h"
#include "platform/ui/scripted_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Presses each tool button's key in the focus widget; each press clicks its button once.
void expectEachKeyClicksItsButton(TForm1& form, QWidget* focus)
{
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
    SCOPED_TRACE(focus->objectName().toStdString());
    for (const auto& key : keys) {
        SCOPED_TRACE(key.button->objectName().toStdString());
        focus->setFocus();
        QSignalSpy clicks(key.button, &QToolButton::clicked);
        QTest::keyClick(focus, key.key, key.modifiers);
        // A button's key presses it visibly, so the click comes a moment later.
        if (clicks.isEmpty())
            clicks.wait(2000);
        EXPECT_EQ(clicks.count(), 1);
    }
}

TEST_F(ShownMainWindow, EachToolButtonHasItsKeyWhereverTheFocusIs)
{
    TForm1& form = this->form();
    for (QWidget* focus : {static_cast<QWidget*>(form.Editor), static_cast<QWidget*>(form.RE),
                           static_cast<QWidget*>(form.EUser)})
        expectEachKeyClicksItsButton(form, focus);
}

// Claims every key for the widget it watches, as a line edit under X11's key bindings claims
// Ctrl+E (end of line) before the shortcuts see it; the offscreen platform binds no such key.
class ClaimingEveryKey : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return false;
    }
};

TEST_F(ShownMainWindow, ToolButtonKeysWinOverTheKeysTheBoxesClaim)
{
    TForm1& form = this->form();
    ClaimingEveryKey claiming;
    // The focus stands in the user box after "Bitte Benutzername angeben", in Edit1 after a
    // preparation.
    for (QWidget* focus : std::initializer_list<QWidget*>{form.EUser, form.EFach, form.Edit1, form.Editor, form.RE}) {
        focus->installEventFilter(&claiming);
        expectEachKeyClicksItsButton(form, focus);
        focus->removeEventFilter(&claiming);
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

TEST_F(ShownMainWindow, APasteOfDamagedDataIsReportedByTheDefaultErrorHandling)
{
    TForm1& form = this->form();
    auto* damaged = new QMimeData;
    damaged->setData(QString::fromLatin1(kRichViewMime), QByteArray("not a document"));
    QGuiApplication::clipboard()->setMimeData(damaged);
    // A box of its own would wait for the user: close it and keep its caption.
    QStringList ownBoxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&ownBoxes] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ownBoxes << box->windowTitle();
            box->close();
        }
    });
    closer.start(50);
    const int itemsBefore = form.RE->itemCount();
    form.RE->setFocus();
    QTest::keyClick(form.RE, Qt::Key_V, Qt::ControlModifier);
    closer.stop();
    EXPECT_TRUE(ownBoxes.isEmpty()) << ownBoxes.join(u',').toStdString();
    EXPECT_EQ(errors().size(), 1) << m_ui.log.join(u'\n').toStdString();
    EXPECT_EQ(form.RE->itemCount(), itemsBefore) << "the document stays as it was";
}

} // namespace
