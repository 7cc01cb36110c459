#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// `pultimp-cli check DOCUMENT [--json]`: opens and prepares the document as `export` does,
// runs the export as a dry run (nothing stored, no file written, no working folder needed) and
// prints the German report, or with --json the same report as one JSON object, to the output
// writer. Returns 0 when there is nothing to warn about, 1 with warnings or a stop, 2 for bad
// usage or a document that cannot be read (one line saying why on the error writer).
class CheckCommand {
public:
    using LineWriter = std::function<void(const QString& line)>;
    // finish: called with the status once the report is out, while the documents still exist
    // (see CliCommand::setFinisher); may be empty.
    CheckCommand(LineWriter out, LineWriter err, std::function<void(int)> finish = {})
        : m_out(std::move(out))
        , m_err(std::move(err))
        , m_finish(std::move(finish))
    {
    }

    int run(const QStringList& arguments);

    static QString usage();

private:
    int fail(int status, const QString& reason);

    LineWriter m_out;
    LineWriter m_err;
    std::function<void(int)> m_finish;
};
