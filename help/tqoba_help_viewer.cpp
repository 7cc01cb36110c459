/*
 * Turns help requests into HTML help library calls. A request for contents, index or topic first
 * settles the help file through helpFileForRequest, stops if that is empty, and else goes to the
 * library with the help manager's window as caller. A context request takes a detour: it puts a
 * topic on the registered component and lets that execute. The help file last found, the library
 * and the component are held by the unit, not by the viewer.
 */
#include "help/tqoba_help_viewer.h"

#include "help/help_file_names.h"
#include "help/help_screen.h"
#include "help/qoba_help_unit.h"
#include "help/tqoba_help.h"
#include "help/tqoba_help_tester.h"
#include "platform/htmlhelp/help_manager.h"
#include "platform/htmlhelp/html_help_library.h"
#include "platform/htmlhelp/win_help_viewer.h"
#include "platform/ui/ui.h"

#include <QDir>
#include <QFileInfo>

const QString TQOBAHelpViewer::kMissingFilePrefix = QStringLiteral("Sorry, the HelpFile");
const QString TQOBAHelpViewer::kMissingFileSuffix = QStringLiteral("does not exists.");

namespace {

const quintptr kNoData = 0;

// Places the file in the application's folder and forces the extension: for /opt/pult/Pultimp and
// "Formhilfe.hlp" the result is /opt/pult/Formhilfe.chm.
QString besideApplication(const QString& applicationFile, const QString& helpFile)
{
    return QFileInfo(applicationFile).absolutePath() + QDir::separator()
        + helpfilenames::changeFileExt(helpFile, QStringLiteral(".chm"));
}

// Without a loaded library the call is dropped silently, so callers need no check of their own.
void callHtmlHelp(htmlhelp::WindowHandle caller, const QString& file, unsigned command, const htmlhelp::CommandData& data)
{
    if (HtmlHelpLibrary* library = QOBAHelpUnit::library())
        library->htmlHelp(caller, file, command, data);
}

} // namespace

QString TQOBAHelpViewer::ResolveHelpFile()
{
    const HelpScreen& screen = QOBAHelpUnit::screen();
    const QString applicationFile = screen.applicationFilePath();
    QString result;
    const std::optional<HelpScreen::Form> form = screen.activeForm();
    // A form that has no window or names no help file does not end the search; the application's
    // help file is tried next.
    if (form && form->hasWindow && !form->helpFile.isEmpty())
        result = besideApplication(applicationFile, form->helpFile);
    else if (const QString applicationHelp = screen.applicationHelpFile(); !applicationHelp.isEmpty())
        result = besideApplication(applicationFile, applicationHelp);
    else
        result = helpfilenames::changeFileExt(applicationFile, QStringLiteral(".chm"));

    // A path equal to the last one found skips the disk check, and with it the message.
    if (result != QOBAHelpUnit::LastHelpFile() && !QFileInfo::exists(result)) {
        if (Ui* ui = QOBAHelpUnit::ui())
            ui->showMessage(kMissingFilePrefix + u'\r' + QDir::toNativeSeparators(result) + u'\r' + kMissingFileSuffix);
        result.clear();
    }
    return result;
}

QString TQOBAHelpViewer::helpFileForRequest()
{
    // A failure stores the empty string and so forgets the earlier file; the next request then
    // checks the disk again.
    QOBAHelpUnit::LastHelpFile() = ResolveHelpFile();
    return QOBAHelpUnit::LastHelpFile();
}

htmlhelp::WindowHandle TQOBAHelpViewer::callerWindow() const { return m_helpManager ? m_helpManager->handle() : 0; }

QString TQOBAHelpViewer::viewerName() { return QOBAHelpUnit::viewerName(); }

int TQOBAHelpViewer::understandsKeyword(const QString&) { return 1; }

QStringList TQOBAHelpViewer::helpStrings(const QString& keyword)
{
    return {viewerName() + QStringLiteral(": ") + keyword};
}

bool TQOBAHelpViewer::canShowTableOfContents() { return true; }

void TQOBAHelpViewer::showTableOfContents()
{
    const QString file = helpFileForRequest();
    if (!file.isEmpty())
        callHtmlHelp(callerWindow(), file, htmlhelp::HH_DISPLAY_TOC, kNoData);
}

void TQOBAHelpViewer::showHelp(const QString& keyword)
{
    const QString file = helpFileForRequest();
    if (!file.isEmpty())
        callHtmlHelp(callerWindow(), file, htmlhelp::HH_DISPLAY_INDEX, keyword);
}

void TQOBAHelpViewer::notifyViewerNumber(int number) { ViewerNumber = number; }

void TQOBAHelpViewer::softShutDown() { callHtmlHelp(0, QString(), htmlhelp::HH_CLOSE_ALL, kNoData); }

// Has to run while the library is still loaded, or the open help windows are not closed.
void TQOBAHelpViewer::shutDown()
{
    softShutDown();
    m_helpManager = nullptr;
    WinHelpViewer& winHelp = QOBAHelpUnit::helpManager().winHelpViewer();
    // Takes away only the unit's own tester; one that was set by somebody else stays.
    if (winHelp.tester().get() == QOBAHelpUnit::tester())
        winHelp.setTester(nullptr);
}

bool TQOBAHelpViewer::understandsTopic(const QString&) { return true; }

void TQOBAHelpViewer::displayTopic(const QString& topic)
{
    const QString file = helpFileForRequest();
    if (!file.isEmpty())
        callHtmlHelp(callerWindow(), file + QStringLiteral("::/") + topic, htmlhelp::HH_DISPLAY_TOPIC, kNoData);
}

bool TQOBAHelpViewer::understandsContext(int, const QString&) { return true; }

void TQOBAHelpViewer::displayHelpByContext(int contextId, const QString&)
{
    TQOBAHelp* help = QOBAHelpUnit::registeredHelp();
    if (!help)
        return;
    // A topic already set wins over the number. Below ContextBase the topic stays empty and
    // Execute falls back on the active form: with a base of 1000, 1234 gives TOPIC1234 and 999 the
    // form's page.
    if (help->Topic.isEmpty() && contextId >= help->ContextBase)
        help->Topic = QStringLiteral("TOPIC") + QString::number(contextId);
    help->Execute();
}

bool TQOBAHelpViewer::callWinHelp(htmlhelp::WindowHandle, const QString&, unsigned, quintptr) { return false; }
