#include "app/application.h"

#include "app/tform1.h"
#include "app/tform2.h"
#include "help/qoba_help_unit.h"
#include "olecontainer/tolecontainer.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/system/time_zone.h"
#include "platform/ui/date_time.h"
#include "platform/ui/qt_application.h"
#include "platform/ui/qt_ui.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>


Application::Application(Ui& ui, const Clock& clock)
{
    // A verb a user starts on an object container fails without a server; the message goes
    // to the default error handling.
    TOleContainer::setErrorHandler([&ui](const QString& message) { ui.showError(message); });
    // So does a paste the working document refuses.
    RichViewEdit::setErrorHandler([&ui](const QString& message) { ui.showError(message); });
    // Created first, Form1 is the main window: closing it ends the message loop, as Form2 is
    // never visible.
    m_form1 = std::make_unique<TForm1>(ui, clock);
    Form1 = m_form1.get();
    m_form1->setWindowIcon(windowIcon());
    m_form2 = std::make_unique<TForm2>();
    Form2 = m_form2.get();
}

Application::~Application()
{
    m_form2.reset();
    m_form1.reset();
    TOleContainer::setErrorHandler({});
    RichViewEdit::setErrorHandler({});
}

// Outside any namespace, as the resource's initialiser is declared there; in a static library
// the resources are linked only when named.
static void initIconResource() { Q_INIT_RESOURCE(pultimp_icon); }

QIcon Application::windowIcon()
{
    initIconResource();
    return QIcon(QStringLiteral(":/pultimp/pultimp.svg"));
}

QString Application::title() { return QStringLiteral("Lehrpult Importdatei aus Textdokument erstellen"); }

bool Application::showMainWindow()
{
    m_form1->show();
    return !m_form1->terminateRequested();
}

int runPultimp(int argc, char** argv)
{
    pinSystemTimeZone(); // the clock is read for every lesson
    QtApplication qtApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pultimp"));
    QApplication::setWindowIcon(Application::windowIcon()); // the help window's too
    // The platform's own dialogs (file dialogs, standard buttons) speak the user's language, as
    // the system dialogs do; without an installed translation they stay English.
    QTranslator platformTexts;
    if (platformTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&platformTexts);
    QtUi ui(Application::title());
    qtApplication.setErrorUi(&ui);
    // The help unit starts before the windows are created and ends after they are gone.
    QOBAHelpUnit::Setup helpSetup;
    helpSetup.ui = &ui;
    const QOBAHelpUnit::Running helpUnit(std::move(helpSetup));
    SystemClock clock;
    Application application(ui, clock);
    // Boxes shown right after a dialog closed, when no window is active, stand over it too.
    ui.setMainWindow(&application.form1());
    QObject::connect(&application.form1(), &TForm1::terminate, &qtApplication, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!application.showMainWindow())
        return 0;
    return QApplication::exec();
}
