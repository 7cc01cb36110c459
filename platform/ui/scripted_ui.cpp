/*
 * Plays the user for code that talks to a Ui: calls are written to log as lines of text, and
 * questions and dialogs are answered from queues filled beforehand. An answer is used up from the
 * front, so the queues must follow the order of the calls. Both file dialogs share runDialog,
 * which also keeps a copy of the settings.
 */
#include "platform/ui/scripted_ui.h"

#include <QFileInfo>
#include <QWidget>

namespace {

// A confirmed dialog appends the default extension to a name typed without one.
QString withDefaultExtension(const QString& name, const QString& defaultExt)
{
    // With "xml", "lektion" becomes "lektion.xml", while "a.txt" stays as it is.
    if (defaultExt.isEmpty() || !QFileInfo(name).suffix().isEmpty())
        return name;
    return name + QLatin1Char('.') + defaultExt;
}

bool answerDialog(std::deque<std::optional<QString>>& answers, FileDialog& dialog)
{
    // An empty queue counts as a cancelled dialog, as does a queued answer without a value, which
    // is used up.
    if (answers.empty())
        return false;
    const std::optional<QString> answer = answers.front();
    answers.pop_front();
    if (!answer)
        return false;
    dialog.fileName = withDefaultExtension(*answer, dialog.defaultExt);
    return true;
}

} // namespace

void ScriptedUi::record(const QString& line)
{
    log.append(line);
    if (echo)
        echo(line);
}

void ScriptedUi::showMessage(const QString& text) { record(QStringLiteral("message: ") + text); }

void ScriptedUi::showError(const QString& message) { record(QStringLiteral("error: ") + message); }

bool ScriptedUi::confirm(const QString& text)
{
    record(QStringLiteral("confirm: ") + text);
    if (confirmAnswers.empty())
        return defaultConfirm;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

bool ScriptedUi::executeOpenDialog(FileDialog& dialog)
{
    return runDialog(QStringLiteral("open: "), openAnswers, dialog, lastOpenDialog);
}

bool ScriptedUi::executeSaveDialog(FileDialog& dialog)
{
    return runDialog(QStringLiteral("save: "), saveAnswers, dialog, lastSaveDialog);
}

bool ScriptedUi::runDialog(const QString& kind, std::deque<std::optional<QString>>& answers, FileDialog& dialog,
                           FileDialog& last)
{
    record(kind + dialog.filter);
    // Copied before the answer is applied, to hold the settings as the caller gave them; only the
    // file name is updated afterwards.
    last = dialog;
    const bool chosen = answerDialog(answers, dialog);
    last.fileName = dialog.fileName;
    return chosen;
}

void ScriptedUi::setFocus(QWidget* widget)
{
    record(QStringLiteral("focus: ") + (widget ? widget->objectName() : QString()));
}

void ScriptedUi::setBusyCursor(bool busy)
{
    m_busy = busy;
    record(busy ? QStringLiteral("busy") : QStringLiteral("default"));
}

void ScriptedUi::beep() { record(QStringLiteral("beep")); }

QStringList ScriptedUi::messages() const
{
    QStringList result;
    for (const QString& line : log) {
        // The numbers cut off are the prefix lengths, 9 for "message: " and 7 for "error: ".
        if (line.startsWith(QLatin1String("message: ")))
            result.append(line.mid(9));
        else if (line.startsWith(QLatin1String("error: ")))
            result.append(line.mid(7));
    }
    return result;
}
