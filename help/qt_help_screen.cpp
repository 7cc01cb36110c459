/*
 * Takes its answers from Qt's live state at each call and stores nothing between calls.
 */
#include "help/qt_help_screen.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

namespace {

const char* const kHelpFileProperty = "helpFile";

} // namespace

std::optional<HelpScreen::Form> QtHelpScreen::activeForm() const
{
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return std::nullopt;
    Form form;
    // The MDI area may lie at any depth in the window. Without an active sub-window that has a
    // widget, the outer window is the form.
    if (const auto* area = window->findChild<QMdiArea*>(); area && area->activeSubWindow() && area->activeSubWindow()->widget()) {
        QWidget* child = area->activeSubWindow()->widget();
        form.name = child->objectName();
        form.isMdiChild = true;
        form.helpFile = child->property(kHelpFileProperty).toString();
        return form;
    }
    form.name = window->objectName();
    // Reads a flag only; asking for the window's id instead would create the window.
    form.hasWindow = window->testAttribute(Qt::WA_WState_Created);
    form.helpFile = window->property(kHelpFileProperty).toString();
    return form;
}

QString QtHelpScreen::applicationHelpFile() const
{
    // Without an application object there is no property to read.
    return qApp ? qApp->property(kHelpFileProperty).toString() : QString();
}

QString QtHelpScreen::applicationFilePath() const { return QCoreApplication::applicationFilePath(); }
