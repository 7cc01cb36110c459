/*
 * Runs the help unit against fakes and compares the exact library calls that requests lead to. The
 * fixture makes a temporary application folder, and start() hands the unit a help manager, a
 * scripted user interface, a fake screen and a recording library. Tests then send requests through
 * the component, the viewer or the help manager and read the result from calls() and the
 * interface's log. The recording belongs to the unit: once the unit ends, m_library no longer
 * points at a live object, and what was recorded is found in m_unloadedCalls.
 */
#include "help/help_screen.h"
#include "help/qoba_help_unit.h"
#include "help/tqoba_help.h"
#include "help/tqoba_help_selector.h"
#include "help/tqoba_help_tester.h"
#include "help/tqoba_help_viewer.h"
#include "platform/htmlhelp/chm_html_help.h"
#include "platform/htmlhelp/help_manager.h"
#include "platform/htmlhelp/recording_html_help.h"
#include "platform/htmlhelp/win_help_viewer.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An arbitrary value that the handle provider returns; finding it in a recorded call shows that
// the viewer passed on the help manager's handle.
constexpr htmlhelp::WindowHandle kCaller = 0x1234;

// A screen whose answers are plain fields, so that a test can change the active form or the help
// files between two requests.
class FakeScreen : public HelpScreen {
public:
    std::optional<Form> form;
    QString applicationHelp;
    QString applicationFile;

    std::optional<Form> activeForm() const override { return form; }
    QString applicationHelpFile() const override { return applicationHelp; }
    QString applicationFilePath() const override { return applicationFile; }
};

using Call = RecordingHtmlHelp::Call;

// Keeps what it recorded when the unit unloads it.
class KeptRecording : public RecordingHtmlHelp {
public:
    explicit KeptRecording(QList<Call>& kept) : m_kept(kept) {}
    // The closing call is made while the unit ends and the recording dies right after it, so the
    // list is copied out here, at the last moment it exists.
    ~KeptRecording() override { m_kept = calls; }

private:
    QList<Call>& m_kept;
};

// The call expected for one page; file is the whole target, help file, "::/" and page name
// together.
Call topicCall(const QString& file) { return {kCaller, file, htmlhelp::HH_DISPLAY_TOPIC, quintptr(0)}; }

// The help unit started on a recording library, with the application file "Pultimp" in a
// temporary folder and its help file "Pultimp.chm" beside it.
class HelpUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_screen->applicationFile = m_dir.filePath("Pultimp");
        m_chm = m_dir.filePath("Pultimp.chm");
        // Opening for writing creates an empty file, which is enough: the viewer checks that the
        // help file exists, and the recording library takes the path as text.
        QFile file(m_chm);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        m_manager.setHandleProvider([] { return kCaller; });
    }

    // Called by each test that uses the default setup, after SetUp has made the files. With
    // libraryLoads false the loader returns null, as when the library is not installed, and
    // m_library stays null.
    void start(bool libraryLoads = true)
    {
        QOBAHelpUnit::Setup setup;
        setup.helpManager = &m_manager;
        setup.ui = &m_ui;
        // Shared and not copied, so changes a test makes to m_screen after the start are seen by
        // the unit.
        setup.screen = m_screen;
        setup.loadLibrary = [this, libraryLoads]() -> std::unique_ptr<HtmlHelpLibrary> {
            if (!libraryLoads)
                return nullptr;
            auto library = std::make_unique<KeptRecording>(m_unloadedCalls);
            // The unit gets the ownership; this plain pointer is good only until the unit unloads
            // the library.
            m_library = library.get();
            return library;
        };
        m_unit.emplace(std::move(setup));
    }

    void setActiveForm(const QString& name, bool mdiChild = false)
    {
        // The form has a window but no help file of its own, so the help file beside the
        // application remains in use.
        m_screen->form = HelpScreen::Form{name, mdiChild, true, QString()};
    }

    QList<Call> calls() const { return m_library ? m_library->calls : QList<Call>(); }

    QTemporaryDir m_dir;
    QString m_chm;
    HelpManager m_manager;
    ScriptedUi m_ui;
    std::shared_ptr<FakeScreen> m_screen = std::make_shared<FakeScreen>();
    RecordingHtmlHelp* m_library = nullptr;
    // Must be declared before m_unit: members are destroyed in reverse order, and the library's
    // destructor writes into this list when the unit ends.
    QList<Call> m_unloadedCalls;
    std::optional<QOBAHelpUnit::Running> m_unit; // ends before the manager goes
    QObject m_owner;
};

} // namespace

// Form1 is active here, yet the page is Pultimp.htm: a topic set on the component goes before the
// form's name. The path that was found is also kept as LastHelpFile.
TEST_F(HelpUnitTest, HelpButtonRequestOpensThePageOfTheHelpFileBesideTheApplication)
{
    start();
    setActiveForm("Form1");
    TQOBAHelp help(&m_owner, m_ui);
    help.Topic = "Pultimp";
    EXPECT_TRUE(help.Execute());
    EXPECT_EQ(calls(), QList<Call>({topicCall(m_chm + "::/Pultimp.htm")}));
    EXPECT_EQ(QOBAHelpUnit::LastHelpFile(), m_chm);
    EXPECT_TRUE(m_ui.log.isEmpty());
    EXPECT_EQ(help.parent(), &m_owner);
}

// An extension beginning with "htm" in either case is left alone, so "seite.htmx" stays as it is;
// otherwise ".htm" is appended and nothing replaced, so "a.txt" becomes "a.txt.htm". A dot in a
// folder name is no extension: "ordner.v2/seite" still gets one. "punkt." ends in an empty
// extension and becomes "punkt..htm".
TEST_F(HelpUnitTest, PageNamesGetHtmUnlessTheirExtensionBeginsWithIt)
{
    start();
    TQOBAHelp help(&m_owner, m_ui);
    const std::pair<QString, QString> cases[] = {
        {"Pultimp", "Pultimp.htm"},
        {"seite.HTML", "seite.HTML"},
        {"hilfe.HTM", "hilfe.HTM"},
        {"hilfe.htm", "hilfe.htm"},
        {"a.txt", "a.txt.htm"},
        {"seite.htmx", "seite.htmx"},
        {"ordner.v2\\seite", "ordner.v2\\seite.htm"},
        {"ordner.v2/seite", "ordner.v2/seite.htm"},
        {"C:seite", "C:seite.htm"},
        {"punkt.", "punkt..htm"},
    };
    for (const auto& [topic, page] : cases) {
        // Drops the previous case's calls, so that the comparison below sees this request alone.
        m_library->calls.clear();
        help.Topic = topic;
        EXPECT_TRUE(help.Execute());
        EXPECT_EQ(calls(), QList<Call>({topicCall(m_chm + "::/" + page)})) << topic.toStdString();
    }
}

// A keyword leads to two calls in a fixed order: "^" with topic Form1 opens Form1.htm and then
// Form1.htm#POTENZ. Keywords without a mapping, such as "Export" or "&&", become the anchor
// unchanged.
TEST_F(HelpUnitTest, KeywordsAreMappedAndAskedForAfterThePageItself)
{
    start();
    TQOBAHelp help(&m_owner, m_ui);
    const std::pair<QString, QString> cases[] = {
        {"^", "POTENZ"},   {"&", "AMPERSAND"}, {"/", "DIVIDER"}, {">=", "<"},
        {">", "<"},        {"&&", "&&"},       {"//", "//"},     {"Export", "Export"},
    };
    for (const auto& [keyword, anchor] : cases) {
        m_library->calls.clear();
        // Both fields are set again in each round because Execute empties them, as the end of the
        // loop checks.
        help.Topic = "Form1";
        help.Keyword = keyword;
        EXPECT_TRUE(help.Execute());
        EXPECT_EQ(calls(), QList<Call>({topicCall(m_chm + "::/Form1.htm"), topicCall(m_chm + "::/Form1.htm#" + anchor)}))
            << keyword.toStdString();
        EXPECT_TRUE(help.Topic.isEmpty());
        EXPECT_TRUE(help.Keyword.isEmpty());
    }
}

// For an MDI child an underscore with up to two digits after it is cut: Form1_12 and even Form1_
// give Form1, while Form1_123 has three digits and stays whole. Without the MDI flag Form1_1 keeps
// its suffix.
TEST_F(HelpUnitTest, TheActiveFormNamesThePageAndMdiChildrenLoseTheirSuffix)
{
    start();
    TQOBAHelp help(&m_owner, m_ui);
    struct Case {
        QString formName;
        bool mdiChild;
        QString topic;
        QString page;
    } cases[] = {
        {"Form1", false, "", "Form1.htm"},
        {"Form1_1", true, "", "Form1.htm"},
        {"Form1_12", true, "", "Form1.htm"},
        {"Form1_123", true, "", "Form1_123.htm"},
        {"Form1_", true, "", "Form1.htm"},
        {"Form1_1", false, "", "Form1_1.htm"},
        {"Child_7", true, "Seite_2", "Seite.htm"}, // the rule works on the topic, whoever named it
        {"Form1", false, "Pultimp", "Pultimp.htm"},
    };
    for (const Case& c : cases) {
        m_library->calls.clear();
        setActiveForm(c.formName, c.mdiChild);
        help.Topic = c.topic;
        EXPECT_TRUE(help.Execute());
        EXPECT_EQ(calls(), QList<Call>({topicCall(m_chm + "::/" + c.page)})) << c.formName.toStdString();
    }
}

// A keyword alone is no request, since its anchor needs a page. Execute returns false and still
// clears the keyword, so it cannot slip into the next request.
TEST_F(HelpUnitTest, WithoutTopicOrActiveFormNothingIsShownAndTheRequestIsEmptied)
{
    start();
    TQOBAHelp help(&m_owner, m_ui);
    help.Keyword = "^";
    EXPECT_FALSE(help.Execute());
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(help.Keyword.isEmpty());
}

// With the base at 1000, number 999 leaves the topic empty and the active form names the page,
// while 1000 and 1234 become TOPIC1000 and TOPIC1234. A topic already set wins over the number.
// Lowering the base to 500 turns the same 999 into TOPIC999. The file name sent along,
// "anything.hlp", has no effect.
TEST_F(HelpUnitTest, ContextRequestsBelowTheContextBaseShowTheActiveFormsPage)
{
    start();
    setActiveForm("Form1");
    TQOBAHelp help(&m_owner, m_ui);
    EXPECT_EQ(help.ContextBase, 1000);
    m_manager.showContextHelp(999, QString());
    m_manager.showContextHelp(1000, QString());
    m_manager.showContextHelp(1234, "anything.hlp");
    help.Topic = "Pultimp";
    m_manager.showContextHelp(1000, QString());
    help.ContextBase = 500;
    m_manager.showContextHelp(999, QString());
    EXPECT_EQ(calls(), QList<Call>({topicCall(m_chm + "::/Form1.htm"), topicCall(m_chm + "::/TOPIC1000.htm"),
                                    topicCall(m_chm + "::/TOPIC1234.htm"), topicCall(m_chm + "::/Pultimp.htm"),
                                    topicCall(m_chm + "::/TOPIC999.htm")}));
}

// The viewer answers context requests through the registered component; with none registered it
// returns at once, even though a form is active.
TEST_F(HelpUnitTest, ContextRequestsWithoutAHelpComponentDoNothing)
{
    start();
    setActiveForm("Form1");
    m_manager.showContextHelp(1000, QString());
    EXPECT_TRUE(calls().isEmpty());
}

// The refusal is an exception from the constructor, so the second object never comes into being
// and the first stays registered. Deleting the first frees the place, which the third then takes.
TEST_F(HelpUnitTest, OnlyOneHelpComponentMayExist)
{
    start();
    auto* first = new TQOBAHelp(&m_owner, m_ui);
    try {
        // Shares the owner with the first, so that the child count below would show a refused
        // component left behind.
        TQOBAHelp second(&m_owner, m_ui);
        FAIL() << "a second help component was created";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), "More as one instance of QOBAHelp are not allowed");
    }
    EXPECT_EQ(QOBAHelpUnit::registeredHelp(), first);
    EXPECT_EQ(m_owner.children().size(), 1) << "the refused one is gone";
    delete first;
    EXPECT_EQ(QOBAHelpUnit::registeredHelp(), nullptr);
    TQOBAHelp third(&m_owner, m_ui);
    EXPECT_EQ(QOBAHelpUnit::registeredHelp(), &third);
}

// The message comes when the component is created, not when help is asked for, so the log is
// checked before Execute. Execute then returns true without a library: its result says that a page
// was named, not that a window opened.
TEST_F(HelpUnitTest, UnavailableLibraryGivesTheTwoLineMessageAndNoViewer)
{
    start(false);
    EXPECT_FALSE(QOBAHelpUnit::htmlHelpAvailable());
    EXPECT_EQ(m_manager.viewers().size(), 1u) << "only the WinHelp viewer";
    EXPECT_EQ(m_manager.winHelpViewer().tester(), nullptr);
    TQOBAHelp help(&m_owner, m_ui);
    EXPECT_EQ(m_ui.log, QStringList({"message: Unable to view HTML help (*.chm). Update windows help system.\r"
                                     "Get new \"HHCTRL.OCX\" library."}));
    EXPECT_EQ(help.ContextBase, 1000);
    help.Topic = "Pultimp";
    EXPECT_TRUE(help.Execute()) << "the page name was handed on";
    EXPECT_EQ(m_ui.log.size(), 1) << "the help button shows nothing";
}

// Uses the real loader on the C math library, which can be loaded on Linux but has none of the
// HTML help functions. Finding a library file is thus not enough to count as available.
TEST_F(HelpUnitTest, ALibraryWithoutTheEntryPointsCountsAsUnavailable)
{
    QOBAHelpUnit::Setup setup;
    setup.helpManager = &m_manager;
    setup.ui = &m_ui;
    setup.screen = m_screen;
    setup.loadLibrary = []() -> std::unique_ptr<HtmlHelpLibrary> { return ChmHtmlHelp::load("libm.so.6"); };
    m_unit.emplace(std::move(setup));
    EXPECT_FALSE(QOBAHelpUnit::htmlHelpAvailable());
    TQOBAHelp help(&m_owner, m_ui);
    EXPECT_EQ(m_ui.messages(), QStringList({TQOBAHelp::kUnavailableMessage}));
}

// The loader throws instead of returning null. The exception must not leave the start-up, or
// emplace would fail the test; the unit runs on with the WinHelp viewer alone.
TEST_F(HelpUnitTest, AFailingStartUpLeavesTheHelpUnavailable)
{
    QOBAHelpUnit::Setup setup;
    setup.helpManager = &m_manager;
    setup.ui = &m_ui;
    setup.screen = m_screen;
    setup.loadLibrary = []() -> std::unique_ptr<HtmlHelpLibrary> { throw PlatformError("kaputt"); };
    m_unit.emplace(std::move(setup));
    EXPECT_FALSE(QOBAHelpUnit::htmlHelpAvailable());
    EXPECT_EQ(m_manager.viewers().size(), 1u);
}

// Three component requests, the contents and the index make five messages. Nothing is remembered
// after a failure, LastHelpFile stays empty, and so the next request looks on the disk again.
TEST_F(HelpUnitTest, AMissingHelpFileIsReportedAtEveryRequest)
{
    start();
    QFile::remove(m_chm);
    TQOBAHelp help(&m_owner, m_ui);
    const QString message = "Sorry, the HelpFile\r" + m_chm + "\rdoes not exists.";
    for (int press = 0; press < 3; ++press) {
        help.Topic = "Pultimp";
        help.Execute();
    }
    m_manager.showTableOfContents();
    m_manager.showHelp("Export", QString());
    EXPECT_EQ(m_ui.messages(), QStringList(5, message));
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(QOBAHelpUnit::LastHelpFile().isEmpty());
}

// The first request stores the path in LastHelpFile. The second resolves to the same path, which
// skips the check on the disk, so the library is called although the file has been removed in
// between.
TEST_F(HelpUnitTest, AHelpFileFoundBeforeIsNotLookedForAgain)
{
    start();
    TQOBAHelp help(&m_owner, m_ui);
    help.Topic = "Pultimp";
    help.Execute();
    QFile::remove(m_chm);
    help.Topic = "Pultimp";
    help.Execute();
    EXPECT_EQ(calls(), QList<Call>(2, topicCall(m_chm + "::/Pultimp.htm")));
    EXPECT_TRUE(m_ui.log.isEmpty());
}

// Walks down the order of choice: the active form's file, the application's help file, then the
// application's own name. ResolveHelpFile is called directly and does not store its result, so
// each step checks the disk anew.
TEST_F(HelpUnitTest, FormAndApplicationHelpFilesAreLookedForBesideTheApplication)
{
    start();
    TQOBAHelpViewer* viewer = QOBAHelpUnit::viewer();
    ASSERT_NE(viewer, nullptr);
    for (const char* name : {"Formhilfe.chm", "App.chm"}) {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    m_screen->form = HelpScreen::Form{"Form1", false, true, "Formhilfe.hlp"};
    // Set while the form still has its own help file, which shows that the form's entry goes
    // first.
    m_screen->applicationHelp = "unter/App";
    EXPECT_EQ(viewer->ResolveHelpFile(), m_dir.filePath("Formhilfe.chm"));
    // A form without a window is passed over, so "unter/App" is now used. Its subfolder is kept
    // and ".chm" added, and as only App.chm in the upper folder exists, the path is reported
    // missing.
    m_screen->form->hasWindow = false;
    EXPECT_TRUE(viewer->ResolveHelpFile().isEmpty()) << "missing, so reported";
    EXPECT_EQ(m_ui.messages(), QStringList({"Sorry, the HelpFile\r" + m_dir.path() + "/unter/App.chm\rdoes not exists."}));
    m_screen->applicationHelp = "App.hlp";
    EXPECT_EQ(viewer->ResolveHelpFile(), m_dir.filePath("App.chm"));
    m_screen->applicationHelp.clear();
    EXPECT_EQ(viewer->ResolveHelpFile(), m_chm);
}

// First asks the viewer directly, then sends requests through the help manager to see which ones
// reach the library. The viewer's number is 2 because the WinHelp viewer is already in the
// manager's list.
TEST_F(HelpUnitTest, ViewerAnswersAndHandsContentsAndIndexToTheLibrary)
{
    start();
    TQOBAHelpViewer* viewer = QOBAHelpUnit::viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->viewerName(), "HtmlHelp");
    EXPECT_EQ(viewer->ViewerNumber, 2);
    EXPECT_EQ(viewer->helpManager(), &m_manager);
    EXPECT_EQ(viewer->understandsKeyword("irgendwas"), 1);
    EXPECT_EQ(viewer->helpStrings("Export"), QStringList({"HtmlHelp: Export"}));
    EXPECT_TRUE(viewer->canShowTableOfContents());
    EXPECT_TRUE(viewer->understandsTopic("x"));
    EXPECT_TRUE(viewer->understandsContext(1, "y"));
    EXPECT_FALSE(viewer->callWinHelp(kCaller, m_chm, 3, 0));

    // Through the help manager, with the WinHelp viewer asking the tester first.
    m_manager.showTableOfContents();
    m_manager.showHelp("Export", QString());
    m_manager.showTopicHelp("Pultimp.htm", QString());
    EXPECT_FALSE(m_manager.helpCommand(3, 0));
    viewer->softShutDown();
    // Contents and index pass the bare help file, and only the index carries a text, the keyword,
    // as its data. A topic is joined to the file with "::/". Closing all windows takes neither a
    // caller nor a file.
    EXPECT_EQ(calls(), QList<Call>({{kCaller, m_chm, htmlhelp::HH_DISPLAY_TOC, quintptr(0)},
                                    {kCaller, m_chm, htmlhelp::HH_DISPLAY_INDEX, QStringLiteral("Export")},
                                    topicCall(m_chm + "::/Pultimp.htm"),
                                    {0, QString(), htmlhelp::HH_CLOSE_ALL, quintptr(0)}}));
    EXPECT_TRUE(m_manager.winHelpViewer().requests() == QStringList({"command: 3"})) << "WinHelp declined the rest";
}

// The viewer has number 2, so both answers are 2 - 1 = 1, with three keywords as well as with an
// empty list. The tester's refusals are what lets requests pass the WinHelp viewer.
TEST_F(HelpUnitTest, SelectorChoosesTheHtmlHelpViewerAndTheTesterSaysNo)
{
    start();
    TQOBAHelpSelector* selector = QOBAHelpUnit::selector();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(m_manager.helpSelector().get(), selector);
    EXPECT_EQ(selector->selectKeyword({"a", "b", "c"}), 1);
    EXPECT_EQ(selector->tableOfContents({}), 1);

    TQOBAHelpTester* tester = QOBAHelpUnit::tester();
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(m_manager.winHelpViewer().tester().get(), tester);
    EXPECT_FALSE(tester->canShowALink("a", "f"));
    EXPECT_FALSE(tester->canShowTopic("t", "f"));
    EXPECT_FALSE(tester->canShowContext(1, "f"));
    EXPECT_TRUE(tester->helpStrings("a").isEmpty());
    EXPECT_TRUE(tester->helpPath().isEmpty());
    EXPECT_TRUE(tester->defaultHelpFile().isEmpty());
}

// The unit is still running after this shutDown, so the library is alive and calls() may be read
// directly.
TEST_F(HelpUnitTest, ShutDownClosesTheWindowsAndRemovesTheTester)
{
    start();
    TQOBAHelpViewer* viewer = QOBAHelpUnit::viewer();
    viewer->shutDown();
    EXPECT_EQ(viewer->helpManager(), nullptr);
    EXPECT_EQ(m_manager.winHelpViewer().tester(), nullptr);
    EXPECT_EQ(calls(), QList<Call>({{0, QString(), htmlhelp::HH_CLOSE_ALL, quintptr(0)}}));
}

// Starting a second time without ending first must close the first run's windows, unload its
// library and take its viewer out of the first manager.
TEST_F(HelpUnitTest, StartingAgainEndsTheFirstRun)
{
    start();
    HelpManager other;
    QOBAHelpUnit::Setup setup;
    setup.helpManager = &other;
    setup.ui = &m_ui;
    setup.screen = m_screen;
    setup.loadLibrary = [] { return std::make_unique<RecordingHtmlHelp>(); };
    QOBAHelpUnit::startUp(std::move(setup));
    EXPECT_EQ(m_unloadedCalls, QList<Call>({{0, QString(), htmlhelp::HH_CLOSE_ALL, quintptr(0)}}));
    EXPECT_EQ(m_manager.viewers().size(), 1u) << "released from the first manager";
    EXPECT_EQ(other.viewers().size(), 2u);
    // The first library is gone by now, so the pointer to it is dropped.
    m_library = nullptr;
    // Ended here and not by the fixture, because the local manager in use would be destroyed
    // before m_unit is.
    QOBAHelpUnit::end();
}

// After the end the unit answers as if never started: no component, no viewer name, no last help
// file. The component object itself still exists at that point and is destroyed afterwards, which
// must also go well.
TEST_F(HelpUnitTest, UnitEndClosesTheWindowsAndReleasesTheViewer)
{
    start();
    TQOBAHelp help(&m_owner, m_ui);
    help.Topic = "Pultimp";
    help.Execute();
    // Removes the page call, so that the kept list holds just what ending the unit adds.
    m_library->calls.clear();
    m_library = nullptr;
    QOBAHelpUnit::end();
    EXPECT_EQ(m_unloadedCalls, QList<Call>({{0, QString(), htmlhelp::HH_CLOSE_ALL, quintptr(0)}}));
    EXPECT_EQ(m_manager.viewers().size(), 1u);
    EXPECT_EQ(m_manager.winHelpViewer().tester(), nullptr);
    EXPECT_EQ(m_manager.helpSelector(), nullptr);
    EXPECT_EQ(QOBAHelpUnit::registeredHelp(), nullptr);
    EXPECT_FALSE(QOBAHelpUnit::htmlHelpAvailable());
    EXPECT_TRUE(QOBAHelpUnit::viewerName().isEmpty());
    EXPECT_TRUE(QOBAHelpUnit::LastHelpFile().isEmpty());
    m_unit.reset(); // ends again: nothing left to do
}
