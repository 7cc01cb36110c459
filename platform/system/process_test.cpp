/*
 * Tests process ending and replacement through gtest death tests, whose statements run in a child
 * process. The parent makes a scratch folder and passes its path in an environment variable, so
 * files written by the child can be checked by the parent afterwards. Failing replacements return,
 * so they are called in the test process itself.
 */
#include "platform/system/process.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr const char* kFolderVariable = "PULTIMP_TEST_PROCESS_FOLDER";

// The statements run in a child that starts this test binary anew, not in a fork of a process
// that has Qt's threads. The child finds the parent's scratch folder in the environment.
class Process : public ::testing::Test {
public:
    // Static and public because markHandlerRan, a plain function outside the fixture, needs the
    // path too.
    static QString filePath(const QString& name)
    {
        return QFile::decodeName(qgetenv(kFolderVariable)) + QLatin1Char('/') + name;
    }

protected:
    void SetUp() override
    {
        // In this style the child runs the test again from its start, SetUp included, up to the
        // statement under test.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Set already means this is the child: it keeps the parent's folder and makes none of its
        // own.
        if (qEnvironmentVariableIsSet(kFolderVariable))
            return;
        m_folder.emplace();
        ASSERT_TRUE(m_folder->isValid());
        qputenv(kFolderVariable, QFile::encodeName(m_folder->path()));
    }
    void TearDown() override
    {
        // Only the process that set the variable removes it; left set, it would make the next test
        // take a deleted folder for its own.
        if (m_folder)
            qunsetenv(kFolderVariable);
    }

private:
    // Empty in the child, so the child's end cannot delete the parent's folder.
    std::optional<QTemporaryDir> m_folder;
};

// Where an exit handler that runs leaves its mark.
void markHandlerRan()
{
    if (std::FILE* mark
        = std::fopen(QFile::encodeName(Process::filePath(QStringLiteral("handler ran"))).constData(), "w"))
        std::fclose(mark);
}

TEST_F(Process, EndingAtOnceGivesTheStatusAndRunsNoExitHandlers)
{
    const QString mark = filePath(QStringLiteral("handler ran"));
    EXPECT_EXIT(
        {
            std::atexit(markHandlerRan);
            endProcessAtOnce(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_FALSE(QFile::exists(mark));
    // The mark is made where a handler runs.
    EXPECT_EXIT(
        {
            std::atexit(markHandlerRan);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_TRUE(QFile::exists(mark));
}

// Writes a shell script and returns its path, or an empty string when opening or writing fails.
QString script(const QString& path, const QByteArray& body, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body) < 0)
        return {};
    // Closing writes out what is still buffered, and Linux refuses to run a file that is open for
    // writing.
    file.close();
    file.setPermissions(permissions);
    return path;
}

TEST_F(Process, TheProgramRunsInPlaceOfThisProcess)
{
    const QString program = script(filePath(QStringLiteral("program")), "echo started >&2\nexit 7\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_FALSE(program.isEmpty());
    // Status 1 is reached only when the replacement fails, so 7 proves that the script ran.
    EXPECT_EXIT(
        {
            runInPlaceOfThisProcess(program);
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(7), "started");
}

TEST_F(Process, AProgramThatCannotRunGivesTheSystemsReason)
{
    EXPECT_EQ(runInPlaceOfThisProcess(filePath(QStringLiteral("missing"))),
        QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Without any execute permission the file exists but execv fails with EACCES.
    const QString notExecutable = script(
        filePath(QStringLiteral("not executable")), "exit 0\n", QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_FALSE(notExecutable.isEmpty());
    EXPECT_EQ(runInPlaceOfThisProcess(notExecutable), QString::fromLocal8Bit(std::strerror(EACCES)));
}

} // namespace
