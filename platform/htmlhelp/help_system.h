#pragma once

#include <QString>

#include <memory>

class HelpSelector;

// The application's help system: where the application and its components send help requests.
// Each request goes to the registered viewers (see HelpManager for the rules).
class HelpSystem {
public:
    virtual ~HelpSystem() = default;

    virtual void showHelp(const QString& keyword, const QString& helpFile) = 0;
    virtual void showContextHelp(int contextId, const QString& helpFile) = 0;
    virtual void showTableOfContents() = 0;
    virtual void showTopicHelp(const QString& topic, const QString& helpFile) = 0;
    // The old WinHelp command route (the application's help command); true when a viewer took it.
    virtual bool helpCommand(unsigned command, quintptr data) = 0;
    virtual void assignHelpSelector(std::shared_ptr<HelpSelector> selector) = 0;
};
