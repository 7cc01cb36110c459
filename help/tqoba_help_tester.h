#pragma once

#include "platform/htmlhelp/win_help_tester.h"

// The WinHelp viewer's tester: says no to everything, so that the WinHelp viewer declines every
// request and the HTML help viewer gets it.
class TQOBAHelpTester : public DecliningWinHelpTester {};
