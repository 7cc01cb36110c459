/*
 * Tests how HelpManager numbers viewers and routes requests, using viewers that note what they are
 * told to show and selectors with a fixed answer. Each test builds its own manager, apart from the
 * shared application() one. The manager's WinHelp viewer always comes first, so a test's viewers
 * start at number 2, which is index 1 for a selector. Where that viewer would claim a request, a
 * DecliningWinHelpTester makes it step aside.
 */
#include "platform/htmlhelp/custom_help_viewer.h"
#include "platform/htmlhelp/extended_help_viewer.h"
#include "platform/htmlhelp/help_manager.h"
#include "platform/htmlhelp/help_selector.h"
#include "platform/htmlhelp/win_help_command_viewer.h"
#include "platform/htmlhelp/win_help_tester.h"
#include "platform/htmlhelp/win_help_viewer.h"

#include <gtest/gtest.h>

namespace {

// A viewer that notes every call; what it understands is set per test.
class NotingViewer : public CustomHelpViewer, public ExtendedHelpViewer, public WinHelpCommandViewer {
public:
    explicit NotingViewer(QString name) : m_name(std::move(name)) {}

    QStringList calls;
    bool topics = true;
    bool contexts = true;
    // Any number above 0 makes the viewer offer itself for a keyword; 0 withdraws it.
    int keywordMatches = 1;
    bool contents = true;
    bool takesCommands = false;
    // Stays 0 until registration, so it also shows that notifyViewerNumber was called.
    int number = 0;

    QString viewerName() override { return m_name; }
    int understandsKeyword(const QString&) override { return keywordMatches; }
    QStringList helpStrings(const QString& keyword) override { return {m_name + ": " + keyword}; }
    bool canShowTableOfContents() override { return contents; }
    void showTableOfContents() override { calls.append("contents"); }
    void showHelp(const QString& keyword) override { calls.append("keyword " + keyword); }
    void notifyViewerNumber(int n) override { number = n; }
    void softShutDown() override { calls.append("soft shut-down"); }
    void shutDown() override { calls.append("shut-down"); }
    bool understandsTopic(const QString&) override { return topics; }
    void displayTopic(const QString& topic) override { calls.append("topic " + topic); }
    bool understandsContext(int, const QString&) override { return contexts; }
    void displayHelpByContext(int id, const QString& file) override
    {
        calls.append("context " + QString::number(id) + " " + file);
    }
    bool callWinHelp(htmlhelp::WindowHandle window, const QString&, unsigned command, quintptr data) override
    {
        // Noted even when the command is refused, which lets a test see that the viewer was asked.
        // The handle is written in decimal.
        calls.append(QString("command %1 %2 %3").arg(window).arg(command).arg(data));
        return takesCommands;
    }

private:
    QString m_name;
};

// Returns the same index to both questions, without a range check, and keeps the lines it was last
// given so that a test can compare them.
class FixedSelector : public HelpSelector {
public:
    explicit FixedSelector(int answer) : m_answer(answer) {}
    QStringList keywordLines;
    QStringList contentsLines;
    int selectKeyword(const QStringList& lines) override
    {
        keywordLines = lines;
        return m_answer;
    }
    int tableOfContents(const QStringList& lines) override
    {
        contentsLines = lines;
        return m_answer;
    }

private:
    int m_answer;
};

} // namespace

TEST(HelpManager, NumbersViewersFromOneAfterTheWinHelpViewer)
{
    HelpManager manager;
    auto viewer = std::make_shared<NotingViewer>("Html");
    EXPECT_EQ(manager.registerViewer(viewer), &manager);
    EXPECT_EQ(viewer->number, 2);
    EXPECT_EQ(manager.viewers().size(), 2u);
    EXPECT_EQ(manager.viewers().front().get(), &manager.winHelpViewer());
    // Only the slot is emptied, so viewers() shrinks to one while two numbers remain used.
    manager.release(2);
    EXPECT_EQ(manager.viewers().size(), 1u);
    auto next = std::make_shared<NotingViewer>("Next");
    manager.registerViewer(next);
    EXPECT_EQ(next->number, 3) << "numbers are never given twice";
}

TEST(HelpManager, TopicsAndContextsGoToTheFirstViewerThatUnderstandsThem)
{
    HelpManager manager;
    auto viewer = std::make_shared<NotingViewer>("Html");
    manager.registerViewer(viewer);

    // Without a tester the old WinHelp viewer claims everything (and shows nothing).
    manager.showTopicHelp("Pultimp.htm", QString());
    // The first viewer took the topic, so the search ended before the second was asked.
    EXPECT_EQ(manager.winHelpViewer().requests(), QStringList({"topic: Pultimp.htm"}));
    EXPECT_TRUE(viewer->calls.isEmpty());

    // A tester that says no makes it step aside.
    manager.winHelpViewer().setTester(std::make_shared<DecliningWinHelpTester>());
    manager.setHelpFile("app.hlp");
    manager.showTopicHelp("Pultimp.htm", QString());
    // The empty file name is replaced by app.hlp, while the next call's own name is kept.
    manager.showContextHelp(1000, QString());
    manager.showContextHelp(5, "other.hlp");
    EXPECT_EQ(viewer->calls, QStringList({"topic Pultimp.htm", "context 1000 app.hlp", "context 5 other.hlp"}));

    viewer->topics = false;
    viewer->calls.clear();
    // The WinHelp viewer still declines through its tester, so no viewer is left to take the
    // topic.
    manager.showTopicHelp("x.htm", QString());
    EXPECT_TRUE(viewer->calls.isEmpty()) << "nobody understands it: nothing is shown";
}

TEST(HelpManager, SeveralKeywordViewersAreChosenByTheSelector)
{
    HelpManager manager;
    manager.winHelpViewer().setTester(std::make_shared<DecliningWinHelpTester>());
    auto first = std::make_shared<NotingViewer>("A");
    auto second = std::make_shared<NotingViewer>("B");
    manager.registerViewer(first);
    manager.registerViewer(second);

    manager.showHelp("Export", QString());
    EXPECT_EQ(first->calls, QStringList({"keyword Export"})) << "without a selector, the first";

    auto selector = std::make_shared<FixedSelector>(2); // viewer number 3
    manager.assignHelpSelector(selector);
    manager.showHelp("Export", QString());
    // The empty first line belongs to the WinHelp viewer, which does not offer. It keeps its place
    // so that answer 2 means the third slot, "B".
    EXPECT_EQ(selector->keywordLines, QStringList({"", "A: Export", "B: Export"}));
    EXPECT_EQ(second->calls, QStringList({"keyword Export"}));

    manager.showTableOfContents();
    EXPECT_EQ(selector->contentsLines, QStringList({"", "A", "B"})) << "WinHelp knows no help file";
    EXPECT_EQ(second->calls.constLast(), "contents");

    // An answer that names no offering viewer shows nothing.
    first->calls.clear();
    second->calls.clear();
    // The three slots have the indexes 0 to 2: -1 lies below them, 0 is the WinHelp viewer that
    // made no offer, 3 is just past the end and 99 far beyond it.
    for (int answer : {-1, 0, 3, 99}) {
        manager.assignHelpSelector(std::make_shared<FixedSelector>(answer));
        manager.showHelp("Export", QString());
        manager.showTableOfContents();
    }
    EXPECT_TRUE(first->calls.isEmpty());
    EXPECT_TRUE(second->calls.isEmpty());

    // One offering viewer needs no selector.
    first->keywordMatches = 0;
    // The selector assigned last still answers 99, which would show nothing; that the second
    // viewer is called proves that no selector was asked.
    manager.showHelp("Export", QString());
    EXPECT_EQ(second->calls, QStringList({"keyword Export"}));
}

TEST(HelpManager, HelpCommandsGoToSpecialViewersUntilOneTakesThem)
{
    HelpManager manager;
    // A fixed handle makes the test independent of which window is active.
    manager.setHandleProvider([] { return htmlhelp::WindowHandle(0x42); });
    auto viewer = std::make_shared<NotingViewer>("Html");
    manager.registerViewer(viewer);
    // Both viewers refuse, so both have noted the command and the result is false. The handle 0x42
    // appears as 66 in the second viewer's note.
    EXPECT_FALSE(manager.helpCommand(3, 7));
    EXPECT_EQ(manager.winHelpViewer().requests(), QStringList({"command: 3"}));
    EXPECT_EQ(viewer->calls, QStringList({"command 66 3 7"}));
    viewer->takesCommands = true;
    EXPECT_TRUE(manager.helpCommand(3, 7));
    EXPECT_EQ(manager.handle(), 0x42u);
}

TEST(HelpManager, DestructionShutsRemainingViewersDown)
{
    auto viewer = std::make_shared<NotingViewer>("Html");
    auto released = std::make_shared<NotingViewer>("Gone");
    {
        // The inner block ends the manager's life before the checks. The test's own shared
        // pointers keep both viewers alive so that their notes can still be read.
        HelpManager manager;
        manager.registerViewer(viewer);
        manager.registerViewer(released);
        // Released before the manager is destroyed, this viewer must hear nothing of the
        // shut-down.
        manager.release(released->number);
    }
    EXPECT_EQ(viewer->calls, QStringList({"shut-down"}));
    EXPECT_TRUE(released->calls.isEmpty());
}
