#pragma once

#include "help/help_screen.h"

// The running application's screen: the active window (or, in a window with an MDI area, its
// active sub-window's widget, which counts as an MDI child); a form or the application names a
// help file of its own through the dynamic property "helpFile".
class QtHelpScreen : public HelpScreen {
public:
    std::optional<Form> activeForm() const override;
    QString applicationHelpFile() const override;
    QString applicationFilePath() const override;
};
