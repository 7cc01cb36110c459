/*
 * Carries out the export, inspect and check calls and turns each result into an exit status plus
 * lines for two writers. An export drives the form of the windowed program: its file dialogs get
 * answers queued in a ScriptedUi, and what that logs is echoed to the error writer. The order of
 * steps matters: the form's show handler, opening, preparing, filling in user and subject, then
 * the export click. The outcome the form keeps of its last export then decides the status. Reasons
 * for a failure pass through one function, which makes each a single prefixed line.
 */
#include "tools/cli_command.h"

#include "app/application.h"
#include "app/tform1.h"
#include "help/qoba_help_unit.h"
#include "platform/richedit/rich_edit.h"
#include "platform/ui/default_error_handling.h"
#include "platform/ui/file_reason.h"
#include "platform/ui/scripted_ui.h"
#include "tools/check_command.h"
#include "tools/export_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#ifndef PULTIMP_VERSION
#define PULTIMP_VERSION "?"
#endif

#include <map>
#include <memory>
#include <optional>

namespace {

// --name VALUE or --name=VALUE options and plain arguments.
struct ParsedArguments {
    QStringList positional;
    // Keyed by the name without its dashes; an option given twice keeps the last value.
    std::map<QString, QString> options;
    // Set when parsing broke off. The other two fields then hold only what came before, so callers
    // look here first.
    QString error;
};

// Walks the arguments once from left to right. Each option takes a value, so "--user X" uses two
// arguments and "--user=X" one. With an empty valueOptions, as inspect passes it, no option is
// accepted. A single dash makes no option: "-x" is a plain argument.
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
        // Only the first equals sign splits: --out=a=b.xml gives the name out and the value
        // a=b.xml.
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, and the increment keeps the loop
            // from reading it a second time.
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

// Keeps an option that was left out (nullopt) apart from one given with an empty value.
std::optional<QString> option(const ParsedArguments& parsed, const QString& name)
{
    const auto it = parsed.options.find(name);
    if (it == parsed.options.end())
        return std::nullopt;
    return it->second;
}

// Folds line breaks and runs of white space into single spaces and trims the ends, so a message of
// several lines fits on the one closing line.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.simplified();
}

} // namespace

QString CliCommand::synopsis()
{
    return QStringLiteral(
        "Aufruf: pultimp-cli export DOKUMENT --user NAME --subject FACH [--out DATEI]\n"
        "        pultimp-cli inspect EXPORTDATEI\n"
        "        ") + CheckCommand::usage() + QStringLiteral("\n"
        "        pultimp-cli --help | --version");
}

QString CliCommand::usage()
{
    return synopsis() + QStringLiteral(
        "\n"
        "\n"
        "Erstellt ohne Fenster die Importdatei für Lehrpult aus einem Textdokument, wie Pultimp.\n"
        "\n"
        "Befehle:\n"
        "  export DOKUMENT   öffnet das Dokument (RTF; .doc, .docx, .odt, .fodt über LibreOffice),\n"
        "                    bereitet es auf und schreibt die Exportdatei. Der aktuelle Ordner\n"
        "                    muss in einem Ordner word_import liegen. Jede Meldung geht auf die\n"
        "                    Fehlerausgabe, der Pfad der geschriebenen Datei auf die Ausgabe.\n"
        "    --user NAME     Benutzer, wie im Feld \"Benutzer\"\n"
        "    --subject FACH  Fach, wie im Feld \"Fach\"\n"
        "    --out DATEI     wohin die Exportdatei geht (sonst export_import/DOKUMENTNAME.xml)\n"
        "  inspect EXPORTDATEI\n"
        "                    listet die Lektionen einer Exportdatei auf.\n"
        "  check DOKUMENT    geht den Weg von export zur Probe, ohne etwas zu speichern oder\n"
        "                    zu schreiben, und berichtet, was er fand (--json: als JSON).\n"
        "  -h, --help        zeigt diese Hilfe.\n"
        "  --version         zeigt die Version.\n"
        "\n"
        "Beispiel:\n"
        "  cd ~/Lehrpult/word_import\n"
        "  pultimp-cli export aufgaben.docx --user \"Frau Müller\" --subject Mathematik\n"
        "  pultimp-cli inspect ../export_import/aufgaben.xml\n"
        "\n"
        "Exit-Status: 0 Exportdatei geschrieben, 1 Lauf angehalten oder nichts geschrieben,\n"
        "2 falscher Aufruf oder unlesbare Eingabe.");
}

QString CliCommand::version() { return QStringLiteral("pultimp-cli " PULTIMP_VERSION); }

int CliCommand::fail(int status, const QString& reason)
{
    m_err(QStringLiteral("pultimp-cli: ") + oneLine(reason));
    return status;
}

// The calls come first and the reason last. The synopsis lines do not go through fail(), which
// would prefix each of them.
int CliCommand::badUsage(const QString& reason)
{
    for (const QString& line : synopsis().split(QLatin1Char('\n')))
        m_err(line);
    return fail(2, reason + QStringLiteral(" (pultimp-cli --help zeigt mehr)"));
}

int CliCommand::run(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return badUsage(QStringLiteral("Aufruf ohne Befehl"));
    const QStringList rest = arguments.mid(1);
    const QString& command = arguments.front();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        for (const QString& line : usage().split(QLatin1Char('\n')))
            m_out(line);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        m_out(version());
        return 0;
    }
    if (command == QLatin1String("export"))
        return runExport(rest);
    if (command == QLatin1String("inspect"))
        return runInspect(rest);
    if (command == QLatin1String("check"))
        return CheckCommand(m_out, m_err, m_finish).run(rest);
    return badUsage(QStringLiteral("unbekannter Befehl \"%1\" im Aufruf").arg(command));
}

int CliCommand::runExport(const QStringList& arguments)
{
    const ParsedArguments parsed
        = parse(arguments, {QStringLiteral("user"), QStringLiteral("subject"), QStringLiteral("out")});
    if (!parsed.error.isEmpty())
        return fail(2, parsed.error);
    const std::optional<QString> user = option(parsed, QStringLiteral("user"));
    const std::optional<QString> subject = option(parsed, QStringLiteral("subject"));
    if (parsed.positional.size() != 1)
        return badUsage(QStringLiteral("export braucht genau ein Dokument im Aufruf"));
    if (!user || !subject)
        return badUsage(QStringLiteral("export braucht --user und --subject im Aufruf"));

    const QFileInfo document(parsed.positional.front());
    QFile probe(document.absoluteFilePath());
    // A folder or a missing file is refused by isFile() without an attempt to open it, so the
    // reason is worked out from the path as well as from the probe's error text.
    if (!document.isFile() || !probe.open(QIODevice::ReadOnly))
        return fail(2, QStringLiteral("Das Dokument \"%1\" kann nicht gelesen werden: %2")
                           .arg(QDir::toNativeSeparators(document.filePath()),
                                unreadableFileReason(document.absoluteFilePath(), probe.errorString())));
    probe.close();

    // Every message and question the program would show in a box, one line per message line.
    ScriptedUi ui;
    // Questions get yes as their answer, which lets the closing question about creating the import
    // file lead to a written file.
    ui.defaultConfirm = true;
    // Only log lines with one of these prefixes go out. For example "message: A\rB" becomes the
    // two error lines A and B.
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
    // The windows as the program makes them, never shown.
    const SystemClock clock;
    // Declared after ui and the help unit and therefore destroyed before both. form1 points into
    // it.
    const Application application(ui, clock);
    TForm1* const form1 = &application.form1();

    // Each end of the run, from here on, goes through the finisher with the forms still alive.
    const auto finish = [this](int status) {
        // Callers pass fail(...) as the argument, so its line is out before the finisher runs.
        // Calling an unset std::function would throw, hence the test.
        if (m_finish)
            m_finish(status);
        return status;
    };

    // The result is not looked at: a wrong folder shows in terminateRequested(), which is checked
    // before anything is opened.
    runGuarded(ui, [&] { form1->FormShow(); });
    if (form1->terminateRequested())
        return finish(fail(2, QStringLiteral("Der aktuelle Ordner liegt in keinem Ordner word_import.")));

    // No window is ever shown: the source editor needs no layout.
    form1->Editor->pauseLayout();

    // Opening and preparing either work or end with an error the default error handling shows:
    // the document could not be read.
    const auto lastError = [&ui] {
        // Searched from the end, so the latest error is the one reported.
        for (qsizetype i = ui.log.size(); i-- > 0;) {
            if (ui.log[i].startsWith(QLatin1String("error: ")))
                return ui.log[i].mid(7);
        }
        return QString();
    };
    // Queued before the click, so that the answer is there when the handler asks for a file.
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
    // A relative --out counts from the current folder, the default from the form's base folder.
    // completeBaseName() drops only the last suffix: teil.1.docx becomes teil.1.xml.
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
    // Printed before the status is decided, so a run that stopped after storing some pairs names
    // its file and still returns 1.
    if (outcome.fileWritten)
        m_out(QDir::toNativeSeparators(written));
    // Brings its own leading space, so the sentences read well both ways: "wurde bei Aufgabe 4
    // angehalten" and "wurde angehalten".
    const QString atTask
        = outcome.stoppedAtTask.isEmpty() ? QString() : QStringLiteral(" bei Aufgabe ") + outcome.stoppedAtTask;
    const QString whatWasWritten = outcome.fileWritten
        ? QStringLiteral("die Exportdatei enth\u00e4lt nur die Lektionen davor.")
        : QStringLiteral("es wurde keine Exportdatei geschrieben.");
    switch (outcome.end) {
    case End::Refused:
        return fail(1, QStringLiteral("Der Export wurde nicht begonnen; ") + whatWasWritten);
    case End::Failed:
        // Attempted but not written means the writing itself failed; this is told apart from an
        // error while the lessons were made.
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
    // The file exists at this point, but 1 tells a calling script that it is not the full set.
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
        return badUsage(QStringLiteral("inspect braucht genau eine Exportdatei im Aufruf"));
    try {
        for (const QString& line : ExportListing::inspect(parsed.positional.front()))
            m_out(line);
    } catch (const PlatformError& error) {
        // An unreadable or damaged file counts as unreadable input, with status 2 like a document
        // that export cannot open.
        return fail(2, error.message());
    }
    return 0;
}
