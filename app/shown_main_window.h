#pragma once

#include "app/application.h"
#include "app/tform1.h"
#include "platform/ui/date_time.h"
#include "platform/ui/scripted_ui.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Tests of the program as the user has it: started in a scratch word_import folder, both
// windows created, the main window shown and active. The current folder comes back afterwards.
class ShownMainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
        ASSERT_TRUE(QDir::setCurrent(m_root.filePath(QStringLiteral("Lehrpult/word_import"))));
        m_application = std::make_unique<Application>(m_ui, m_clock);
        ASSERT_TRUE(m_application->showMainWindow());
        QApplication::setActiveWindow(&form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    }
    void TearDown() override
    {
        m_application.reset();
        QDir::setCurrent(m_previous);
    }

    TForm1& form() const { return m_application->form1(); }
    // The messages the default error handling showed.
    QStringList errors() const { return m_ui.log.filter(QRegularExpression(QStringLiteral("^error: "))); }

    QTemporaryDir m_root;
    QString m_previous;
    ScriptedUi m_ui;
    SystemClock m_clock;
    std::unique_ptr<Application> m_application;
};
