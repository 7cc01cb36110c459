#include "app/application.h"

#include "app/tform1.h"
#include "app/tform2.h"
#include "platform/ui/scripted_ui.h"

#include <QApplication>

#include <memory>

int runPultimp(int argc, char** argv)
{
    QApplication application(argc, argv);
    ScriptedUi ui;
    SystemClock clock;
    auto form1 = std::make_unique<TForm1>(ui, clock);
    Form1 = form1.get();
    auto form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    Form1->show();
    if (Form1->terminateRequested())
        return 0;
    return QApplication::exec();
}
