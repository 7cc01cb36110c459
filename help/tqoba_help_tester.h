#pragma once

#include "platform/htmlhelp/win_help_tester.h"

// The WinHelp viewer's tester: says no to everything, so that the WinHelp viewer declines every
// request and the HTML help viewer gets it.
class TQOBAHelpTester : public WinHelpTester {
public:
    bool canShowALink(const QString&, const QString&) override { return false; }
    bool canShowTopic(const QString&, const QString&) override { return false; }
    bool canShowContext(int, const QString&) override { return false; }
    QStringList helpStrings(const QString&) override { return {}; }
    QString helpPath() override { return {}; }
    QString defaultHelpFile() override { return {}; }
};
