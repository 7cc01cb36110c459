/*
 * Takes the check command from its arguments to its exit status. The document is opened through
 * the program's own forms, with a scripted UI in place of dialogs, then prepared and examined by a
 * DocumentCheck, whose report goes line by line to the output writer. Errors from the opening and
 * preparing steps are read back from the UI's log, which is why run() notes the log's size before
 * each of them. Early failures share one route that writes a single line and returns status 2.
 */
#include "tools/check_command.h"

#include "app/application.h"
#include "app/tform1.h"
#include "app/tform2.h"
#include "platform/richedit/rich_edit.h"
#include "platform/ui/default_error_handling.h"
#include "platform/ui/scripted_ui.h"
#include "tools/document_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <memory>

namespace {

// Looks only at entries from index `from` on and cuts off the 7 characters of "error: ". An empty
// result means that no error was logged.
QString firstErrorSince(const ScriptedUi& ui, qsizetype from)
{
    for (qsizetype i = from; i < ui.log.size(); ++i) {
        if (ui.log[i].startsWith(QLatin1String("error: ")))
            return ui.log[i].mid(7);
    }
    return {};
}

} // namespace

QString CheckCommand::usage()
{
    return QStringLiteral("pultimp-cli check DOKUMENT [--json]");
}

int CheckCommand::fail(int status, const QString& reason)
{
    // The program's messages can contain line breaks, but the error writer must get exactly one
    // line per failure.
    QString line = reason;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_err(QStringLiteral("pultimp-cli: ") + line.simplified());
    return status;
}

int CheckCommand::run(const QStringList& arguments)
{
    bool json = false;
    QStringList positional;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--json"))
            json = true;
        else if (argument.startsWith(QLatin1String("--")))
            return fail(2, QStringLiteral("unbekannte Option %1; Aufruf: %2").arg(argument, usage()));
        else
            positional.append(argument);
    }
    if (positional.size() != 1)
        return fail(2, QStringLiteral("Aufruf: ") + usage());

    const QFileInfo document(positional.front());
    QFile probe(document.absoluteFilePath());
    if (!document.isFile() || !probe.open(QIODevice::ReadOnly))
        return fail(2,
            QStringLiteral("Das Dokument \"%1\" kann nicht gelesen werden.")
                .arg(QDir::toNativeSeparators(document.filePath())));
    probe.close();

    // The windows as the program has them, never shown: so no working folder is looked for and
    // no working file is made.
    ScriptedUi ui;
    const SystemClock clock;
    const Application application(ui, clock);
    TForm1* const form1 = &application.form1();
    TForm2* const form2 = &application.form2();
    // Wraps the returns made once the forms exist, so that m_finish runs before `application` is
    // destroyed. The returns above it have no documents to finish.
    const auto finish = [this](int status) {
        if (m_finish)
            m_finish(status);
        return status;
    };
    form1->Editor->pauseLayout();

    qsizetype mark = ui.log.size();
    // The answer must be queued before the click, which asks for the file to open.
    ui.openAnswers.push_back(document.absoluteFilePath());
    runGuarded(ui, [&] { form1->WordBtnClick(); });
    if (const QString error = firstErrorSince(ui, mark); !error.isEmpty())
        return finish(fail(2, error));

    DocumentCheck check(*form1, *form2, ui);
    mark = ui.log.size();
    runGuarded(ui, [&] { check.prepare(); });
    if (const QString error = firstErrorSince(ui, mark); !error.isEmpty())
        return finish(fail(2, error));
    // As for the export: the lessons are made from the prepared document alone.
    form1->Editor->clearSourceDocument();

    const CheckReport report = check.check(QDir::toNativeSeparators(document.filePath()));
    if (json) {
        const QByteArray text = QJsonDocument(report.json()).toJson(QJsonDocument::Indented);
        // Trimming removes the final newline, which would otherwise come out as an empty last
        // line.
        for (const QByteArray& line : text.trimmed().split('\n'))
            m_out(QString::fromUtf8(line));
    } else {
        for (const QString& line : report.textLines())
            m_out(line);
    }
    return finish(report.exitStatus());
}
