/*
 * Runs the command line commands in a scratch installation and checks exit status, both outputs
 * and the files left behind. Most tests write a small RTF document into word_import, export it,
 * then feed the printed path or the --out target to inspect and compare the listing, so the export
 * file is judged by what can be read back from it. One test calls the status decision directly
 * with made-up outcomes, and one starts the real program as a process. The tests share the
 * process-wide current folder, which the fixture sets and restores around each of them. Tests that
 * need LibreOffice skip themselves when it is not found.
 */
#include "tools/cli_command.h"
#include "tools/captured_cli_run.h"

#include "extract/export_run.h"
#include "platform/richedit/libre_office_converter.h"
#include "platform/richedit/libre_office_converter_source.h"
#include "platform/testsupport/test_paths.h"
#include "tools/task_document_generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A Lehrpult installation in a scratch folder, with word_import as the current folder.
class CliTest : public ::testing::Test, protected CapturedCliRun {
protected:
    // Builds the folders a run looks for and enters word_import, since export refuses to work
    // elsewhere. export_import is deliberately not made: the tests can then see whether a run
    // created anything there.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Remembered before the folder changes, so that TearDown can go back to it.
        m_previous = QDir::currentPath();
        base = m_root.filePath(QStringLiteral("Lehrpult"));
        wordImport = base + QStringLiteral("/word_import");
        exportFolder = base + QStringLiteral("/export_import");
        ASSERT_TRUE(QDir().mkpath(wordImport));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/data/system")));
        // QFile::copy creates no folders, so data/system has to exist before this step.
        ASSERT_TRUE(QFile::copy(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"),
                                base + QStringLiteral("/data/system/qdx.xml")));
        ASSERT_TRUE(QDir::setCurrent(wordImport));
    }
    // Leaves the scratch folder before m_root is destroyed and deletes it; otherwise the next test
    // would start in a folder that no longer exists.
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Returns the absolute path of a file made in word_import, replacing one of the same name. The
    // QFile closes itself on return, so the bytes are on disk before the caller starts a run.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = wordImport + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Lists plain files only, by name without a path. A folder that does not exist gives an empty
    // list, which is how the tests see that nothing was written.
    QStringList exportFiles() const { return QDir(exportFolder).entryList(QDir::Files); }

    QString base;
    QString wordImport;
    QString exportFolder;

private:
    // Deletes the whole installation with the fixture, so no test sees the files of another.
    QTemporaryDir m_root;
    QString m_previous;
};

// Put after the command and its document in most export calls. The umlaut and the space in the
// name also check that the value arrives whole.
const QStringList kUserAndSubject{QStringLiteral("--user"), QStringLiteral("Frau Müller"), QStringLiteral("--subject"),
                                  QStringLiteral("Mathematik")};

// Goes through calls that must end before an export file appears. Each has to give status 2, an
// empty standard output and a prefixed reason as the last error line; lines before it may be the
// calls or the program's own messages.
TEST_F(CliTest, BadUsageAndUnreadableInputExitWithTwoAndOneLineReason)
{
    // The length is spelled out because the data starts with a zero byte, where a plain C string
    // would end. Four control bytes, nine characters and the closing zero make 14.
    const QString garbage = write(QStringLiteral("kaputt.rtf"), QByteArray("\x00\x01\x02\x03 kein RTF", 14));
    const QString empty = write(QStringLiteral("leer.rtf"), QByteArray());
    // A start tag that breaks off, so that inspect opens the file but cannot parse it.
    const QString notXml = write(QStringLiteral("kaputt.xml"), "<DATAPACKET");
    const struct {
        const char* name;
        QStringList arguments;
        QString reason; // contained in the last line
    } cases[] = {
        {"no command", {}, QStringLiteral("Aufruf")},
        {"unknown command", {QStringLiteral("frobnicate")}, QStringLiteral("unbekannter Befehl")},
        {"export without document", QStringList{QStringLiteral("export")} + kUserAndSubject, QStringLiteral("Aufruf")},
        {"export without subject", {QStringLiteral("export"), garbage, QStringLiteral("--user"), QStringLiteral("x")},
         QStringLiteral("Aufruf")},
        {"unknown option", QStringList{QStringLiteral("export"), garbage, QStringLiteral("--farbe"), QStringLiteral("rot")},
         QStringLiteral("--farbe")},
        {"missing document", QStringList{QStringLiteral("export"), QStringLiteral("fehlt.rtf")} + kUserAndSubject,
         QStringLiteral("\"fehlt.rtf\" kann nicht gelesen werden: Die Datei gibt es nicht.")},
        {"folder as document", QStringList{QStringLiteral("export"), QStringLiteral(".")} + kUserAndSubject,
         QStringLiteral("Das ist ein Ordner, keine Datei.")},
        {"not RTF", QStringList{QStringLiteral("export"), garbage} + kUserAndSubject,
         QStringLiteral("Das Laden des Streams ist misslungen")},
        {"empty file", QStringList{QStringLiteral("export"), empty} + kUserAndSubject,
         QStringLiteral("Das Laden des Streams ist misslungen")},
        {"inspect without file", {QStringLiteral("inspect")}, QStringLiteral("Aufruf")},
        {"inspect missing file", {QStringLiteral("inspect"), QStringLiteral("fehlt.xml")},
         QStringLiteral("\"fehlt.xml\" kann nicht geöffnet werden: Die Datei gibt es nicht.")},
        {"inspect damaged file", {QStringLiteral("inspect"), notXml}, QString()},
    };
    // All cases share one installation, which works because none of them may write an export file:
    // a file left by one would fail the check at the end of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments), 2);
        ASSERT_FALSE(err.isEmpty());
        EXPECT_TRUE(err.last().startsWith(QStringLiteral("pultimp-cli: "))) << err.last().toStdString();
        // Only the last line is searched, since bad usage prints the calls first and its reason
        // after them.
        EXPECT_TRUE(err.last().contains(c.reason)) << err.last().toStdString();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_TRUE(exportFiles().isEmpty()) << exportFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(CliTest, HelpAndVersionArePrintedWithExitZero)
{
    // Both spellings must give the same text, with nothing on the error output.
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        EXPECT_EQ(run({QString::fromLatin1(option)}), 0);
        EXPECT_TRUE(err.isEmpty());
        EXPECT_GE(out.size(), 10);
        EXPECT_TRUE(out.front().startsWith(QStringLiteral("Aufruf: pultimp-cli export DOKUMENT")));
        EXPECT_TRUE(out.contains(QStringLiteral("Beispiel:")));
        EXPECT_TRUE(out.contains(QStringLiteral("  pultimp-cli export aufgaben.docx --user \"Frau Müller\" --subject Mathematik")));
        // The command sends the help line by line. Joining the lines again must give the exact
        // text, which shows that no line was lost, split or changed on the way.
        EXPECT_EQ(out.join(QLatin1Char('\n')), CliCommand::usage());
    }
    EXPECT_EQ(run({QStringLiteral("--version")}), 0);
    EXPECT_EQ(out, QStringList({CliCommand::version()}));
    // The version must be built in as digits, a dot and digits. The fallback "?" used when no
    // version is defined would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pultimp-cli \\d+\\.\\d+")).match(out.front()).hasMatch());
    // Bad usage shows the calls before its reason.
    EXPECT_EQ(run({QStringLiteral("frobnicate")}), 2);
    // Everything except the last line must be the synopsis, line for line and without a prefix.
    EXPECT_EQ(err.mid(0, err.size() - 1), CliCommand::synopsis().split(QLatin1Char('\n')));
}

// Uses a valid document and full arguments, so the folder is the only thing left to refuse. The
// program's own message has to appear, followed by the prefixed reason.
TEST_F(CliTest, OutsideWordImportTheRunIsRefused)
{
    const QString document = write(QStringLiteral("a.rtf"), "{\\rtf1 aufgabe=1\\par}");
    // Changed after the document was written. Its path is absolute, so the document stays readable
    // from here and the refusal cannot come from a missing file.
    ASSERT_TRUE(QDir::setCurrent(base));
    EXPECT_EQ(run(QStringList{QStringLiteral("export"), document} + kUserAndSubject), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("Dieser Ordner ist ungültig.")));
    EXPECT_TRUE(err.last().startsWith(QStringLiteral("pultimp-cli: ")));
}

// Replaces word_import by a link to a folder with another name and expects a normal export, with
// the file in the export_import beside the link.
TEST_F(CliTest, AWordImportReachedThroughALinkPassesTheFolderRule)
{
    // The shell's PWD names the link; the resolved folder is called otherwise.
    const QString real = base + QStringLiteral("/../texte");
    ASSERT_TRUE(QDir().mkpath(real));
    // Frees the name for the link. rmdir removes only an empty folder, so this has to come before
    // any document is written.
    ASSERT_TRUE(QDir().rmdir(wordImport));
    ASSERT_TRUE(QFile::link(QDir(real).canonicalPath(), wordImport));
    ASSERT_TRUE(QDir::setCurrent(wordImport));
    const QByteArray previous = qgetenv("PWD");
    // Set by hand because changing the current folder does not touch the environment; a shell
    // would have done it on entering the link.
    qputenv("PWD", QFile::encodeName(wordImport));
    const QString document = write(QStringLiteral("a.rtf"), "{\\rtf1\\ansi aufgabe=1\\par A\\par l\\'f6sung=1\\par a\\par}");
    const int status = run(QStringList { QStringLiteral("export"), document } + kUserAndSubject);
    // Put back right after the run, ahead of the checks, so that later tests do not see the name
    // of this link.
    qputenv("PWD", previous);
    EXPECT_EQ(status, 0) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(exportFiles(), QStringList { QStringLiteral("a.xml") });
}

// The text can be read and prepared but holds no marker, so the run ends with status 1 (nothing
// written) and not 2 (unreadable). The order message must still reach the error output.
TEST_F(CliTest, ADocumentWithoutTasksWritesNothing)
{
    const QString document = write(QStringLiteral("ohne.rtf"), "{\\rtf1\\ansi Nur Text\\par ohne Marken\\par noch mehr\\par}");
    EXPECT_EQ(run(QStringList{QStringLiteral("export"), document} + kUserAndSubject), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Fehler: Die Reihenfolge von Aufgabe und Lösung ist falsch ")))
        << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(exportFiles().isEmpty());
}

// Sends small documents through the whole export and checks that status, path line, file on disk,
// closing reason and question agree with each other. The next test covers the same decision
// without documents.
TEST_F(CliTest, TheExitStatusComesFromWhatTheRunReports)
{
    // Shorthand for a document of short paragraphs, where each bar ends a paragraph: "aufgabe=1|A"
    // becomes "{\rtf1\ansi aufgabe=1\par A\par}". The space after \par ends the control word and
    // does not show up in the text.
    const auto rtf = [](const char* paragraphs) {
        return QByteArray("{\\rtf1\\ansi ") + QByteArray(paragraphs).replace("|", "\\par ") + "\\par}";
    };
    const struct {
        const char* name;
        QByteArray document;
        int status;
        bool written;
        QString reason; // the last line, after "pultimp-cli: "; empty for none
        // Whether the closing question has to be among the messages. It is missing where the run
        // ends without offering to write a file.
        bool question;
    } cases[] = {
        { "complete", rtf("aufgabe=1|A|l\\'f6sung=1|a|aufgabe=2|B|l\\'f6sung=2|b"), 0, true, QString(), true },
        { "missing solution after a stored pair", rtf("aufgabe=1|A|l\\'f6sung=1|a|aufgabe=2|B|l\\'f6sung=3|c"), 1, true,
            QStringLiteral("Der Lauf wurde bei Aufgabe 2 angehalten; die Exportdatei enthält nur die Lektionen davor."),
            true },
        { "missing solution in the first pass", rtf("aufgabe=1|A|l\\'f6sung=2|b"), 1, false,
            QStringLiteral("Der Lauf wurde bei Aufgabe 1 angehalten; es wurde keine Exportdatei geschrieben."), false },
        // The order error asks nothing, even with a pair stored before it.
        { "order error after a stored pair", rtf("aufgabe=1|A|l\\'f6sung=1|a|l\\'f6sung=1|x"), 1, false,
            QStringLiteral("Der Lauf wurde angehalten; es wurde keine Exportdatei geschrieben."), false },
        { "task marker without its number", rtf("aufgabe=|A|l\\'f6sung=|a|mehr"), 1, false,
            QStringLiteral("Der Lauf endete mit einem Fehler; es wurde keine Exportdatei geschrieben."), false },
        // A folder where the file should go.
        { "export file that cannot be written", rtf("aufgabe=1|A|l\\'f6sung=1|a"), 1, false,
            QStringLiteral("Die Exportdatei konnte nicht geschrieben werden."), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString document = write(QStringLiteral("dokument.rtf"), c.document);
        // Each case exports to the same name, so whatever the previous one left must go, be it a
        // folder or a file. A leftover file would make a case that writes nothing look as if it
        // had written.
        QDir(exportFolder + QStringLiteral("/dokument.xml")).removeRecursively();
        QFile::remove(exportFolder + QStringLiteral("/dokument.xml"));
        if (c.reason.startsWith(QStringLiteral("Die Exportdatei"))) {
            // A folder takes the name of the export file, so the lessons are made but the file
            // cannot be created. Only the reason of that case starts with these words; the others
            // start with "Der Lauf".
            ASSERT_TRUE(QDir().mkpath(exportFolder + QStringLiteral("/dokument.xml")));
        }
        EXPECT_EQ(run(QStringList { QStringLiteral("export"), document } + kUserAndSubject), c.status)
            << err.join(QLatin1Char('\n')).toStdString();
        const QString file = QDir::toNativeSeparators(exportFolder + QStringLiteral("/dokument.xml"));
        EXPECT_EQ(out, c.written ? QStringList { file } : QStringList());
        // isFile() and not exists(), because in the last case a folder of that name is there
        // although nothing was written.
        EXPECT_EQ(QFileInfo(file).isFile(), c.written);
        if (c.reason.isEmpty()) {
            // A complete run may still leave messages and the question on the error output. It
            // only must not end with a prefixed reason.
            EXPECT_FALSE(!err.isEmpty() && err.last().startsWith(QStringLiteral("pultimp-cli: ")))
                << err.last().toStdString();
        } else {
            ASSERT_FALSE(err.isEmpty());
            EXPECT_EQ(err.last(), QStringLiteral("pultimp-cli: ") + c.reason);
        }
        EXPECT_EQ(err.contains(QStringLiteral("Import in Lehrpult(XML) erstellen?")), c.question);
    }
}

// Feeds made-up outcomes straight to exportStatus(), which reaches combinations that are hard to
// bring about with a document, such as lost lessons or a refused export.
TEST_F(CliTest, EveryOutcomeHasItsStatusAndSaysWhy)
{
    using End = ExportOutcome::End;
    const QString path = QStringLiteral("/x/export_import/a.xml");
    const struct {
        End end;
        QString at;
        int lost;
        bool written;
        int status;
        QString reason;
    } cases[] = {
        { End::Complete, QString(), 0, true, 0, QString() },
        { End::Complete, QString(), 2, true, 1,
            QStringLiteral("2 Lektion(en) konnten nicht gespeichert werden und fehlen in der Exportdatei.") },
        { End::Complete, QString(), 0, false, 1,
            QStringLiteral("Der Lauf ist vollständig, aber es wurde keine Exportdatei geschrieben.") },
        { End::Stopped, QStringLiteral("4"), 0, true, 1,
            QStringLiteral("Der Lauf wurde bei Aufgabe 4 angehalten; die Exportdatei enthält nur die Lektionen davor.") },
        { End::Stopped, QString(), 0, false, 1,
            QStringLiteral("Der Lauf wurde angehalten; es wurde keine Exportdatei geschrieben.") },
        // The closing question also comes when an error ends the last pass.
        { End::Failed, QStringLiteral("7"), 0, true, 1,
            QStringLiteral("Der Lauf endete bei Aufgabe 7 mit einem Fehler; die Exportdatei enthält nur die Lektionen davor.") },
        { End::Failed, QString(), 0, false, 1,
            QStringLiteral("Der Lauf endete mit einem Fehler; es wurde keine Exportdatei geschrieben.") },
        { End::Failed, QStringLiteral("7"), 0, false, 1, QStringLiteral("Die Exportdatei konnte nicht geschrieben werden.") },
        { End::Refused, QString(), 0, false, 1,
            QStringLiteral("Der Export wurde nicht begonnen; es wurde keine Exportdatei geschrieben.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        // The command is built by hand here and writes into the fixture's two lists, so they are
        // emptied for each case.
        out.clear();
        err.clear();
        CliCommand command([this](const QString& line) { out.append(line); },
            [this](const QString& line) { err.append(line); });
        ExportOutcome outcome;
        outcome.end = c.end;
        outcome.stoppedAtTask = c.at;
        outcome.lostLessons = c.lost;
        outcome.fileWritten = c.written;
        // The question was answered when a file was written, or when writing it failed.
        outcome.fileAttempted = c.written || c.reason.startsWith(QStringLiteral("Die Exportdatei"));
        // Takes no part in the decision: exportStatus() does not read it, so the expected results
        // hold for another number too.
        outcome.lessons = 3;
        EXPECT_EQ(command.exportStatus(outcome, path), c.status);
        EXPECT_EQ(out, c.written ? QStringList { QDir::toNativeSeparators(path) } : QStringList());
        // Compares the whole error output, so a good outcome must be silent and every other one
        // must give exactly one line.
        EXPECT_EQ(err, c.reason.isEmpty() ? QStringList() : QStringList { QStringLiteral("pultimp-cli: ") + c.reason });
    }
}

// Runs the sample shipped with the project through export and inspect and looks for one trace of
// each kind of content: text, a formula object, a picture and a table.
TEST_F(CliTest, TheSampleDocumentIsExportedAndInspected)
{
    const QString sample = testpaths::sourceDir() + QStringLiteral("/data/sample/aufgaben_beispiel.rtf");
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), sample} + kUserAndSubject), 0)
        << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("aufgaben_beispiel.xml")});
    // Standard output holds the path alone, which a script can pass on directly, as the inspect
    // call below does.
    ASSERT_EQ(out.size(), 1);
    // The final question went to standard error, line by line, and was answered yes.
    EXPECT_TRUE(err.contains(QStringLiteral("4 Aufgaben und Lösungen bearbeitet."))) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Import in Lehrpult(XML) erstellen?")));

    // The argument list keeps its own copy of the path, so it does not matter that the run refills
    // out.
    ASSERT_EQ(run({QStringLiteral("inspect"), out.front()}), 0) << err.join(QLatin1Char('\n')).toStdString();
    const QString listing = out.join(QLatin1Char('\n'));
    EXPECT_TRUE(out.front().startsWith(QStringLiteral("4 Lektionen"))) << listing.toStdString();
    // Each piece only has to occur somewhere in the listing. The object line is cut off after
    // "Speicher " because what follows is not part of this check.
    for (const char* expected : {"Lektion 1: Clausur=18991230", "Indent=L", "  Benutzer: Frau Müller", "  Fach: Mathematik",
                                 "    | Berechne 3/4 + 5/6", "    | 3/4 + 5/6 = 9/12 + 10/12 = 19/12 = 1 7/12",
                                 "  Body2: 0 Bilder, 1 Objekte, 0 Tabellen",
                                 "    Objekt 1: Klasse Equation.3, Ansicht 1, Speicher ",
                                 "  Body1: 1 Bilder, 0 Objekte, 0 Tabellen", "  Body1: 0 Bilder, 0 Objekte, 1 Tabellen",
                                 "    | 24"})
        EXPECT_TRUE(listing.contains(QString::fromUtf8(expected))) << expected << "\n" << listing.toStdString();
    // The task markers steer the export and must not end up in the text of a lesson.
    EXPECT_FALSE(listing.contains(QStringLiteral("aufgabe=")));
    EXPECT_FALSE(listing.contains(QStringLiteral("°@")));
}

// Takes a snapshot of the output inside the finisher and compares it with the state after run()
// has returned. If the two are equal, a program that leaves inside the finisher loses nothing.
TEST_F(CliTest, TheFinisherGetsTheStatusOnceEverythingIsWritten)
{
    // The program ends in the finisher without tearing down: by then every line must be out and
    // the export file complete.
    const QString sample = testpaths::sourceDir() + QStringLiteral("/data/sample/aufgaben_beispiel.rtf");
    const QString empty = write(QStringLiteral("ohne.rtf"), "{\\rtf1\\ansi Nur Text\\par}");
    const struct {
        // One document for each status: the sample gives 0, text without markers 1, and a missing
        // file 2.
        QString document;
        int status;
    } cases[] = {{sample, 0}, {empty, 1}, {wordImport + QStringLiteral("/fehlt.rtf"), 2}};
    for (const auto& c : cases) {
        std::vector<int> statuses;
        QStringList outAtFinish;
        QStringList errAtFinish;
        qint64 sizeAtFinish = -1;
        QStringList lines;
        QStringList errors;
        // Writes into lists of its own, so that the finisher can copy them at the moment it is
        // called.
        CliCommand command([&](const QString& line) { lines.append(line); }, [&](const QString& line) { errors.append(line); });
        // This finisher returns, so the run ends as usual and its status can be compared with the
        // one handed in.
        command.setFinisher([&](int status) {
            statuses.push_back(status);
            outAtFinish = lines;
            errAtFinish = errors;
            // The first output line is the path of the export file. A size that is the same later
            // shows that the file was complete at this point.
            if (!lines.isEmpty())
                sizeAtFinish = QFileInfo(lines.front()).size();
        });
        const int status = command.run(QStringList{QStringLiteral("export"), c.document} + kUserAndSubject);
        EXPECT_EQ(status, c.status) << c.document.toStdString();
        if (c.status == 2 && statuses.empty())
            continue; // refused before any document was made: nothing to save at the end
        // Exactly one call with the right status: a second call would make the list longer than
        // the expected single entry.
        ASSERT_EQ(statuses, std::vector<int>{c.status}) << c.document.toStdString();
        EXPECT_EQ(outAtFinish, lines);
        EXPECT_EQ(errAtFinish, errors);
        if (c.status == 0) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_GT(sizeAtFinish, 0);
            EXPECT_EQ(sizeAtFinish, QFileInfo(lines.front()).size());
        }
    }
}

// Exports a generated document to a place chosen with --out and checks that the formula objects
// come back from the file as objects and not as pictures.
TEST_F(CliTest, FormulaObjectsTravelAsContainersIntoTheExportFile)
{
    const QString document = write(QStringLiteral("formeln.rtf"), TaskDocumentGenerator::generate({6, true, true, true}));
    const QString target = wordImport + QStringLiteral("/ziel.xml");
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), document, QStringLiteral("--out"), target} + kUserAndSubject), 0)
        << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(target));
    // With --out the usual folder must stay unused; a copy there would mean that the option only
    // added a second target.
    EXPECT_TRUE(exportFiles().isEmpty());
    ASSERT_EQ(run({QStringLiteral("inspect"), target}), 0);
    const QString listing = out.join(QLatin1Char('\n'));
    // Two objects in the listing match the two task texts that report one object each in the next
    // line.
    EXPECT_EQ(listing.count(QStringLiteral("Objekt 1: Klasse Equation.3, Ansicht 1, Speicher ")), 2) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("  Body1: 0 Bilder, 1 Objekte, 0 Tabellen")), 2) << listing.toStdString();
}

// The time of day in the lesson keys and stamps, which differs between two runs.
QByteArray withoutTimesOfDay(QByteArray bytes)
{
    // Static, so the pattern is built once and not on every call.
    static const QRegularExpression time(QStringLiteral("[0-9]{8}T[0-9:]+"));
    return QString::fromUtf8(bytes).replace(time, QStringLiteral("T")).toUtf8();
}

// Exports one document twice, inside the test and through the started program, and compares both
// the files and their listings.
TEST_F(CliTest, TheProgramStartedAsUsersStartItWritesWhatTheCommandWrites)
{
    // Started without a platform of the caller's choice, the program picks its own headless
    // one; the export file and the listing must be those of the command under the test platform.
    const QString document = write(QStringLiteral("gemischt.rtf"), TaskDocumentGenerator::generate({12, true, true, true}));
    const QString byCommand = wordImport + QStringLiteral("/befehl.xml");
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), document, QStringLiteral("--out"), byCommand} + kUserAndSubject), 0)
        << err.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(run({QStringLiteral("inspect"), byCommand}), 0);
    const QStringList commandListing = out.mid(1); // the first line names the file

    const QString byProgram = wordImport + QStringLiteral("/programm.xml");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tests may themselves run with this variable set, and a child process would inherit it.
    // Removing it makes the program choose for itself.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Starts the program anew for each call, waits up to two minutes and returns its standard
    // output. It uses EXPECT and not ASSERT, because ASSERT returns without a value and cannot
    // stand in a function that has a result.
    auto runProgram = [&](const QStringList& arguments) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(wordImport);
        program.start(QStringLiteral(PULTIMP_CLI_PATH), arguments);
        EXPECT_TRUE(program.waitForFinished(120000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        return program.readAllStandardOutput();
    };
    runProgram(QStringList{QStringLiteral("export"), document, QStringLiteral("--out"), byProgram} + kUserAndSubject);
    QStringList programListing = QString::fromUtf8(runProgram({QStringLiteral("inspect"), byProgram})).split(QLatin1Char('\n'));
    // Drops the line that names the file, as was done for the other listing; the two file names
    // differ on purpose.
    programListing.removeFirst();
    // The output ends with a line break, so splitting leaves an empty last element that the
    // in-process listing does not have.
    if (!programListing.isEmpty() && programListing.back().isEmpty())
        programListing.removeLast();

    QFile a(byCommand);
    QFile b(byProgram);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(withoutTimesOfDay(b.readAll()), withoutTimesOfDay(a.readAll()));
    EXPECT_EQ(withoutTimesOfDay(programListing.join(QLatin1Char('\n')).toUtf8()),
              withoutTimesOfDay(commandListing.join(QLatin1Char('\n')).toUtf8()));
    // Two empty listings would also be equal, so a minimum length makes sure that something was
    // compared.
    EXPECT_GT(commandListing.size(), 12);
}

// Turns the RTF sample into a .doc file first and exports that, so the document goes through
// LibreOffice both when it is made and when it is opened.
TEST_F(CliTest, AWordDocumentMadeWithLibreOfficeIsExported)
{
    const QString office = LibreOfficeConverterSource::findProgram();
    // A machine without LibreOffice skips the test instead of failing it.
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not on the PATH: the Word document road is not tested";
    const QString doc = wordImport + QStringLiteral("/aufgaben.doc");
    LibreOfficeConverter(office).exportFromRtf(
        testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/data/sample/aufgaben_beispiel.rtf")), doc);
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), doc} + kUserAndSubject), 0) << err.join(QLatin1Char('\n')).toStdString();
    // The export file takes the name of the Word document with its suffix replaced: aufgaben.doc
    // gives aufgaben.xml.
    EXPECT_EQ(exportFiles(), QStringList{QStringLiteral("aufgaben.xml")});
    ASSERT_EQ(run({QStringLiteral("inspect"), out.front()}), 0);
    const QString listing = out.join(QLatin1Char('\n'));
    EXPECT_TRUE(out.front().startsWith(QStringLiteral("4 Lektionen"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Berechne 3/4 + 5/6"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("19/12 = 1 7/12")));
}

// The first group of the bytes that begins with start, braces balanced.
QByteArray firstGroup(const QByteArray& rtf, const QByteArray& start)
{
    const qsizetype from = rtf.indexOf(start);
    int depth = 0;
    for (qsizetype i = from; from >= 0 && i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth == 0) {
            return rtf.mid(from, i + 1 - from);
        }
    }
    return {};
}

// The lines of the listing from the first Body1 line on, without the object detail lines;
// with the lines of the tables' backgrounds where asked for.
QStringList bodyLines(const QStringList& listing, bool tableLines = false)
{
    QStringList lines;
    for (const QString& line : listing)
        if (line.startsWith(u"  Body") || line.startsWith(u"    | ") || line.startsWith(u"Lektion")
            || (tableLines && line.startsWith(u"    Tabelle ")))
            lines << line;
    return lines;
}

// Puts six constructs into one document, each as a task with its own number, exports it once and
// then compares the lines of every lesson. A fault in one construct is thus reported under its own
// name.
TEST_F(CliTest, EveryPictureTextBoxAndFormulaReachesTheLessonsInOrder)
{
    // Word-style RTF: one task per case, with the picture and formula object the generator makes.
    const QByteArray generated = TaskDocumentGenerator::generate({3, true, false, true});
    // Taken from a generated document, so the cases use the same picture and object data as the
    // other tests.
    const QByteArray pict = firstGroup(generated, "{\\pict");
    const QByteArray formula = firstGroup(generated, "{\\object");
    ASSERT_FALSE(pict.isEmpty());
    ASSERT_FALSE(formula.isEmpty());
    // Nested fields whose visible results make up an equation number. The pieces "(", "0", ".",
    // "1" and ")" come from plain text and from the field results, so the listing shows "Gleichung
    // (0.1)". The field instructions themselves must not appear.
    const QByteArray macroButton =
        "{\\field{\\*\\fldinst {MACROBUTTON MTPlaceRef \\\\* MERGEFORMAT }{\\field{\\*\\fldinst {SEQ MTEqn \\\\h \\\\* MERGEFORMAT }}"
        "{\\fldrslt }}{(}{\\field{\\*\\fldinst {SEQ MTSec \\\\c \\\\* Arabic \\\\* MERGEFORMAT }}{\\fldrslt {0}}}{.}{\\field{\\*\\fldinst "
        "{SEQ MTEqn \\\\c \\\\* Arabic \\\\* MERGEFORMAT }}{\\fldrslt {1}}}{)}}}";
    // A formula given twice, as math text and as a picture. The expected lines hold [Bild] and
    // none of the math text, so exactly one of the two forms may reach the lesson.
    const QByteArray math = "{\\mmath{\\*\\moMath{\\mr E}{\\mr =}{\\mr m}}{\\mmathPict{\\*\\shppict" + pict + "}}}";
    struct Case {
        const char* what;
        QByteArray task;
        QByteArray solution;
        // In listing order: the count line of Body1, its text, then the same for Body2. The lesson
        // line is not included.
        QStringList lines; // Body1's and Body2's lines
    } cases[] = {
        {"a floating picture in a field result",
         "Vorher{\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1500\\shpbottom750"
         "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " + pict + "}}}}}} nachher\\par",
         "Ohne Bild\\par",
         {"  Body1: 1 Bilder, 0 Objekte, 0 Tabellen", "    | Vorher[Bild] nachher", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen",
          "    | Ohne Bild"}},
        {"text boxes with formula objects, written as shape and as result",
         "Siehe Kasten{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Formel: " + formula
             + "\\par}}{\\shprslt{\\*\\do\\dptxbx{\\dptxbxtext \\pard Formel: " + formula + "\\par}}}}\\par Danach\\par",
         "{\\shp{\\*\\shpinst{\\shptxt \\pard " + formula + "\\par}}{\\shprslt{\\*\\do\\dptxbx{\\dptxbxtext \\pard " + formula
             + "\\par}}}}\\par",
         {"  Body1: 0 Bilder, 1 Objekte, 0 Tabellen", "    | Siehe Kasten", "    | Formel: [Objekt]", "    | Danach",
          "  Body2: 0 Bilder, 1 Objekte, 0 Tabellen", "    | [Objekt]"}},
        {"an old-style drawing object's text box",
         "A{\\*\\do\\dobxcolumn\\dptxbx{\\dptxbxtext \\pard Im alten Kasten\\par}\\dpx0}\\par",
         "B\\par",
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | A", "    | Im alten Kasten", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen",
          "    | B"}},
        {"formulas as their pictures, one of them a whole solution",
         "Berechne " + math + " bitte\\par", math + "\\par",
         {"  Body1: 1 Bilder, 0 Objekte, 0 Tabellen", "    | Berechne [Bild] bitte", "  Body2: 1 Bilder, 0 Objekte, 0 Tabellen",
          "    | [Bild]"}},
        {"text in an object group without data",
         "{\\object\\objemb\\objw180\\objh279 \\pard indicated the expected value.\\par Second paragraph.\\par}Weiter\\par",
         "Gleichung " + macroButton + "\\par",
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | indicated the expected value.", "    | Second paragraph.",
          "    | Weiter", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | Gleichung (0.1)"}},
        {"list labels",
         "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}Erstens\\par{\\pntext 2.\\tab}{\\*\\pn\\pnlvlbody\\pndec"
         "\\pnstart1{\\pntxta .}}Zweitens\\par\\pard Ende\\par",
         "{\\pntext a)\\tab}{\\*\\pn\\pnlvlbody\\pnlcltr\\pnstart1{\\pntxta )}}Teil\\par",
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 1.\tErstens", "    | 2.\tZweitens", "    | Ende",
          "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | a)\tTeil"}},
    };
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
    int number = 0;
    for (const Case& c : cases) {
        ++number;
        // Both markers get the number of the case, which pairs them. \pard resets the paragraph
        // settings, so the formatting of one case does not run into the next marker.
        rtf += "\\pard aufgabe=" + QByteArray::number(number) + "\\par " + c.task + "\n\\pard l\\'f6sung=" + QByteArray::number(number)
            + "\\par " + c.solution + "\n";
    }
    rtf += "}";
    const QString document = write(QStringLiteral("formen.rtf"), rtf);
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), document} + kUserAndSubject), 0) << err.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(run({QStringLiteral("inspect"), out.front()}), 0);
    const QStringList lines = bodyLines(out);
    number = 0;
    for (const Case& c : cases) {
        ++number;
        qsizetype lesson = -1;
        // Looks for the first line of lesson N. The colon and space belong to the search text, so
        // lesson 1 is not confused with lesson 10.
        for (qsizetype i = 0; i < lines.size() && lesson < 0; ++i)
            if (lines[i].startsWith(QStringLiteral("Lektion %1: ").arg(number)))
                lesson = i;
        // Stops here if the lesson is missing; lesson would still be -1 and the comparison below
        // would start at the wrong line.
        ASSERT_GE(lesson, 0) << c.what << "\n" << out.join(u'\n').toStdString();
        // Takes as many lines after the lesson line as the case lists, so the counts of both
        // bodies and the order of the text are compared together.
        EXPECT_EQ(lines.mid(lesson + 1, c.lines.size()), c.lines) << c.what << "\n" << out.join(u'\n').toStdString();
    }
}

// Checks table layout in a handwritten document. Colour 1 of its table is 192,192,192, listed as
// #c0c0c0. A shading of 2000 is 20 percent, which leaves 80 percent of 255, or 204, listed as
// #cccccc. A row height of 900 twips is 900/1440 inch, or 60 pixels at 96 per inch.
TEST_F(CliTest, TablesReachTheLessonsWithTheirMergedCellsBackgroundsHeightsAndAlignments)
{
    // As Word writes them: a merged cell as one wide cell, shading as a colour or a percentage,
    // a row's height, a cell's vertical alignment.
    const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red192\\green192\\blue192;\\red255\\green255\\blue0;}\n"
        "\\pard aufgabe=1\\par\n"
        "\\trowd\\trgaph108\\clcbpat1\\cellx2000\\clcbpat1\\cellx4000\\clcbpat1\\cellx6000\\pard\\intbl Name\\cell Wert\\cell Einheit\\cell\\row\n"
        "\\trowd\\trgaph108\\clcbpat2\\cellx2000\\cellx6000\\pard\\intbl Masse\\cell 3 kg\\cell\\row\n"
        "\\trowd\\trgaph108\\clvmgf\\clshdng2000\\cellx2000\\cellx4000\\cellx6000\\pard\\intbl Zeit\\cell 2\\cell s\\cell\\row\n"
        "\\trowd\\trgaph108\\trrh-900\\clvmrg\\clshdng2000\\cellx2000\\cellx4000\\clvertalc\\cellx6000\\pard\\intbl\\cell 5\\cell min\\cell\\row\n"
        "\\pard l\\'f6sung=1\\par\n"
        "\\trowd\\trgaph108\\cellx3000\\clcbpat2\\cellx6000\\pard\\intbl au\\'dfen\\cell\\pard\\intbl\\itap2 innen\\nestcell\\pard\\intbl\\itap2 x\\nestcell"
        "{\\*\\nesttableprops\\trowd\\clcbpat1\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}\\pard\\intbl\\cell\\row\n"
        "\\pard Ende\\par}";
    const QString document = write(QStringLiteral("tabellen.rtf"), rtf);
    ASSERT_EQ(run(QStringList{QStringLiteral("export"), document} + kUserAndSubject), 0) << err.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(run({QStringLiteral("inspect"), out.front()}), 0);
    // Row 2 names two backgrounds because its second cell spans two columns. Only rows that have a
    // height, a background or an alignment to report get a detail line. The table nested in the
    // solution counts as a table of its own, hence 2 Tabellen.
    const QStringList expected{
        "  Body1: 0 Bilder, 0 Objekte, 1 Tabellen", "    | Name\tWert\tEinheit", "    | Masse\t3 kg", "    | Zeit\t2\ts",
        "    | \t5\tmin", "    Tabelle 1, Zeile 1, Hintergrund: #c0c0c0 #c0c0c0 #c0c0c0", "    Tabelle 1, Zeile 2, Hintergrund: #ffff00 -",
        "    Tabelle 1, Zeile 3, Hintergrund: #cccccc - -", QString::fromUtf8("    Tabelle 1, Zeile 4, Höhe: mindestens 60 Pixel"),
        "    Tabelle 1, Zeile 4, Hintergrund: #cccccc - -", "    Tabelle 1, Zeile 4, senkrecht: oben oben Mitte",
        "  Body2: 0 Bilder, 0 Objekte, 2 Tabellen", QString::fromUtf8("    | außen\t"), "    | innen\tx", "    | ",
        "    | Ende", "    Tabelle 1, Zeile 1, Hintergrund: - #ffff00", "    Tabelle 2, Zeile 1, Hintergrund: #c0c0c0 -"};
    // mid(1) drops the lesson line. Both sides are joined into one text, so a failure shows the
    // differing lines.
    EXPECT_EQ(bodyLines(out, true).mid(1).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}

// Two RTF files must give one and the same listing, so the table must not depend on whether it
// went through a Word document on the way.
TEST_F(CliTest, TablesOfLibreOfficeDocumentsReachTheLessonsAsTheyShow)
{
    // tables.fodt as LibreOffice writes it as RTF, directly and through a Word document.
    const QStringList expected{
        "  Body1: 1 Bilder, 0 Objekte, 1 Tabellen", QString::fromUtf8("    | Ergänze die Tabelle."), "    | Stoff\tDichte\tEinheit",
        QString::fromUtf8("    | Wasser\t1,0 g/cm³"), "    | Metalle\tEisen\t7,9", "    | \tGold\t[Bild]",
        "    Tabelle 1, Zeile 1, Hintergrund: #c0c0c0 #c0c0c0 #c0c0c0", "    Tabelle 1, Zeile 2, Hintergrund: #ffff00 -",
        QString::fromUtf8("    Tabelle 1, Zeile 3, Höhe: mindestens 57 Pixel"), "    Tabelle 1, Zeile 3, Hintergrund: #99ccff - -",
        "    Tabelle 1, Zeile 3, senkrecht: Mitte oben oben", "    Tabelle 1, Zeile 4, Hintergrund: #99ccff - -",
        "    Tabelle 1, Zeile 4, senkrecht: Mitte oben oben", "  Body2: 0 Bilder, 0 Objekte, 2 Tabellen", "    | Gold\t19,3",
        "    | innen\tx", "    | ", "    | Ende.", "    Tabelle 1, Zeile 1, Hintergrund: #c0c0c0 #ffff00",
        "    Tabelle 2, Zeile 1, Hintergrund: #99ccff -", "    Tabelle 2, Zeile 1, senkrecht: Mitte oben"};
    for (const char* name : {"lo_tables.rtf", "lo_tables_word.rtf"}) {
        // Copied into word_import under the same name; the file in the source tree is only read.
        const QString document = write(QString::fromLatin1(name),
                                       testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/platform/rtf/testdata/") + QString::fromLatin1(name)));
        // One target for both files: the second export replaces the first before it is inspected.
        const QString target = wordImport + QStringLiteral("/ziel.xml");
        ASSERT_EQ(run(QStringList{QStringLiteral("export"), document, QStringLiteral("--out"), target} + kUserAndSubject), 0)
            << name << "\n" << err.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(run({QStringLiteral("inspect"), target}), 0);
        EXPECT_EQ(bodyLines(out, true).mid(1).join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << name;
    }
}

// Writes small OpenDocument texts, lets LibreOffice convert them and checks the lessons made from
// the results. Several texts are converted to two formats with the same expected lines, so both
// ways into the program must agree.
TEST_F(CliTest, PicturesBoxesShapesFormulasAndListsOfLibreOfficeDocumentsReachTheLessons)
{
    const QString office = LibreOfficeConverterSource::findProgram();
    if (office.isEmpty())
        GTEST_SKIP() << "soffice is not on the PATH: documents made with LibreOffice are not tested";
    // Flat OpenDocument texts, converted by LibreOffice into what the cases need: a floating
    // picture and a text box saved as RTF, formula objects saved as a Word document.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEklEQVR4nGP4z8CAFWEVHbQSAP8/wW7s32EAAAAASUVORK5CYII=");
    // Opens the document, its body and its text; tail closes the same three. Whatever stands
    // between them has to be complete paragraphs or lists.
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:math=\"http://www.w3.org/1998/Math/MathML\" office:version=\"1.3\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>";
    const QByteArray tail = "</office:text></office:body></office:document>\n";
    // The picture and the text box are both anchored to their paragraph, not to a character. The
    // expected lines show the effect: the picture comes before "Vorher" although it stands after
    // it in the source, and the box text follows as a paragraph of its own.
    const QByteArray shapes = head + "<text:p>aufgabe=1</text:p><text:p>Vorher<draw:frame draw:name=\"B1\" text:anchor-type=\"paragraph\" "
        "svg:width=\"2cm\" svg:height=\"1cm\"><draw:image><office:binary-data>" + png.toBase64()
        + "</office:binary-data></draw:image></draw:frame> nachher</text:p><text:p>l\xC3\xB6sung=1</text:p><text:p>Text"
          "<draw:frame draw:name=\"T1\" text:anchor-type=\"paragraph\" svg:width=\"4cm\" svg:height=\"2cm\"><draw:text-box>"
          "<text:p>Im Kasten</text:p></draw:text-box></draw:frame> Ende</text:p>" + tail;
    // Wraps MathML into a frame anchored as a character, so the formula keeps its place within the
    // line. The listing confirms it, with [Bild] between "Energie" and "für".
    const auto formulaFrame = [](const char* name, const char* mathml) {
        return QByteArray("<draw:frame draw:name=\"") + name + "\" text:anchor-type=\"as-char\" svg:width=\"1.5cm\" svg:height=\"0.8cm\">"
            "<draw:object><math:math><math:semantics><math:mrow>" + mathml + "</math:mrow></math:semantics></math:math></draw:object></draw:frame>";
    };
    // One formula sits inside a sentence and the other is the whole solution, so a paragraph
    // without any text is covered as well.
    const QByteArray formulas = head + "<text:p>aufgabe=1</text:p><text:p>Berechne die kinetische Energie "
        + formulaFrame("F1", "<math:mi>E</math:mi><math:mo>=</math:mo><math:mfrac><math:mn>1</math:mn><math:mn>2</math:mn></math:mfrac>"
                             "<math:mi>m</math:mi><math:msup><math:mi>v</math:mi><math:mn>2</math:mn></math:msup>")
        + " f\xC3\xBCr alle.</text:p><text:p>l\xC3\xB6sung=1</text:p><text:p>"
        + formulaFrame("F2", "<math:mi>x</math:mi><math:mo>=</math:mo><math:mn>2</math:mn>") + "</text:p>" + tail;
    // Text in a drawn shape, which LibreOffice writes into RTF as the shape's text property.
    const QByteArray drawn = head + "<text:p>aufgabe=1</text:p><text:p>Skizze<draw:ellipse text:anchor-type=\"paragraph\" "
        "svg:x=\"1cm\" svg:y=\"0cm\" svg:width=\"3cm\" svg:height=\"2cm\"><text:p>Kraft F</text:p></draw:ellipse> rechts</text:p>"
        "<text:p>l\xC3\xB6sung=1</text:p><text:p>F</text:p>" + tail;
    // Bullets of their own: a check mark and a ballot box, as a teacher picks them.
    const QByteArray bullets = QByteArray(head).replace("<office:body>",
        "<office:styles xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"><text:list-style style:name=\"L\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xE2\x9C\x93\"/>"
        "<text:list-level-style-bullet text:level=\"2\" text:bullet-char=\"\xE2\x98\x90\"/></text:list-style></office:styles><office:body>")
        + "<text:p>aufgabe=1</text:p><text:list text:style-name=\"L\"><text:list-item><text:p>richtig</text:p><text:list><text:list-item>"
          "<text:p>ankreuzen</text:p></text:list-item></text:list></text:list-item></text:list><text:p>l\xC3\xB6sung=1</text:p><text:p>ja</text:p>"
        + tail;
    // Two lists of one kind, one that goes on after text, one begun at 7.
    const auto list = [](const char* attributes, std::initializer_list<const char*> items) {
        // attributes goes into the tag unchanged; it gives the list an id or names the list that
        // it continues.
        QByteArray xml = QByteArray("<text:list text:style-name=\"N\" ") + attributes + ">";
        for (const char* text : items)
            xml += QByteArray("<text:list-item><text:p>") + text + "</text:p></text:list-item>";
        return xml + "</text:list>";
    };
    // Level 1 counts 1., 2. and level 2 counts a), b). The text ends with the body tag because it
    // takes the place of that tag in head; without it the document would lose its body.
    const QByteArray numberedStyle = "<office:styles xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\"><text:list-style style:name=\"N\">"
        "<text:list-level-style-number text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\"/>"
        "<text:list-level-style-number text:level=\"2\" style:num-format=\"a\" style:num-suffix=\")\"/></text:list-style></office:styles><office:body>";
    // Expected numbers: the first list gives 1 and 2, the second starts again at 1 and 2, and the
    // third continues the second with 3 despite the text in between. The solution's list starts at
    // 7 and goes on with 8.
    const QByteArray lists = QByteArray(head).replace("<office:body>", numberedStyle) + "<text:p>aufgabe=1</text:p>"
        + list("xml:id=\"a\"", {"Masse", "Zeit"}) + "<text:p>Gesucht:</text:p>" + list("xml:id=\"b\"", {"Kraft", "Weg"})
        + "<text:p>Dazu:</text:p>" + list("text:continue-list=\"b\"", {"Arbeit"}) + "<text:p>l\xC3\xB6sung=1</text:p>"
        + "<text:list text:style-name=\"N\"><text:list-item text:start-value=\"7\"><text:p>sieben</text:p></text:list-item>"
          "<text:list-item><text:p>acht</text:p></text:list-item></text:list>" + tail;
    // A task in parts: 1. a) b) 2. a) b).
    const auto item = [](const char* text, const char* first, const char* second) {
        // One numbered entry with a nested list of two parts. Used twice in one list, it checks
        // that the letters start again at a) under 2.
        return QByteArray("<text:list-item><text:p>") + text + "</text:p><text:list><text:list-item><text:p>" + first
            + "</text:p></text:list-item><text:list-item><text:p>" + second + "</text:p></text:list-item></text:list></text:list-item>";
    };
    const QByteArray parts = QByteArray(head).replace("<office:body>", numberedStyle) + "<text:p>aufgabe=1</text:p><text:list text:style-name=\"N\">" + item("Kraft", "Betrag", "Richtung")
        + item("Arbeit", "Weg", "Energie") + "</text:list><text:p>l\xC3\xB6sung=1</text:p><text:p>ja</text:p>" + tail;

    // Holds the source texts and the LibreOffice profile, so that word_import receives only the
    // converted documents.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // Writes the flat text to a file, has LibreOffice convert it and returns the path of the
    // result. Calling it again with the same name but another format only replaces the source
    // file, since the result differs in its suffix.
    const auto convert = [&](const QString& name, const QByteArray& flat, const QString& format) {
        const QString source = scratch.filePath(name + QStringLiteral(".fodt"));
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(flat);
        // Closed by hand because LibreOffice reads the file while this object still exists;
        // buffered bytes could otherwise be missing.
        file.close();
        QProcess soffice;
        // A profile of its own keeps the conversion apart from the user's settings and from a
        // LibreOffice that is already running, which might otherwise take over the call.
        soffice.start(office, {QStringLiteral("--headless"),
                               QStringLiteral("-env:UserInstallation=file://") + scratch.filePath(QStringLiteral("profile")),
                               QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), wordImport, source});
        EXPECT_TRUE(soffice.waitForFinished(120000));
        // LibreOffice names its result after the source file and the format, so the path is put
        // together here and checked on the next line.
        const QString target = wordImport + QLatin1Char('/') + name + QLatin1Char('.') + format;
        EXPECT_TRUE(QFile::exists(target)) << soffice.readAllStandardError().toStdString();
        return target;
    };
    // The conversions run while this table is filled, one after the other, so all documents exist
    // before the first export starts.
    const struct {
        QString document;
        QStringList lines;
    } cases[] = {
        {convert(QStringLiteral("formen"), shapes, QStringLiteral("rtf")),
         {"  Body1: 1 Bilder, 0 Objekte, 0 Tabellen", "    | [Bild]Vorher nachher", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen",
          "    | Text Ende", "    | Im Kasten"}},
        {convert(QStringLiteral("formeln"), formulas, QStringLiteral("docx")),
         {"  Body1: 1 Bilder, 0 Objekte, 0 Tabellen", QString::fromUtf8("    | Berechne die kinetische Energie [Bild] für alle."),
          "  Body2: 1 Bilder, 0 Objekte, 0 Tabellen", "    | [Bild]"}},
        {convert(QStringLiteral("skizze"), drawn, QStringLiteral("rtf")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | Skizze rechts", "    | Kraft F",
          "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | F"}},
        {convert(QStringLiteral("skizze"), drawn, QStringLiteral("doc")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | Skizze rechts", "    | Kraft F",
          "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | F"}},
        {convert(QStringLiteral("teilaufgaben"), parts, QStringLiteral("docx")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 1.\tKraft", "    | a)\tBetrag", "    | b)\tRichtung", "    | 2.\tArbeit",
          "    | a)\tWeg", "    | b)\tEnergie", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | ja"}},
        {convert(QStringLiteral("teilaufgaben"), parts, QStringLiteral("rtf")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 1.\tKraft", "    | a)\tBetrag", "    | b)\tRichtung", "    | 2.\tArbeit",
          "    | a)\tWeg", "    | b)\tEnergie", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | ja"}},
        {convert(QStringLiteral("listen"), lists, QStringLiteral("docx")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 1.\tMasse", "    | 2.\tZeit", "    | Gesucht:", "    | 1.\tKraft",
          "    | 2.\tWeg", "    | Dazu:", "    | 3.\tArbeit", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 7.\tsieben",
          "    | 8.\tacht"}},
        {convert(QStringLiteral("listen"), lists, QStringLiteral("rtf")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 1.\tMasse", "    | 2.\tZeit", "    | Gesucht:", "    | 1.\tKraft",
          "    | 2.\tWeg", "    | Dazu:", "    | 3.\tArbeit", "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | 7.\tsieben",
          "    | 8.\tacht"}},
        {convert(QStringLiteral("aufzaehlung"), bullets, QStringLiteral("docx")),
         {"  Body1: 0 Bilder, 0 Objekte, 0 Tabellen", QString::fromUtf8("    | ✓\trichtig"), QString::fromUtf8("    | ☐\tankreuzen"),
          "  Body2: 0 Bilder, 0 Objekte, 0 Tabellen", "    | ja"}},
    };
    for (const auto& c : cases) {
        const QString target = wordImport + QStringLiteral("/ziel.xml");
        ASSERT_EQ(run(QStringList{QStringLiteral("export"), c.document, QStringLiteral("--out"), target} + kUserAndSubject), 0)
            << c.document.toStdString() << "\n" << err.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(run({QStringLiteral("inspect"), target}), 0);
        // Each document holds a single task, so after the lesson line is dropped the whole
        // remaining listing has to match, with no line left over.
        EXPECT_EQ(bodyLines(out).mid(1), c.lines) << c.document.toStdString() << "\n" << out.join(u'\n').toStdString();
    }
}

} // namespace
