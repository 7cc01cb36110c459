#pragma once

#include "platform/htmlhelp/help_manager_access.h"
#include "platform/htmlhelp/help_system.h"

#include <functional>
#include <memory>
#include <vector>

class CustomHelpViewer;
class WinHelpViewer;

// The application's help manager: it keeps the registered viewers and routes the help system's
// requests to them.
//
// Viewers are numbered from 1 in order of registration; the WinHelp viewer is registered at
// construction and is number 1. Routing:
// - a topic or a context number goes to the first viewer (in number order) that implements
//   ExtendedHelpViewer and understands it; when none does, nothing is shown;
// - a keyword goes to the viewer that understands it; when several do, the help selector (if one
//   is assigned) chooses, otherwise the first of them;
// - the table of contents likewise, among the viewers that can show one;
// - a help command goes to each WinHelpCommandViewer until one takes it.
// Destroying the manager shuts every viewer still registered down.
class HelpManager : public HelpSystem, public HelpManagerAccess {
public:
    HelpManager();
    ~HelpManager() override;
    HelpManager(const HelpManager&) = delete;
    HelpManager& operator=(const HelpManager&) = delete;

    // The process's help manager, used by the application.
    static HelpManager& application();

    // Registers viewer: gives it its number (notifyViewerNumber) and returns the manager's side
    // for it, valid until the viewer is released or the manager destroyed.
    HelpManagerAccess* registerViewer(std::shared_ptr<CustomHelpViewer> viewer);
    WinHelpViewer& winHelpViewer() const { return *m_winHelp; }
    // The registered viewers, in number order (released ones are left out).
    std::vector<std::shared_ptr<CustomHelpViewer>> viewers() const;
    const std::shared_ptr<HelpSelector>& helpSelector() const { return m_selector; }

    // The application's help file (empty: none).
    void setHelpFile(const QString& helpFile) { m_helpFile = helpFile; }
    // Where handle() comes from; by default the active window of the application.
    void setHandleProvider(std::function<htmlhelp::WindowHandle()> provider) { m_handleProvider = std::move(provider); }

    // HelpSystem
    void showHelp(const QString& keyword, const QString& helpFile) override;
    void showContextHelp(int contextId, const QString& helpFile) override;
    void showTableOfContents() override;
    void showTopicHelp(const QString& topic, const QString& helpFile) override;
    bool helpCommand(unsigned command, quintptr data) override;
    void assignHelpSelector(std::shared_ptr<HelpSelector> selector) override { m_selector = std::move(selector); }

    // HelpManagerAccess
    QString helpFile() const override { return m_helpFile; }
    htmlhelp::WindowHandle handle() const override;
    void release(int viewerNumber) override;

private:
    // One slot per number ever given; a released slot is empty.
    std::vector<std::shared_ptr<CustomHelpViewer>> m_viewers;
    std::shared_ptr<WinHelpViewer> m_winHelp;
    std::shared_ptr<HelpSelector> m_selector;
    QString m_helpFile;
    std::function<htmlhelp::WindowHandle()> m_handleProvider;
};
