// Loading RTF into the source editor's QTextDocument (RtfTextDocumentBuilder::read), as the
// import does with the teacher's document: the generated task documents of about 8 MB and
// 80 MB (1,000 and 10,000 tasks with formatting, pictures, tables and formula objects). Each
// document is loaded in a child process of its own, so that its memory figures are its own.
//
//   source_document_bench [--tasks N] [--runs N]  (default: 1000 and 10000 tasks, best of 5)
//   source_document_bench --file FILE [--runs N]  (one document)
//   source_document_bench --loop FILE [N]         (N loads (20) and nothing else, for a profiler)
//   source_document_bench --dump FILE...          (each loaded document in full, for comparing
//                                                  two builds with diff)
//   source_document_bench --child FILE RUNS       (internal: one measurement)
//
// Figures: the load's time (best of the runs, and the first load in the fresh process), the
// memory the loaded document keeps (resident, beyond the process with the file read) and the
// load's peak beyond the same; the reader alone into a builder that drops the events, for
// what the QTextDocument side costs. Goal: a 10 x larger document costs at most 11 x the time.

#include "bench/null_rtf_builder.h"
#include "bench/process_memory.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/text_document_dump.h"
#include "tools/task_document_generator.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Lets the peak start again from the current resident size (Linux 4.0 and later).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QByteArray readFile(const QString& name)
{
    QFile in(name);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// One measurement; prints: bytes cold best reader keptKb peakKb characters blocks.
int child(const QString& file, int runs)
{
    const QByteArray rtf = readFile(file);
    if (rtf.isEmpty())
        return 2;
    const long baseline = statusKb("VmRSS:");
    resetPeak();
    auto first = std::make_unique<QTextDocument>();
    auto t = Clock::now();
    RtfTextDocumentBuilder::read(rtf, *first);
    const double cold = seconds(t);
    const long peak = statusKb("VmHWM:");
    const long kept = statusKb("VmRSS:");
    const int characters = first->characterCount();
    const int blocks = first->blockCount();
    first.reset();

    double best = cold;
    for (int i = 1; i < runs; ++i) {
        QTextDocument document;
        t = Clock::now();
        RtfTextDocumentBuilder::read(rtf, document);
        best = std::min(best, seconds(t));
    }
    double reader = 1e9;
    std::size_t sink = 0;
    for (int i = 0; i < 3; ++i) {
        NullRtfBuilder builder;
        RtfReader r(builder);
        t = Clock::now();
        r.read(rtf);
        reader = std::min(reader, seconds(t));
        sink += builder.count;
    }
    std::printf("%lld %.6f %.6f %.6f %ld %ld %d %d %zu\n", static_cast<long long>(rtf.size()), cold, best, reader,
        kept - baseline, peak - baseline, characters, blocks, sink & 1);
    return 0;
}

struct Measure {
    double megabytes = 0;
    double cold = 0;
    double best = 0;
    double reader = 0;
    double keptMb = 0;
    double peakMb = 0;
    int characters = 0;
    int blocks = 0;
};

bool measure(const QString& self, const QString& file, int runs, Measure& m)
{
    QProcess process;
    process.start(self, {QStringLiteral("--child"), file, QString::number(runs)});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return false;
    const QList<QByteArray> f = process.readAllStandardOutput().trimmed().split(' ');
    if (f.size() < 8)
        return false;
    m.megabytes = f[0].toDouble() / 1e6;
    m.cold = f[1].toDouble();
    m.best = f[2].toDouble();
    m.reader = f[3].toDouble();
    m.keptMb = f[4].toDouble() / 1024;
    m.peakMb = f[5].toDouble() / 1024;
    m.characters = f[6].toInt();
    m.blocks = f[7].toInt();
    return true;
}

void print(const char* name, const Measure& m)
{
    std::printf("%-10s %7.2f %8.3f %8.3f %8.3f %9.1f %9.1f %10d %8d\n", name, m.megabytes, m.best, m.cold, m.reader,
        m.keptMb, m.peakMb, m.characters, m.blocks);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == u"--child")
        return child(args[2], std::max(1, args[3].toInt()));
    if (args.size() >= 3 && args[1] == u"--loop") {
        const QByteArray rtf = readFile(args[2]);
        const int count = args.size() >= 4 ? args[3].toInt() : 20;
        int sink = 0;
        for (int i = 0; i < count; ++i) {
            QTextDocument document;
            RtfTextDocumentBuilder::read(rtf, document);
            sink += document.blockCount();
        }
        return sink == 0 ? 1 : 0;
    }
    if (args.size() >= 3 && args[1] == u"--dump") {
        for (qsizetype i = 2; i < args.size(); ++i) {
            QTextDocument document;
            RtfTextDocumentBuilder::read(readFile(args[i]), document);
            std::printf("== %s\n%s", qPrintable(args[i]), TextDocumentDump::dump(document).toUtf8().constData());
        }
        return 0;
    }
    int runs = 5;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());

    std::printf("RTF into the source editor's QTextDocument; time in s (best of %d, first load), memory in MB\n", runs);
    std::printf("%-10s %7s %8s %8s %8s %9s %9s %10s %8s\n", "document", "MB", "load", "first", "reader", "kept",
        "peak", "characters", "blocks");
    if (const qsizetype at = args.indexOf(QStringLiteral("--file")); at >= 0 && at + 1 < args.size()) {
        Measure m;
        if (!measure(app.applicationFilePath(), args[at + 1], runs, m))
            return 1;
        print("file", m);
        return 0;
    }

    QList<int> taskCounts{1000, 10000};
    if (const qsizetype at = args.indexOf(QStringLiteral("--tasks")); at >= 0 && at + 1 < args.size())
        taskCounts = {args[at + 1].toInt()};
    QTemporaryDir dir;
    QList<Measure> results;
    for (const int tasks : taskCounts) {
        TaskDocumentGenerator::Options options;
        options.tasks = tasks;
        const QString file = dir.filePath(QStringLiteral("tasks%1.rtf").arg(tasks));
        {
            const QByteArray rtf = TaskDocumentGenerator::generate(options);
            QFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size())
                return 2;
        }
        Measure m;
        // The larger document once: its loads take long enough to be steady.
        if (!measure(app.applicationFilePath(), file, results.isEmpty() ? runs : std::min(runs, 2), m)) {
            std::printf("measurement failed for %d tasks\n", tasks);
            return 1;
        }
        results.append(m);
        print(qPrintable(QStringLiteral("%1 tasks").arg(tasks)), m);
    }
    std::printf("kept: resident memory the loaded document holds; peak: the load's highest, both beyond the\n"
                "process with the file read; reader: the reader alone into a builder that drops the events\n");
    if (results.size() == 2) {
        const double sizeFactor = results[1].megabytes / results[0].megabytes;
        std::printf("scaling: %.2f x the bytes took %.2f x the time (goal: at most %.2f x)\n", sizeFactor,
            results[1].best / results[0].best, sizeFactor * 1.1);
    }
    return 0;
}
