#pragma once

#include "platform/htmlhelp/custom_help_viewer.h"
#include "platform/htmlhelp/extended_help_viewer.h"
#include "platform/htmlhelp/win_help_command_viewer.h"

#include <memory>

class HelpManagerAccess;
class WinHelpTester;

// The platform's old WinHelp viewer, registered first with every HelpManager. Without a tester
// it claims every request, as the old help engine did; with one it offers only what the tester
// allows. This platform has no WinHelp engine, so a request it takes shows nothing; it is only
// noted in requests().
class WinHelpViewer : public CustomHelpViewer, public ExtendedHelpViewer, public WinHelpCommandViewer {
public:
    void setTester(std::shared_ptr<WinHelpTester> tester) { m_tester = std::move(tester); }
    const std::shared_ptr<WinHelpTester>& tester() const { return m_tester; }
    void setManager(HelpManagerAccess* manager) { m_manager = manager; }

    // The requests this viewer took, as "topic: x", "keyword: x", "context: n", "contents",
    // "command: n".
    const QStringList& requests() const { return m_requests; }

    QString viewerName() override;
    int understandsKeyword(const QString& keyword) override;
    QStringList helpStrings(const QString& keyword) override;
    bool canShowTableOfContents() override;
    void showTableOfContents() override;
    void showHelp(const QString& keyword) override;
    void notifyViewerNumber(int number) override { m_number = number; }
    void softShutDown() override {}
    void shutDown() override { m_manager = nullptr; }

    bool understandsTopic(const QString& topic) override;
    void displayTopic(const QString& topic) override;
    bool understandsContext(int contextId, const QString& helpFileName) override;
    void displayHelpByContext(int contextId, const QString& helpFileName) override;

    bool callWinHelp(htmlhelp::WindowHandle window, const QString& helpFile, unsigned command, quintptr data) override;

private:
    QString helpFile() const;

    std::shared_ptr<WinHelpTester> m_tester;
    HelpManagerAccess* m_manager = nullptr;
    int m_number = 0;
    QStringList m_requests;
};
