#pragma once

#include <QString>

#include <functional>
#include <memory>

class HelpManager;
class HelpScreen;
class HelpSystem;
class HtmlHelpLibrary;
class TQOBAHelp;
class TQOBAHelpSelector;
class TQOBAHelpTester;
class TQOBAHelpViewer;
class Ui;

// The help unit's process-wide state and its start-up and end. Start-up loads the HTML help
// library and, when it loads, plugs the help viewer, the selector and the WinHelp tester into the
// help manager, so that every help request of the application ends in the HTML help. It runs
// before the application's windows are created; end runs when the process ends. Everything is
// used on the user-interface thread only.
class QOBAHelpUnit {
public:
    struct Setup {
        // Loads the HTML help library; nullptr when it cannot be loaded. Default: chmlib.
        std::function<std::unique_ptr<HtmlHelpLibrary>()> loadLibrary;
        // Default: HelpManager::application().
        HelpManager* helpManager = nullptr;
        // Where the viewer's messages go ("Sorry, the HelpFile"); must outlive the unit's run.
        Ui* ui = nullptr;
        // Default: QtHelpScreen.
        std::shared_ptr<HelpScreen> screen;
        // How long end waits for help windows to close; a run that never shows a window (the
        // headless front) has none to wait for.
        int unloadDelayMs = kUnloadDelayMs;
    };

    // Any failure leaves the HTML help unavailable; start-up never throws.
    static void startUp(Setup setup);
    static void end();

    // Start-up and end for a scope (the program's run, a test).
    class Running {
    public:
        explicit Running(Setup setup) { startUp(std::move(setup)); }
        ~Running() { end(); }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };

    // The library was loaded (and has its entry point).
    static bool htmlHelpAvailable();

    static HtmlHelpLibrary* library();
    static TQOBAHelpViewer* viewer();
    static TQOBAHelpSelector* selector();
    static TQOBAHelpTester* tester();
    // The one help component that exists, or nullptr.
    static TQOBAHelp* registeredHelp();
    static void setRegisteredHelp(TQOBAHelp* help);
    // The help file path of the latest viewer operation; empty at start.
    static QString& LastHelpFile();
    // "HtmlHelp" from start-up to end.
    static const QString& viewerName();
    static HelpManager& helpManager();
    static HelpSystem& helpSystem();
    static HelpScreen& screen();
    // nullptr before start-up.
    static Ui* ui();

    // How long end waits for help windows to close before it unloads the library.
    static constexpr int kUnloadDelayMs = 100;
};
