#pragma once

#include <QString>

#include <optional>

// What the help unit asks of the screen and the application: the active form and the
// application's file and help file. QtHelpScreen answers from the running application; tests
// set the answers.
class HelpScreen {
public:
    struct Form {
        QString name;            // the form's component name ("Form1")
        bool isMdiChild = false; // an MDI child window
        bool hasWindow = true;   // its window exists already
        QString helpFile;        // the form's own help file, empty when it names none
    };

    virtual ~HelpScreen() = default;

    // The form active on the screen, if any.
    virtual std::optional<Form> activeForm() const = 0;
    // The application's help file, empty when it names none.
    virtual QString applicationHelpFile() const = 0;
    // The full path of the application file.
    virtual QString applicationFilePath() const = 0;
};
