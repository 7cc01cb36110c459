/*
 * Presses the help button and compares the calls that reach a recording library with the messages
 * that reach ScriptedUi. The help unit is global state, so a test has to call startUnit before
 * FormShow, which creates the help component and hands it to the unit. SetUp ends the unit left
 * running before, and TearDown ends the test's unit and starts one on lasting objects. The scratch
 * folder holds the help file beside the name the fake screen gives for the program.
 */
#include "app/tform1.h"
#include "help/help_screen.h"
#include "help/qoba_help_unit.h"
#include "help/tqoba_help.h"
#include "platform/htmlhelp/help_manager.h"
#include "platform/htmlhelp/recording_html_help.h"
#include "platform/ui/date_time.h"
#include "platform/ui/scripted_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class FakeScreen : public HelpScreen {
public:
    QString applicationFile;
    std::optional<Form> activeForm() const override { return Form{"Form1", false, true, QString()}; }
    // Empty, so the screen itself names no help file; the tests still expect Pultimp.chm beside
    // applicationFile.
    QString applicationHelpFile() const override { return {}; }
    QString applicationFilePath() const override { return applicationFile; }
};

// Runs the help unit on a recording library (or none) for one test, with the application
// file "Pultimp" in a scratch folder that is also the current folder (inside "word_import"), and
// restarts it as the program has it afterwards.
class HelpButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_previous = QDir::currentPath();
        const QString folder = m_root.filePath("Lehrpult/word_import");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir::setCurrent(folder));
        m_screen->applicationFile = folder + "/Pultimp";
        m_chm = folder + "/Pultimp.chm";
        QFile file(m_chm);
        // Opening for writing is enough to make the file exist. It stays empty, as the recording
        // library is there to note calls.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The handle 7 comes back as the window in the expected Call, which shows that the
        // manager's provider was asked.
        m_manager.setHandleProvider([] { return htmlhelp::WindowHandle(7); });
        QOBAHelpUnit::end();
    }

    void TearDown() override
    {
        QOBAHelpUnit::end();
        QOBAHelpUnit::Setup setup;
        // This unit outlives the fixture, so it gets the static m_programUi; a pointer to m_ui
        // would dangle after the test.
        setup.ui = &m_programUi;
        QOBAHelpUnit::startUp(std::move(setup));
        QDir::setCurrent(m_previous);
    }

    // Starts the unit on this fixture's objects. With false the loader returns null, as on a
    // machine without the library, and m_library stays null, so such a test must not read its
    // calls.
    void startUnit(bool libraryLoads)
    {
        QOBAHelpUnit::Setup setup;
        setup.ui = &m_ui;
        setup.helpManager = &m_manager;
        setup.screen = m_screen;
        setup.loadLibrary = [this, libraryLoads]() -> std::unique_ptr<HtmlHelpLibrary> {
            if (!libraryLoads)
                return nullptr;
            auto library = std::make_unique<RecordingHtmlHelp>();
            // The raw pointer is taken before ownership passes to the unit, and it is good only
            // while the unit keeps the library.
            m_library = library.get();
            return library;
        };
        QOBAHelpUnit::startUp(std::move(setup));
    }

    QTemporaryDir m_root;
    QString m_previous;
    QString m_chm;
    HelpManager m_manager;
    ScriptedUi m_ui;
    static inline ScriptedUi m_programUi;
    std::shared_ptr<FakeScreen> m_screen = std::make_shared<FakeScreen>();
    RecordingHtmlHelp* m_library = nullptr;
    SystemClock m_clock;
};

using Call = RecordingHtmlHelp::Call;

} // namespace

TEST_F(HelpButton, FormShowCreatesTheHelpComponentOwnedByTheMainWindow)
{
    startUnit(true);
    TForm1 form(m_ui, m_clock);
    // The constructor alone makes no help component; the step belongs to FormShow.
    EXPECT_EQ(form.help(), nullptr);
    form.FormShow();
    ASSERT_NE(form.help(), nullptr);
    EXPECT_EQ(form.help()->parent(), &form);
    EXPECT_EQ(QOBAHelpUnit::registeredHelp(), form.help());
    EXPECT_EQ(form.help()->ContextBase, 1000);
    EXPECT_FALSE(form.baseFolder().isEmpty()) << "the start went on";
}

TEST_F(HelpButton, OpensPultimpHtmOfTheHelpFileBesideTheProgram)
{
    startUnit(true);
    TForm1 form(m_ui, m_clock);
    form.FormShow();
    m_ui.log.clear();
    form.HlpBtn->click();
    form.HlpBtn->click();
    // Two presses must give two equal calls: the second one opens the topic again and is not
    // swallowed.
    const Call expected{7, m_chm + "::/Pultimp.htm", htmlhelp::HH_DISPLAY_TOPIC, quintptr(0)};
    EXPECT_EQ(m_library->calls, QList<Call>({expected, expected}));
    EXPECT_TRUE(m_ui.log.isEmpty()) << m_ui.log.join('\n').toStdString();
}

TEST_F(HelpButton, WithoutTheHelpFileEveryPressSaysSo)
{
    startUnit(true);
    TForm1 form(m_ui, m_clock);
    form.FormShow();
    // Removed after FormShow, so the message can come only from a check made at the press and not
    // from one made at the start.
    QFile::remove(m_chm);
    m_ui.log.clear();
    for (int press = 0; press < 3; ++press)
        form.HlpBtn->click();
    EXPECT_EQ(m_ui.log, QStringList(3, "message: Sorry, the HelpFile\r" + m_chm + "\rdoes not exists."));
    EXPECT_TRUE(m_library->calls.isEmpty());
}

TEST_F(HelpButton, WithoutTheHtmlHelpLibraryTheStartSaysSoFirstAndGoesOn)
{
    startUnit(false);
    TForm1 form(m_ui, m_clock);
    // Cleared before FormShow, so front() is the first thing the start reports. Later messages are
    // allowed, and only the first is compared.
    m_ui.log.clear();
    form.FormShow();
    ASSERT_FALSE(m_ui.log.isEmpty());
    EXPECT_EQ(m_ui.log.front(), "message: " + TQOBAHelp::kUnavailableMessage);
    EXPECT_FALSE(form.baseFolder().isEmpty());
    m_ui.log.clear();
    form.HlpBtn->click();
    EXPECT_TRUE(m_ui.log.isEmpty()) << "the help button then shows nothing";
}
