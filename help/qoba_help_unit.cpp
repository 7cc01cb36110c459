/*
 * Holds the help unit's state in one static object and connects the help viewer, selector and
 * tester to a help manager. startUp loads the library first and plugs in the rest only if that
 * succeeds; end closes the windows, unplugs the parts and unloads the library last. The accessors
 * read the same state, and those for the manager and the screen fall back to defaults outside a
 * run.
 */
#include "help/qoba_help_unit.h"

#include "help/qt_help_screen.h"
#include "help/tqoba_help_selector.h"
#include "help/tqoba_help_tester.h"
#include "help/tqoba_help_viewer.h"
#include "platform/htmlhelp/chm_html_help.h"
#include "platform/htmlhelp/help_manager.h"
#include "platform/htmlhelp/win_help_viewer.h"

#include <QThread>

#include <algorithm>

namespace {

// A non-null library is the sign that HTML help is available. The viewer, selector and tester are
// shared with the manager, while registered, manager and ui are borrowed and never deleted here.
struct UnitState {
    std::unique_ptr<HtmlHelpLibrary> library;
    std::shared_ptr<TQOBAHelpViewer> viewer;
    std::shared_ptr<TQOBAHelpSelector> selector;
    std::shared_ptr<TQOBAHelpTester> tester;
    TQOBAHelp* registered = nullptr;
    QString lastHelpFile;
    QString viewerName;
    HelpManager* manager = nullptr;
    Ui* ui = nullptr;
    std::shared_ptr<HelpScreen> screen;
    int unloadDelayMs = QOBAHelpUnit::kUnloadDelayMs;
};

// Built on first use, so callers do not depend on the order in which global objects are
// initialised.
UnitState& state()
{
    static UnitState unit;
    return unit;
}

// Undoes what start-up plugged into the help manager.
void unplug(UnitState& unit)
{
    // The parts are compared before they are removed, so a tester or selector that someone else
    // has set in the meantime stays in place.
    HelpManager& manager = QOBAHelpUnit::helpManager();
    if (unit.tester && manager.winHelpViewer().tester() == unit.tester)
        manager.winHelpViewer().setTester(nullptr);
    if (unit.selector && manager.helpSelector() == unit.selector)
        manager.assignHelpSelector(nullptr);
    unit.tester.reset();
    unit.selector.reset();
}

} // namespace

void QOBAHelpUnit::startUp(Setup setup)
{
    UnitState& unit = state();
    // Started twice: the first run ends first, so that no viewer stays behind in its manager.
    if (unit.library || unit.manager)
        end();
    unit.manager = setup.helpManager ? setup.helpManager : &HelpManager::application();
    unit.ui = setup.ui;
    unit.screen = setup.screen ? std::move(setup.screen) : std::make_shared<QtHelpScreen>();
    unit.viewerName = QStringLiteral("HtmlHelp");
    // A negative delay counts as 0, which makes end skip the wait.
    unit.unloadDelayMs = std::max(0, setup.unloadDelayMs);
    try {
        std::unique_ptr<HtmlHelpLibrary> library = setup.loadLibrary ? setup.loadLibrary() : ChmHtmlHelp::load();
        // The manager, ui and screen stay set, so the accessors keep working while
        // htmlHelpAvailable answers false.
        if (!library)
            return;
        unit.library = std::move(library);
        unit.viewer = std::make_shared<TQOBAHelpViewer>();
        unit.selector = std::make_shared<TQOBAHelpSelector>();
        unit.tester = std::make_shared<TQOBAHelpTester>();
        // The stored manager also marks the viewer as registered: the failure path and end release
        // the viewer only when it is set.
        unit.viewer->setHelpManager(unit.manager->registerViewer(unit.viewer));
        unit.manager->winHelpViewer().setTester(unit.tester);
        unit.manager->assignHelpSelector(unit.selector);
    } catch (...) {
        // The help stays unavailable; the program starts without it.
        if (unit.viewer && unit.viewer->helpManager())
            unit.manager->release(unit.viewer->ViewerNumber);
        // Tolerates parts that were not created yet, so it suits a start-up that failed at any
        // step.
        unplug(unit);
        unit.viewer.reset();
        unit.library.reset();
    }
}

void QOBAHelpUnit::end()
{
    UnitState& unit = state();
    if (unit.library) {
        // A component that outlives the run is no longer the registered one, and its destructor
        // then leaves the state alone.
        unit.registered = nullptr;
        if (unit.viewer && unit.viewer->helpManager()) {
            // Has to come before the viewer is released and the library is unloaded, because the
            // call goes through the library.
            unit.library->htmlHelp(0, QString(), htmlhelp::HH_CLOSE_ALL, quintptr(0));
            unit.manager->release(unit.viewer->ViewerNumber);
            unit.viewer->setHelpManager(nullptr);
        }
        unplug(unit);
        unit.viewer.reset();
        // Give closing help windows a moment before their library goes.
        if (unit.unloadDelayMs > 0)
            QThread::msleep(static_cast<unsigned long>(unit.unloadDelayMs));
        unit.library.reset();
    }
    // Also reached when no library was loaded, so a failed start-up leaves no borrowed pointers
    // behind either.
    unit.viewerName.clear();
    unit.lastHelpFile.clear();
    unit.manager = nullptr;
    unit.ui = nullptr;
    unit.screen.reset();
}

bool QOBAHelpUnit::htmlHelpAvailable() { return state().library != nullptr; }
HtmlHelpLibrary* QOBAHelpUnit::library() { return state().library.get(); }
TQOBAHelpViewer* QOBAHelpUnit::viewer() { return state().viewer.get(); }
TQOBAHelpSelector* QOBAHelpUnit::selector() { return state().selector.get(); }
TQOBAHelpTester* QOBAHelpUnit::tester() { return state().tester.get(); }
TQOBAHelp* QOBAHelpUnit::registeredHelp() { return state().registered; }
void QOBAHelpUnit::setRegisteredHelp(TQOBAHelp* help) { state().registered = help; }
QString& QOBAHelpUnit::LastHelpFile() { return state().lastHelpFile; }
const QString& QOBAHelpUnit::viewerName() { return state().viewerName; }
Ui* QOBAHelpUnit::ui() { return state().ui; }

HelpManager& QOBAHelpUnit::helpManager()
{
    // unplug relies on this too, which is why end clears the manager only after unplugging.
    UnitState& unit = state();
    return unit.manager ? *unit.manager : HelpManager::application();
}

HelpSystem& QOBAHelpUnit::helpSystem() { return helpManager(); }

HelpScreen& QOBAHelpUnit::screen()
{
    UnitState& unit = state();
    if (!unit.screen)
        unit.screen = std::make_shared<QtHelpScreen>();
    return *unit.screen;
}
