/*
 * Checks the screen's answers against real Qt windows and the running application. The window
 * tests need a platform that activates windows and are skipped elsewhere.
 */
#include "help/qt_help_screen.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Activation arrives through the event loop, so events are processed until the window is active or
// 2 seconds have passed. False means that it never became active.
bool activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    QElapsedTimer timer;
    timer.start();
    while (QApplication::activeWindow() != &window && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return QApplication::activeWindow() == &window;
}

} // namespace

TEST(QtHelpScreen, TheActiveWindowIsTheActiveFormWithItsHelpFile)
{
    QWidget form;
    form.setObjectName("Form1");
    form.setProperty("helpFile", "Formhilfe.hlp");
    if (!activate(form))
        GTEST_SKIP() << "this platform does not activate windows";
    const std::optional<HelpScreen::Form> active = QtHelpScreen().activeForm();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->name, "Form1");
    EXPECT_FALSE(active->isMdiChild);
    EXPECT_TRUE(active->hasWindow);
    EXPECT_EQ(active->helpFile, "Formhilfe.hlp");
}

TEST(QtHelpScreen, TheActiveSubWindowOfAnMdiAreaIsAnMdiChild)
{
    QMainWindow main;
    main.setObjectName("Main");
    // The main window takes ownership of the area, and the area's new sub-window takes the child,
    // so neither is deleted here.
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    auto* child = new QWidget;
    child->setObjectName("Child_12");
    area->addSubWindow(child);
    if (!activate(main))
        GTEST_SKIP() << "this platform does not activate windows";
    child->show();
    // Chosen explicitly, so the result does not depend on which sub-window the area activates by
    // itself.
    area->setActiveSubWindow(area->subWindowList().front());
    const std::optional<HelpScreen::Form> active = QtHelpScreen().activeForm();
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->name, "Child_12");
    EXPECT_TRUE(active->isMdiChild);
}

TEST(QtHelpScreen, TheApplicationNamesItsFileAndOptionallyAHelpFile)
{
    const QtHelpScreen screen;
    EXPECT_EQ(screen.applicationFilePath(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(screen.applicationHelpFile().isEmpty());
    qApp->setProperty("helpFile", "App.hlp");
    EXPECT_EQ(screen.applicationHelpFile(), "App.hlp");
    // An invalid QVariant removes the dynamic property again; the application object is shared
    // with the other tests.
    qApp->setProperty("helpFile", QVariant());
}
