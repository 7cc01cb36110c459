/*
 * Clicks the export button of a started window and checks the message log, the second window, the
 * lesson records and the written file. Both tests fill RE directly, so no Open or Prepare step
 * comes first. Dialog answers are queued before the click, since the dialogs are answered while it
 * runs.
 */
#include "app/lehrpult_folder.h"

#include "app/tform2.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/panel.h"
#include "platform/ui/scripted_ui.h"
#include "store/test_document.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The export button of a started window in an installation Lehrpult/word_import.
class ExportButton : public StartedWindows {
protected:
    QString exportPath(const QString& name) const
    {
        return QDir::toNativeSeparators(m_root.filePath(QStringLiteral("Lehrpult/export_import/") + name));
    }
};

TEST_F(ExportButton, RunsTheExportIntoTheChosenFile)
{
    testdoc::load(
        *m_form.RE, { "aufgabe=1", "A", "l\u00f6sung=1", "a", "aufgabe=2", "B", "l\u00f6sung=2", "b" });
    m_form.EUser->setText(QStringLiteral("Anna"));
    m_form.EFach->setText(QStringLiteral("Mathe"));
    m_ui.confirmAnswers = { true };
    // The name has no extension; the file is read back below as klasse.xml, so the ending comes
    // from the export.
    m_ui.saveAnswers = { exportPath(QStringLiteral("klasse")) };
    m_form.ExportBtn->click();

    EXPECT_EQ(m_ui.messages(), QStringList());
    EXPECT_EQ(m_form2.Panel1->caption(), QStringLiteral("Aufgabe Nr. 2"));
    EXPECT_EQ(m_form.Lessons.QDX.recordCount(), 2);
    EXPECT_EQ(fromTDateTime(m_form.lessonTime()), fromTDateTime(m_form.startTime()).addSecs(17));
    QFile file(exportPath(QStringLiteral("klasse.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("<ROW "), 2);
    EXPECT_TRUE(bytes.contains(R"(Autornew="Anna")"));
    EXPECT_FALSE(m_form2.REL->modified());
}

TEST_F(ExportButton, ChecksMoveTheFocusAndErrorsReachTheDefaultHandling)
{
    // The empty number after "aufgabe=" surfaces only at the third click, as the integer error;
    // the first two stop earlier, at the missing user name and subject.
    testdoc::load(*m_form.RE, { "aufgabe=", "A", "l\u00f6sung=1" });
    m_form.ExportBtn->click();
    EXPECT_EQ(m_ui.log, QStringList({ "focus: EUser", "message: Bitte Benutzername angeben" }));

    m_ui.log.clear();
    m_form.EUser->setText(QStringLiteral("Anna"));
    m_form.ExportBtn->click();
    EXPECT_EQ(m_ui.log, QStringList({ "focus: EFach", "message: Bitte Fach angeben" }));

    m_ui.log.clear();
    m_form.EFach->setText(QStringLiteral("Mathe"));
    m_form.ExportBtn->click();
    EXPECT_EQ(m_ui.messages(), QStringList { QStringLiteral("'' ist kein g\u00fcltiger Integerwert") });
    // The error breaks the export off midway, yet the busy state must be over.
    EXPECT_FALSE(m_ui.busy());
    EXPECT_EQ(m_form.splitterState().TaskStart, 2);
}

} // namespace
