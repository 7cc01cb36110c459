#pragma once

#include "platform/htmlhelp/custom_help_viewer.h"
#include "platform/htmlhelp/extended_help_viewer.h"
#include "platform/htmlhelp/win_help_command_viewer.h"

class HelpManagerAccess;

// The HTML help viewer: registered with the help manager at unit start-up, it hands topics,
// keywords, context numbers and the table of contents to the HTML help library, for the help
// file beside the application file. A missing help file is reported through the unit's Ui with
// "Sorry, the HelpFile" and its path, and nothing is shown.
class TQOBAHelpViewer : public CustomHelpViewer, public ExtendedHelpViewer, public WinHelpCommandViewer {
public:
    int ViewerNumber = 0;

    // The help manager's side, as its registration returned it; nullptr once dropped.
    void setHelpManager(HelpManagerAccess* manager) { m_helpManager = manager; }
    HelpManagerAccess* helpManager() const { return m_helpManager; }

    // The help file of every request: the active form's or the application's help file beside
    // the application file, else the application file's path with ".chm". Empty (after the
    // message) when no such file exists; a path equal to LastHelpFile is not looked for again.
    QString ResolveHelpFile();

    // CustomHelpViewer
    QString viewerName() override;
    int understandsKeyword(const QString& keyword) override;
    QStringList helpStrings(const QString& keyword) override;
    bool canShowTableOfContents() override;
    void showTableOfContents() override;
    void showHelp(const QString& keyword) override;
    void notifyViewerNumber(int number) override;
    void softShutDown() override;
    void shutDown() override;

    // ExtendedHelpViewer
    bool understandsTopic(const QString& topic) override;
    void displayTopic(const QString& topic) override;
    bool understandsContext(int contextId, const QString& helpFileName) override;
    void displayHelpByContext(int contextId, const QString& helpFileName) override;

    // WinHelpCommandViewer: does nothing and returns false.
    bool callWinHelp(htmlhelp::WindowHandle window, const QString& helpFile, unsigned command, quintptr data) override;

    static const QString kMissingFilePrefix; // "Sorry, the HelpFile"
    static const QString kMissingFileSuffix; // "does not exists."

private:
    // Resolves the help file into LastHelpFile and returns it.
    QString helpFileForRequest();
    htmlhelp::WindowHandle callerWindow() const;

    HelpManagerAccess* m_helpManager = nullptr;
};
