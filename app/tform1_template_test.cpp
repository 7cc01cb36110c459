/*
 * Runs FormShow against an installation folder with and without the template qdx.xml. With it,
 * work.qdx is created and the lesson table is emptied; without it, a message appears and the table
 * made by the constructor stays in use. logChanges tells the two outcomes apart: false after the
 * first, true after the second.
 */
#include "app/lehrpult_folder.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/scripted_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The start in an installation Lehrpult/word_import, with or without the template.
class TemplateAtStart : public LehrpultFolder {
protected:
    // The folder starts without the template; the test that needs one copies it in before
    // FormShow.
    TemplateAtStart() : LehrpultFolder(Template::Missing) {}

    QString dataPath(const QString& name) const
    {
        return m_root.filePath(QStringLiteral("Lehrpult/data/") + name);
    }
};

TEST_F(TemplateAtStart, FormShowMakesTheWorkFileAndEmptiesTheLessonTable)
{
    ASSERT_TRUE(QFile::copy(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"),
        dataPath(QStringLiteral("system/qdx.xml"))));
    TForm1 form(m_ui, m_clock);
    // One posted record, so that a count of 0 after FormShow proves the emptying.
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
    EXPECT_TRUE(form.Lessons.QDX.logChanges());
    EXPECT_EQ(form.Lessons.QDX.fieldCount(), 25);
}

} // namespace
