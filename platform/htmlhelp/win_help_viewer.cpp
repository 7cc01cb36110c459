/*
 * Answers the help manager's questions on behalf of the WinHelp engine and notes requests as text
 * lines. A tester, when set, decides on keywords, topics and contexts; without one the answer is
 * yes. The methods that show help do not ask again, so they rely on the caller having asked first.
 */
#include "platform/htmlhelp/win_help_viewer.h"

#include "platform/htmlhelp/help_manager_access.h"
#include "platform/htmlhelp/win_help_tester.h"

QString WinHelpViewer::helpFile() const
{
    // The tester's file replaces the application's altogether: if it is empty, the manager is not
    // asked.
    if (m_tester)
        return m_tester->defaultHelpFile();
    return m_manager ? m_manager->helpFile() : QString();
}

QString WinHelpViewer::viewerName() { return QStringLiteral("WinHelp"); }

int WinHelpViewer::understandsKeyword(const QString& keyword)
{
    if (m_tester)
        return m_tester->canShowALink(keyword, helpFile()) ? 1 : 0;
    return 1;
}

QStringList WinHelpViewer::helpStrings(const QString& keyword)
{
    if (m_tester)
        return m_tester->helpStrings(keyword);
    return {viewerName() + QStringLiteral(": ") + keyword};
}

// The old engine showed a contents page only for a help file it knew.
bool WinHelpViewer::canShowTableOfContents() { return !helpFile().isEmpty(); }

void WinHelpViewer::showTableOfContents() { m_requests.append(QStringLiteral("contents")); }

void WinHelpViewer::showHelp(const QString& keyword) { m_requests.append(QStringLiteral("keyword: ") + keyword); }

bool WinHelpViewer::understandsTopic(const QString& topic)
{
    return m_tester ? m_tester->canShowTopic(topic, helpFile()) : true;
}

void WinHelpViewer::displayTopic(const QString& topic) { m_requests.append(QStringLiteral("topic: ") + topic); }

bool WinHelpViewer::understandsContext(int contextId, const QString& helpFileName)
{
    // A file named by the caller goes to the tester unchanged; only an empty name is replaced by
    // the default.
    return m_tester ? m_tester->canShowContext(contextId, helpFileName.isEmpty() ? helpFile() : helpFileName) : true;
}

void WinHelpViewer::displayHelpByContext(int contextId, const QString&)
{
    m_requests.append(QStringLiteral("context: ") + QString::number(contextId));
}

bool WinHelpViewer::callWinHelp(htmlhelp::WindowHandle, const QString&, unsigned command, quintptr)
{
    // Noted although declined, so requests() also lists commands that a later viewer took.
    m_requests.append(QStringLiteral("command: ") + QString::number(command));
    return false; // no WinHelp engine here to take it
}
