/*
 * Runs FormShow in a scratch installation and checks which lesson table the form works with
 * afterwards. SetUp makes the folders but leaves out the template qdx.xml; the first test copies
 * it in, the second goes without. The installation is found from the current folder, so that is
 * set before the form starts and restored before m_root removes the tree.
 */
#include "app/tform1.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/scripted_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The start in an installation Lehrpult/word_import, with or without the template.
class TemplateAtStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("Lehrpult/data/system"))));
        ASSERT_TRUE(QDir::setCurrent(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QString dataPath(const QString& name) const
    {
        return m_root.filePath(QStringLiteral("Lehrpult/data/") + name);
    }

    QTemporaryDir m_root;
    QString m_previous;
    ScriptedUi m_ui;
    SystemClock m_clock;
};

TEST_F(TemplateAtStart, FormShowMakesTheWorkFileAndEmptiesTheLessonTable)
{
    ASSERT_TRUE(QFile::copy(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"),
        dataPath(QStringLiteral("system/qdx.xml"))));
    TForm1 form(m_ui, m_clock);
    // A record posted before the start makes the later count of 0 meaningful: FormShow must have
    // removed it.
    form.Lessons.QDX.insert();
    form.Lessons.QDX.post();
    form.FormShow();
    EXPECT_TRUE(m_ui.messages().isEmpty()) << m_ui.log.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("work.qdx"))).isFile());
    EXPECT_FALSE(form.storeChanged());
    EXPECT_TRUE(form.Lessons.QDX.active());
    EXPECT_EQ(form.Lessons.QDX.recordCount(), 0);
    EXPECT_FALSE(form.Lessons.QDX.logChanges());
}

TEST_F(TemplateAtStart, MissingTemplateIsReportedAndTheBuiltInTableStays)
{
    TForm1 form(m_ui, m_clock);
    form.FormShow();
    EXPECT_TRUE(
        m_ui.messages().contains(QStringLiteral("Datei qdx.xml wird im Ordner data\\system benötigt.")));
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("work.qdx"))));
    EXPECT_TRUE(form.Lessons.QDX.active());
    // Tells the two tables apart: change logging is off once the template has been taken and still
    // on in the built-in table.
    EXPECT_TRUE(form.Lessons.QDX.logChanges());
    // These fields exist without a file having been read.
    EXPECT_EQ(form.Lessons.QDX.fieldCount(), 25);
}

} // namespace
