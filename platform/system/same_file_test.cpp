/*
 * Compares one folder under several spellings, then different and missing paths, all inside a
 * temporary folder.
 */
#include "platform/system/same_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(SameFile, TheSameFolderByAnyNameAndNoOther)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("word_import"));
    const QString other = root.filePath(QStringLiteral("data"));
    const QString link = root.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(folder, link));

    EXPECT_TRUE(isSameFile(folder, folder));
    EXPECT_TRUE(isSameFile(folder, link));
    // The texts differ, but the parent step leads back to the same folder.
    EXPECT_TRUE(isSameFile(other + QStringLiteral("/../word_import"), folder));
    EXPECT_FALSE(isSameFile(folder, other));
    EXPECT_FALSE(isSameFile(folder, root.filePath(QStringLiteral("missing"))));
    // Equal texts are not enough: a path that cannot be looked up is not even the same as itself.
    EXPECT_FALSE(
        isSameFile(root.filePath(QStringLiteral("missing")), root.filePath(QStringLiteral("missing"))));
}

} // namespace
