#pragma once

#include "app/tform1.h"
#include "app/tform2.h"
#include "platform/richedit/conversion_list.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/date_time.h"
#include "platform/ui/scripted_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Tests of the main window in a scratch installation: Lehrpult/word_import is the current folder
// while a test runs, Lehrpult/data/system holds the template qdx.xml unless the test leaves it
// out. The current folder comes back afterwards.
class LehrpultFolder : public ::testing::Test {
protected:
    enum class Template { Copied, Missing };
    explicit LehrpultFolder(Template withTemplate = Template::Copied) : m_template(withTemplate) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("Lehrpult/data/system"))));
        if (m_template == Template::Copied) {
            ASSERT_TRUE(QFile::copy(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"),
                m_root.filePath(QStringLiteral("Lehrpult/data/system/qdx.xml"))));
        }
        ASSERT_TRUE(QDir::setCurrent(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QTemporaryDir m_root;
    QString m_previous;
    ScriptedUi m_ui;
    SystemClock m_clock;

private:
    Template m_template;
};

// Both windows over the scratch installation with the template, the main window shown as at the
// start and what the start logged cleared. With Converters::None the source editor has a
// conversion list of its own without the machine's converters, else the program's list.
class StartedWindows : public LehrpultFolder {
protected:
    enum class Converters { System, None };
    explicit StartedWindows(Converters converters = Converters::System)
        : m_conversions(converters == Converters::None ? std::make_unique<ConversionList>(nullptr) : nullptr)
    {
    }

    void SetUp() override
    {
        LehrpultFolder::SetUp();
        if (HasFatalFailure())
            return;
        Form2 = &m_form2;
        m_form.FormShow();
        m_ui.log.clear();
    }
    void TearDown() override
    {
        Form2 = nullptr;
        LehrpultFolder::TearDown();
    }

    std::unique_ptr<ConversionList> m_conversions;
    TForm1 m_form{m_ui, m_clock, nullptr, m_conversions.get()};
    TForm2 m_form2;
};
