/*
 * Checks the structure of the generated RTF by searching and counting control words, without
 * parsing it. The same options are generated twice to show that the bytes repeat.
 */
#include "tools/task_document_generator.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskDocumentGenerator, WritesEveryTaskWithItsSolutionAndTheRequestedParts)
{
    const QByteArray rtf = TaskDocumentGenerator::generate({6, true, true, true});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    for (int task = 1; task <= 6; ++task) {
        const QByteArray number = QByteArray::number(task);
        // The closing \par keeps "aufgabe=1" from matching a longer number such as 10.
        const qsizetype marker = rtf.indexOf(" aufgabe=" + number + "\\par");
        const qsizetype solution = rtf.indexOf("L\\'f6sung=" + number + "\\par");
        ASSERT_GE(marker, 0) << task;
        EXPECT_GT(solution, marker) << task;
    }
    // Of six tasks, 2 and 5 carry an object; 1 and 4 carry a table of three rows, which makes six.
    EXPECT_EQ(rtf.count("{\\object\\objemb"), 2);
    EXPECT_EQ(rtf.count("\\row\n"), 6);
    EXPECT_EQ(TaskDocumentGenerator::generate({6, true, true, true}), rtf);
    const QByteArray plain = TaskDocumentGenerator::generate({6, false, false, false});
    EXPECT_EQ(plain.count("\\pict"), 0);
    EXPECT_EQ(plain.count("\\object"), 0);
    if (qEnvironmentVariableIsSet("PULTIMP_GENERATOR_SIZE"))
        std::printf("1000 tasks: %lld bytes\n", static_cast<long long>(TaskDocumentGenerator::generate({1000, true, true, true}).size()));
}

} // namespace
