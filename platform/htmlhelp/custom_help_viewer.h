#pragma once

#include <QString>
#include <QStringList>

// A help viewer as the help manager sees it. A viewer is registered with the HelpManager, gets
// its number through notifyViewerNumber and is asked, by keyword, whether it can help. Viewers
// that can also show topics and context numbers implement ExtendedHelpViewer as well; those that
// want the old WinHelp commands implement WinHelpCommandViewer. All calls come on the
// user-interface thread.
class CustomHelpViewer {
public:
    virtual ~CustomHelpViewer() = default;

    virtual QString viewerName() = 0;
    // How many matches the viewer has for keyword; 0 when it cannot help.
    virtual int understandsKeyword(const QString& keyword) = 0;
    // Lines describing the matches, for a selector to choose among viewers.
    virtual QStringList helpStrings(const QString& keyword) = 0;
    virtual bool canShowTableOfContents() = 0;
    virtual void showTableOfContents() = 0;
    virtual void showHelp(const QString& keyword) = 0;
    virtual void notifyViewerNumber(int number) = 0;
    // The application is about to end: close what is on show.
    virtual void softShutDown() = 0;
    // The help manager goes away: close, and drop the manager reference.
    virtual void shutDown() = 0;
};
