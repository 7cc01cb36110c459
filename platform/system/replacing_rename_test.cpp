#include "platform/system/replacing_rename.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// As rename does where it does not replace: refused with EEXIST when the target exists.
int renameWithoutReplacing(const char* from, const char* to)
{
    if (::link(from, to) != 0)
        return -1;
    return ::unlink(from);
}

int g_calls = 0;

// The same, and the step that gives the new file the name fails once the old one stepped aside.
int renameFailingOnceAside(const char* from, const char* to)
{
    if (++g_calls == 3) {
        errno = EIO;
        return -1;
    }
    return renameWithoutReplacing(from, to);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct RenameCase {
    const char* name;
    RenameCall rename;
    bool targetExists;
    int error;
    QByteArray target, from, aside;
};

const RenameCase kCases[] = {
    { "replacing rename, new name", &std::rename, false, 0, "new", "(none)", "left by a crash" },
    { "replacing rename, existing name", &std::rename, true, 0, "new", "(none)", "left by a crash" },
    { "refusing rename, new name", &renameWithoutReplacing, false, 0, "new", "(none)", "left by a crash" },
    { "refusing rename, existing name", &renameWithoutReplacing, true, 0, "new", "(none)", "old" },
    { "refusing rename failing aside", &renameFailingOnceAside, true, EIO, "old", "new", "(none)" },
};

TEST(ReplacingRename, TheNewFileTakesTheNameOrTheOldOneKeepsIt)
{
    for (const RenameCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString from = folder.filePath(QStringLiteral("from"));
        const QString to = folder.filePath(QStringLiteral("to"));
        const QString aside = folder.filePath(QStringLiteral("aside"));
        put(from, "new");
        if (c.targetExists)
            put(to, "old");
        put(aside, "left by a crash");
        g_calls = 0;
        EXPECT_EQ(replacingRename(
                      QFile::encodeName(from), QFile::encodeName(to), QFile::encodeName(aside), c.rename),
            c.error);
        EXPECT_EQ(contents(to), c.target);
        EXPECT_EQ(contents(from), c.from);
        // What an earlier crash left aside goes only when the old file needs the place.
        EXPECT_EQ(contents(aside), c.aside);
    }
}

} // namespace
