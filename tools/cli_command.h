#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct ExportOutcome;

// The commands of pultimp-cli over the program's own code. run() takes the arguments after the
// program name and returns the exit status, taken from what the export run reports
// (ExportOutcome), not from the messages it showed: 0 only when the run was complete, stored
// every pair and wrote the export file (or the file was inspected, or the help or the version
// printed); 1 when the run stopped, failed, lost a lesson or wrote no file (the written file's
// path is printed all the same); 2 for bad usage, a folder outside word_import, or a document
// that cannot be read or prepared. Needs a QApplication
// (the offscreen platform: no window is shown). Output goes to the two writers, which are
// called with whole lines.
class CliCommand {
public:
    using LineWriter = std::function<void(const QString& line)>;

    CliCommand(LineWriter out, LineWriter err) : m_out(std::move(out)), m_err(std::move(err)) {}

    int run(const QStringList& arguments);

    // Called with the exit status once an export run has written all its lines and files, while
    // its documents still exist. A program that ends there (flushing its streams and leaving
    // without destroying them) saves the teardown of every document; a finisher that returns
    // lets the run end as usual.
    using Finisher = std::function<void(int status)>;
    void setFinisher(Finisher finisher) { m_finish = std::move(finisher); }

    // The whole help text, lines separated by '\n': what --help prints.
    static QString usage();
    // Its first lines: the calls, as bad usage shows them before its reason.
    static QString synopsis();
    // "pultimp-cli" and the version: what --version prints.
    static QString version();

    // The end of `export`: prints the written file's path (written) when the outcome has one,
    // and a line saying why when the status is not 0; returns the status.
    int exportStatus(const ExportOutcome& outcome, const QString& written);

private:
    int badUsage(const QString& reason);
    int runExport(const QStringList& arguments);
    int runInspect(const QStringList& arguments);
    int fail(int status, const QString& reason);

    LineWriter m_out;
    LineWriter m_err;
    Finisher m_finish;
};
