#include <QApplication>
#include <gtest/gtest.h>

// Every test binary runs inside one QApplication, so widgets, fonts and the clipboard work.
// Under QT_QPA_PLATFORM=offscreen no window is ever shown and the clipboard stays in process.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
