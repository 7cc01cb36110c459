#include "tools/cli_command.h"

#include "app/tform1.h"
#include "app/tform2.h"
#include "help/qoba_help_unit.h"
#include "platform/richedit/rich_edit.h"
#include "platform/ui/default_error_handling.h"
#include "platform/ui/scripted_ui.h"
#include "tools/check_command.h"
#include "tools/export_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <map>
#include <memory>
#include <optional>

namespace {

// --name VALUE or --name=VALUE options and plain arguments.
struct ParsedArguments {
    QStringList positional;
    std::map<QString, QString> options;
    QString error;
};

ParsedArguments parse(const QStringList& arguments, const QStringList& valueOptions)
{
    ParsedArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1String("--"))) {
            parsed.positional.append(argument);
            continue;
        }
        QString name = argument.mid(2);
        QString value;
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            parsed.error = QStringLiteral("--%1 braucht einen Wert").arg(name);
            return parsed;
        }
        if (!valueOptions.contains(name)) {
            parsed.error = QStringLiteral("unbekannte Option --%1").arg(name);
            return parsed;
        }
        parsed.options[name] = value;
    }
    return parsed;
}

std::optional<QString> option(const ParsedArguments& parsed, const QString& name)
{
    const auto it = parsed.options.find(name);
    if (it == parsed.options.end())
        return std::nullopt;
    return it->second;
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

} // namespace

QString CliCommand::usage()
{
    return QStringLiteral(
        "Aufruf: pultimp-cli export DOKUMENT --user NAME --subject FACH [--out DATEI]\n"
        "        pultimp-cli inspect EXPORTDATEI\n"
        "        ") + CheckCommand::usage();
}

int CliCommand::fail(int status, const QString& reason)
{
    m_err(QStringLiteral("pultimp-cli: ") + oneLine(reason));
    return status;
}

int CliCommand::run(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return fail(2, oneLine(usage()));
    const QStringList rest = arguments.mid(1);
    if (arguments.front() == QLatin1String("export"))
        return runExport(rest);
    if (arguments.front() == QLatin1String("inspect"))
        return runInspect(rest);
    if (arguments.front() == QLatin1String("check"))
        return CheckCommand(m_out, m_err, m_finish).run(rest);
    return fail(2, QStringLiteral("unbekannter Befehl \"%1\"; %2").arg(arguments.front(), oneLine(usage())));
}

int CliCommand::runExport(const QStringList& arguments)
{
    const ParsedArguments parsed
        = parse(arguments, {QStringLiteral("user"), QStringLiteral("subject"), QStringLiteral("out")});
    if (!parsed.error.isEmpty())
        return fail(2, parsed.error);
    const std::optional<QString> user = option(parsed, QStringLiteral("user"));
    const std::optional<QString> subject = option(parsed, QStringLiteral("subject"));
    if (parsed.positional.size() != 1 || !user || !subject)
        return fail(2, oneLine(usage()));

    const QFileInfo document(parsed.positional.front());
    QFile probe(document.absoluteFilePath());
    if (!document.isFile() || !probe.open(QIODevice::ReadOnly))
        return fail(2, QStringLiteral("Das Dokument \"%1\" kann nicht gelesen werden.")
                           .arg(QDir::toNativeSeparators(document.filePath())));
    probe.close();

    // Every message and question the program would show in a box, one line per message line.
    ScriptedUi ui;
    ui.defaultConfirm = true;
    ui.echo = [this](const QString& line) {
        for (const QString& prefix : {QStringLiteral("message: "), QStringLiteral("error: "), QStringLiteral("confirm: ")}) {
            if (line.startsWith(prefix)) {
                for (const QString& part : line.mid(prefix.size()).split(QLatin1Char('\r')))
                    m_err(part);
            }
        }
    };
    // As in the program, the help unit starts before the windows exist and ends after them.
    QOBAHelpUnit::Setup helpSetup;
    helpSetup.ui = &ui;
    helpSetup.unloadDelayMs = 0; // no window is ever shown, so no help window can be closing
    const QOBAHelpUnit::Running helpUnit(std::move(helpSetup));
    const SystemClock clock;
    auto form1 = std::make_unique<TForm1>(ui, clock);
    Form1 = form1.get();
    auto form2 = std::make_unique<TForm2>();
    Form2 = form2.get();

    // Each end of the run, from here on, goes through the finisher with the forms still alive.
    const auto finish = [this](int status) {
        if (m_finish)
            m_finish(status);
        return status;
    };

    runGuarded(ui, [&] { form1->FormShow(); });
    if (form1->terminateRequested())
        return finish(fail(2, QStringLiteral("Der aktuelle Ordner liegt in keinem Ordner word_import.")));

    // No window is ever shown: the source editor needs no layout.
    form1->Editor->pauseLayout();

    // Opening and preparing either work or end with an error the default error handling shows:
    // the document could not be read.
    const auto lastError = [&ui] {
        for (qsizetype i = ui.log.size(); i-- > 0;) {
            if (ui.log[i].startsWith(QLatin1String("error: ")))
                return ui.log[i].mid(7);
        }
        return QString();
    };
    ui.openAnswers.push_back(document.absoluteFilePath());
    if (!runGuarded(ui, [&] { form1->WordBtnClick(); }))
        return finish(fail(2, lastError()));
    if (!runGuarded(ui, [&] { form1->RunBtnClick(); }))
        return finish(fail(2, lastError()));

    // The export works on the prepared document alone: the source's text, fragments and
    // pictures are given back before the lessons are made.
    form1->Editor->clearSourceDocument();

    form1->EUser->setText(*user);
    form1->EFach->setText(*subject);
    const std::optional<QString> out = option(parsed, QStringLiteral("out"));
    const QString target = out ? QFileInfo(*out).absoluteFilePath()
                               : QDir(form1->baseFolder() + QStringLiteral("export_import"))
                                     .filePath(document.completeBaseName() + QStringLiteral(".xml"));
    ui.saveAnswers.push_back(target);
    runGuarded(ui, [&] { form1->ExportBtnClick(); });
    return finish(exportStatus(form1->lastExport(), form1->SaveDialog1.fileName));
}

int CliCommand::exportStatus(const ExportOutcome& outcome, const QString& written)
{
    using End = ExportOutcome::End;
    if (outcome.fileWritten)
        m_out(QDir::toNativeSeparators(written));
    const QString atTask
        = outcome.stoppedAtTask.isEmpty() ? QString() : QStringLiteral(" bei Aufgabe ") + outcome.stoppedAtTask;
    const QString whatWasWritten = outcome.fileWritten
        ? QStringLiteral("die Exportdatei enth\u00e4lt nur die Lektionen davor.")
        : QStringLiteral("es wurde keine Exportdatei geschrieben.");
    switch (outcome.end) {
    case End::Refused:
        return fail(1, QStringLiteral("Der Export wurde nicht begonnen; ") + whatWasWritten);
    case End::Failed:
        if (outcome.fileAttempted && !outcome.fileWritten)
            return fail(1, QStringLiteral("Die Exportdatei konnte nicht geschrieben werden."));
        return fail(1, QStringLiteral("Der Lauf endete%1 mit einem Fehler; ").arg(atTask) + whatWasWritten);
    case End::Stopped:
        return fail(1, QStringLiteral("Der Lauf wurde%1 angehalten; ").arg(atTask) + whatWasWritten);
    case End::Complete:
        break;
    }
    if (!outcome.fileWritten)
        return fail(1, QStringLiteral("Der Lauf ist vollst\u00e4ndig, aber es wurde keine Exportdatei geschrieben."));
    if (outcome.lostLessons > 0)
        return fail(1,
            QStringLiteral("%1 Lektion(en) konnten nicht gespeichert werden und fehlen in der Exportdatei.")
                .arg(outcome.lostLessons));
    return 0;
}

int CliCommand::runInspect(const QStringList& arguments)
{
    const ParsedArguments parsed = parse(arguments, {});
    if (!parsed.error.isEmpty())
        return fail(2, parsed.error);
    if (parsed.positional.size() != 1)
        return fail(2, oneLine(usage()));
    try {
        for (const QString& line : ExportListing::inspect(parsed.positional.front()))
            m_out(line);
    } catch (const PlatformError& error) {
        return fail(2, error.message());
    }
    return 0;
}
