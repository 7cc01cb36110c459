#include "app/application.h"
#include "app/tform1.h"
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

// The main window shown and active in a scratch word_import folder, as the user has it.
class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
        ASSERT_TRUE(QDir::setCurrent(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
        m_application = std::make_unique<Application>(m_ui, m_clock);
        ASSERT_TRUE(m_application->showMainWindow());
        QApplication::setActiveWindow(&m_application->form1());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_application->form1()));
    }
    void TearDown() override
    {
        m_application.reset();
        QDir::setCurrent(m_previous);
    }

    QTemporaryDir m_root;
    QString m_previous;
    ScriptedUi m_ui;
    SystemClock m_clock;
    std::unique_ptr<Application> m_application;
};

TEST_F(ShownWindow, EachToolButtonHasItsKeyWhereverTheFocusIs)
{
    TForm1& form = m_application->form1();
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
    for (QWidget* focus : {static_cast<QWidget*>(form.Editor), static_cast<QWidget*>(form.RE),
                           static_cast<QWidget*>(form.EUser)}) {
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
}

TEST_F(ShownWindow, TabTypesATabAndCtrlTabWalksTheTabOrder)
{
    TForm1& form = m_application->form1();
    form.Editor->setFocus();
    QTest::keyClick(form.Editor, Qt::Key_Tab);
    EXPECT_TRUE(form.Editor->hasFocus());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\t"));

    QTest::keyClick(form.Editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(form.RE->hasFocus());
    QTest::keyClick(form.RE, Qt::Key_Tab);
    EXPECT_TRUE(form.RE->hasFocus());
    QString typed;
    for (int i = 0; i < form.RE->itemCount(); ++i)
        typed += form.RE->itemStyle(i) == rvsTab ? QStringLiteral("\t") : form.RE->itemText(i);
    EXPECT_EQ(typed, QStringLiteral("\t"));
    // RE, then Panel1's edit box, the third in the tab order.
    QTest::keyClick(form.RE, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(form.Edit1->hasFocus());

    form.RE->setFocus();
    QTest::keyClick(form.RE, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form.Editor->hasFocus());
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\t"));
}

} // namespace
