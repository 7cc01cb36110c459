#include "platform/ui/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

QWidget* dialogParent() { return QApplication::activeWindow(); }

// Shows the dialog set up for open or save and copies the user's choice back.
bool runFileDialog(FileDialog& settings, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(dialogParent());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The platform's save dialog asks nothing before overwriting a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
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
        // A description that already names its patterns in parentheses is shown as it is.
        const QString named = QLatin1Char('(') + patterns + QLatin1Char(')');
        if (description.endsWith(named))
            result.append(description);
        else
            result.append((description.isEmpty() ? QString() : description + QLatin1Char(' ')) + named);
    }
    return result;
}

void QtUi::showMessage(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, m_title, displayText(text), QMessageBox::Ok, dialogParent());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void QtUi::showError(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, m_title, displayText(message), QMessageBox::Ok, dialogParent());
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

bool QtUi::executeOpenDialog(FileDialog& dialog) { return runFileDialog(dialog, QFileDialog::AcceptOpen); }

bool QtUi::executeSaveDialog(FileDialog& dialog) { return runFileDialog(dialog, QFileDialog::AcceptSave); }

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
