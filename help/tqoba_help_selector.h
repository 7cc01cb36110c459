#pragma once

#include "platform/htmlhelp/help_selector.h"

// The help selector: whenever several viewers offer help, it chooses the HTML help viewer.
class TQOBAHelpSelector : public HelpSelector {
public:
    // Both return the HTML help viewer's number minus one (-1 once the viewer is gone).
    int selectKeyword(const QStringList& keywords) override;
    int tableOfContents(const QStringList& contents) override;
};
