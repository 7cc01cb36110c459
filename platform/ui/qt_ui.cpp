#include "platform/ui/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

// Shows the dialog set up for open or save and copies the user's choice back. A dialog set up
// without a folder starts in startFolder when one is given.
bool runFileDialog(QWidget* parent, FileDialog& settings, QFileDialog::AcceptMode mode, const QString& startFolder = {})
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // A typed name of a file that does not exist is handed on as well, so that the load says
    // what is wrong with it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The platform's save dialog asks nothing before overwriting a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // The filters are shown by their descriptions alone, exactly as the system words them; a
    // desktop's own dialog would word them its way (or drop the part in parentheses).
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!settings.title.isEmpty())
        dialog.setWindowTitle(settings.title);
    const QStringList filters = QtUi::nameFilters(settings.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = settings.filterIndex >= 1 && settings.filterIndex <= filters.size() ? settings.filterIndex : 1;
        dialog.selectNameFilter(filters.at(index - 1));
    }
    dialog.setDefaultSuffix(settings.defaultExt);
    if (!settings.initialDir.isEmpty())
        dialog.setDirectory(QDir::fromNativeSeparators(settings.initialDir));
    else if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (!settings.fileName.isEmpty())
        dialog.selectFile(QDir::fromNativeSeparators(settings.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    settings.fileName = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        settings.filterIndex = static_cast<int>(chosen) + 1;
    return true;
}

} // namespace

QtUi::~QtUi()
{
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

QString QtUi::displayText(const QString& text)
{
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

QStringList QtUi::nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString patterns = parts.at(i + 1).trimmed();
        if (patterns.isEmpty())
            continue;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The dialog takes the patterns from the last parentheses and shows what stands before
        // them, so the description is shown as it is, whatever parentheses it has itself.
        result.append((description.isEmpty() ? patterns : description) + QStringLiteral(" (") + patterns
                      + QLatin1Char(')'));
    }
    return result;
}

void QtUi::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, m_title, displayText(text), QMessageBox::Ok,
                    dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtUi::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, m_title, displayText(message), QMessageBox::Ok,
                    dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtUi::confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), displayText(text), QMessageBox::NoButton,
                    dialogParent());
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

bool QtUi::executeOpenDialog(FileDialog& dialog)
{
    // Documents are opened from the current folder, or from where the last one came from; Qt
    // would start in the folder of any dialog before, the export folder after an export.
    const QString start = m_lastOpenFolder.isEmpty() ? QDir::currentPath() : m_lastOpenFolder;
    if (!runFileDialog(dialogParent(), dialog, QFileDialog::AcceptOpen, start))
        return false;
    m_lastOpenFolder = QFileInfo(QDir::fromNativeSeparators(dialog.fileName)).absolutePath();
    return true;
}

bool QtUi::executeSaveDialog(FileDialog& dialog) { return runFileDialog(dialogParent(), dialog, QFileDialog::AcceptSave); }

QWidget* QtUi::dialogParent() const
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return m_mainWindow.data();
}

void QtUi::setFocus(QWidget* widget)
{
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
}

void QtUi::setBusyCursor(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUi::beep() { QApplication::beep(); }
