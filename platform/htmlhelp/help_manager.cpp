/*
 * Routes help requests to the registered viewers in two ways. Topics, context numbers and help
 * commands walk the list from viewers() and stop at the first viewer that accepts. Keywords and
 * the table of contents go through chooseViewer, which works on the raw slots, so that a
 * selector's answer is a viewer number minus one. Both ways hold shared_ptr copies, so a viewer
 * that releases itself during a call is not destroyed under it.
 */
#include "platform/htmlhelp/help_manager.h"

#include "platform/htmlhelp/custom_help_viewer.h"
#include "platform/htmlhelp/extended_help_viewer.h"
#include "platform/htmlhelp/help_selector.h"
#include "platform/htmlhelp/win_help_command_viewer.h"
#include "platform/htmlhelp/win_help_viewer.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace {

// The viewer that is to answer of those that offer to: the only one, or of several the one the
// selector picks from a line per registered viewer (empty for those that do not offer; without
// a selector the first). nullptr when none offers or the selector picks none that does.
template <typename Offers, typename Line, typename Select>
std::shared_ptr<CustomHelpViewer> chooseViewer(std::vector<std::shared_ptr<CustomHelpViewer>> entries,
                                               HelpSelector* selector, Offers offers, Line line, Select select)
{
    QStringList lines;
    std::vector<size_t> offering;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool offered = entries[i] && offers(*entries[i]);
        lines.append(offered ? line(*entries[i]) : QString());
        if (offered)
            offering.push_back(i);
    }
    if (offering.empty())
        return nullptr;
    size_t chosen = offering.front();
    // The selector is asked only when there is a real choice.
    if (offering.size() > 1 && selector) {
        const int index = select(*selector, lines);
        // The index must name a viewer that offered, not merely lie in the list. With slots 1 and
        // 2 offering, the answers -1, 0 and 3 all end in nullptr.
        if (index < 0 || std::find(offering.begin(), offering.end(), static_cast<size_t>(index)) == offering.end())
            return nullptr;
        chosen = static_cast<size_t>(index);
    }
    return entries[chosen];
}

} // namespace

// The viewer is held twice, in slot 0 and in m_winHelp, so winHelpViewer() stays valid even after
// release(1).
HelpManager::HelpManager() : m_winHelp(std::make_shared<WinHelpViewer>())
{
    m_winHelp->setManager(registerViewer(m_winHelp));
}

HelpManager::~HelpManager()
{
    // A viewer may release itself while shutting down; work on a copy.
    const std::vector<std::shared_ptr<CustomHelpViewer>> remaining = viewers();
    for (const std::shared_ptr<CustomHelpViewer>& viewer : remaining)
        viewer->shutDown();
}

HelpManager& HelpManager::application()
{
    // Created at the first call and destroyed at process exit, which is when its viewers are shut
    // down.
    static HelpManager manager;
    return manager;
}

HelpManagerAccess* HelpManager::registerViewer(std::shared_ptr<CustomHelpViewer> viewer)
{
    // Stored before it is notified: the new size is the viewer's number, and a release from within
    // the notification finds its slot. The viewer must not be null.
    m_viewers.push_back(viewer);
    viewer->notifyViewerNumber(static_cast<int>(m_viewers.size()));
    return this;
}

std::vector<std::shared_ptr<CustomHelpViewer>> HelpManager::viewers() const
{
    std::vector<std::shared_ptr<CustomHelpViewer>> registered;
    for (const std::shared_ptr<CustomHelpViewer>& viewer : m_viewers) {
        if (viewer)
            registered.push_back(viewer);
    }
    return registered;
}

void HelpManager::release(int viewerNumber)
{
    // Empties the slot without erasing it, so later viewers keep their numbers. Numbers out of
    // range are ignored, and releasing twice changes nothing.
    if (viewerNumber >= 1 && viewerNumber <= static_cast<int>(m_viewers.size()))
        m_viewers[static_cast<size_t>(viewerNumber - 1)].reset();
}

htmlhelp::WindowHandle HelpManager::handle() const
{
    if (m_handleProvider)
        return m_handleProvider();
    QWidget* window = QApplication::activeWindow();
    // 0 when no window of the application is active.
    return window ? window->winId() : 0;
}

void HelpManager::showTopicHelp(const QString& topic, const QString&)
{
    for (const std::shared_ptr<CustomHelpViewer>& viewer : viewers()) {
        // A cast sideways between unrelated bases: it gives nullptr for a viewer that does not
        // implement the extended interface.
        auto* extended = dynamic_cast<ExtendedHelpViewer*>(viewer.get());
        if (extended && extended->understandsTopic(topic)) {
            extended->displayTopic(topic);
            return;
        }
    }
}

void HelpManager::showContextHelp(int contextId, const QString& helpFile)
{
    // An empty name stands for the application's help file; a given name takes precedence.
    const QString file = helpFile.isEmpty() ? m_helpFile : helpFile;
    for (const std::shared_ptr<CustomHelpViewer>& viewer : viewers()) {
        auto* extended = dynamic_cast<ExtendedHelpViewer*>(viewer.get());
        if (extended && extended->understandsContext(contextId, file)) {
            extended->displayHelpByContext(contextId, file);
            return;
        }
    }
}

void HelpManager::showHelp(const QString& keyword, const QString&)
{
    // A viewer offers when it reports at least one match. Its help strings are joined so that it
    // fills exactly one line for the selector.
    const std::shared_ptr<CustomHelpViewer> chosen = chooseViewer(
        m_viewers, m_selector.get(), [&](CustomHelpViewer& viewer) { return viewer.understandsKeyword(keyword) > 0; },
        [&](CustomHelpViewer& viewer) { return viewer.helpStrings(keyword).join(QStringLiteral(", ")); },
        [](HelpSelector& selector, const QStringList& lines) { return selector.selectKeyword(lines); });
    if (chosen)
        chosen->showHelp(keyword);
}

void HelpManager::showTableOfContents()
{
    const std::shared_ptr<CustomHelpViewer> chosen = chooseViewer(
        m_viewers, m_selector.get(), [](CustomHelpViewer& viewer) { return viewer.canShowTableOfContents(); },
        [](CustomHelpViewer& viewer) { return viewer.viewerName(); },
        [](HelpSelector& selector, const QStringList& lines) { return selector.tableOfContents(lines); });
    if (chosen)
        chosen->showTableOfContents();
}

bool HelpManager::helpCommand(unsigned command, quintptr data)
{
    for (const std::shared_ptr<CustomHelpViewer>& viewer : viewers()) {
        auto* special = dynamic_cast<WinHelpCommandViewer*>(viewer.get());
        // A viewer that refuses has already seen the command before the next one is asked.
        if (special && special->callWinHelp(handle(), m_helpFile, command, data))
            return true;
    }
    return false;
}
