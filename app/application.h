#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class Clock;
class TForm1;
class TForm2;
class Ui;

// The start of the program after the platform's own start-up: sets the application title,
// creates Form1 (running FormCreate) and then Form2, and shows Form1 (running FormShow). The
// windows live as long as this object and are reachable through Form1 and Form2.
class Application {
public:
    // The Ui and the Clock outlive the object.
    Application(Ui& ui, const Clock& clock);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The title of the task-bar entry and the caption of every plain message box.
    static QString title();
    // The program's icon, the one the menu entry shows (drawn from SVG; without Qt's SVG
    // support the platform's default icon stays).
    static QIcon windowIcon();

    // Shows the main window. false when FormShow refused the start: the window stays hidden and
    // the application is to end without running its message loop.
    bool showMainWindow();

    TForm1& form1() const { return *m_form1; }
    TForm2& form2() const { return *m_form2; }

private:
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
};

// The process entry of Pultimp: reads no arguments of its own, runs the start and the message
// loop, and returns when the main window is closed or the start is refused.
int runPultimp(int argc, char** argv);
