// Reading RTF into the rich document, side by side with a bare pass over the same bytes that
// only counts braces and backslashes, on generated task documents of about 8 MB and 40 MB
// (1,000 and 5,000 tasks with formatting, pictures as hex, tables and formula objects). Each
// document is read in a child process of its own, so that its peak memory is its own.
//
//   rtf_bench [--tasks N]          (default: 1000 and 5000)
//   rtf_bench --file FILE          (one document through both builders)
//   rtf_bench --child FILE         (internal: one measurement)
//   rtf_bench --loop WHAT FILE [N] (WHAT: rich, kept (rich, every document kept till the end,
//                                   so that each reading is a first one) or reader; N readings
//                                   (20), for a profiler)
//
// Goals: reading at least a third of the bare pass's speed; peak memory under 4 x the file
// size; a 5 x larger file at most 5.5 x the time.

#include "bench/null_rtf_builder.h"
#include "bench/process_memory.h"
#include "platform/richview/rich_document_rtf.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "tools/task_document_generator.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProcesses = 2; // child processes a document is measured in

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The yardstick: one pass that looks at every byte and counts the two RTF specials.
__attribute__((noinline)) std::size_t bareCount(const char* p, std::size_t n)
{
    std::size_t braces = 0;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '{' || c == '}')
            ++braces;
        else if (c == '\\')
            ++backslashes;
    }
    return braces * 31 + backslashes;
}

// The same pass kept to one byte a step, as a plain reader loop runs.
__attribute__((noinline, optimize("no-tree-vectorize"))) std::size_t bareCountScalar(const char* p, std::size_t n)
{
    std::size_t braces = 0;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '{' || c == '}')
            ++braces;
        else if (c == '\\')
            ++backslashes;
    }
    return braces * 31 + backslashes;
}

int child(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray rtf = in.readAll();
    const long baseline = currentRssKb();
    // Peak memory of one reading, before the timing runs.
    long peak = 0;
    double cold = 0;
    {
        RVStyle style;
        const auto t = Clock::now();
        const RichDocument document = rtfToRichDocument(rtf, style);
        cold = seconds(t);
        peak = peakRssKb();
    }

    double bare = 1e9;
    std::size_t sink = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        sink += bareCount(rtf.constData(), static_cast<std::size_t>(rtf.size()));
        bare = std::min(bare, seconds(t));
    }
    double scalar = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t = Clock::now();
        sink += bareCountScalar(rtf.constData(), static_cast<std::size_t>(rtf.size()));
        scalar = std::min(scalar, seconds(t));
    }
    double readerOnly = 1e9;
    for (int i = 0; i < 3; ++i) {
        NullRtfBuilder builder;
        RtfReader reader(builder);
        const auto t = Clock::now();
        reader.read(rtf);
        readerOnly = std::min(readerOnly, seconds(t));
        sink += builder.count;
    }
    double rich = 1e9;
    int items = 0;
    for (int i = 0; i < 3; ++i) {
        RVStyle style;
        const auto t = Clock::now();
        const RichDocument document = rtfToRichDocument(rtf, style);
        rich = std::min(rich, seconds(t));
        items = document.itemCount();
    }
    std::printf("%lld %.6f %.6f %d %ld %ld %.6f %.6f %.6f %zu\n", static_cast<long long>(rtf.size()), bare, rich, items,
        baseline, peak, scalar, cold, readerOnly, sink & 1);
    return 0;
}

struct Measure {
    double megabytes = 0;
    double bare = 0;
    double rich = 0;
    int items = 0;
    double peakOverInput = 0;
    double peakTotal = 0;
    double scalar = 0;
    double cold = 0;
    double readerOnly = 0;
};

bool measure(const QString& self, const QString& file, Measure& m)
{
    QProcess process;
    process.start(self, {QStringLiteral("--child"), file});
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return false;
    const QList<QByteArray> f = process.readAllStandardOutput().trimmed().split(' ');
    if (f.size() < 9)
        return false;
    const double bytes = f[0].toDouble();
    m.megabytes = bytes / 1e6;
    m.bare = f[1].toDouble();
    m.rich = f[2].toDouble();
    m.items = f[3].toInt();
    const double baselineKb = f[4].toDouble();
    const double peakKb = f[5].toDouble();
    // What reading needs beyond the process with its input loaded, against the file size.
    m.peakOverInput = (peakKb - baselineKb) * 1024.0 / bytes;
    m.peakTotal = peakKb * 1024.0 / bytes;
    m.scalar = f[6].toDouble();
    m.cold = f[7].toDouble();
    m.readerOnly = f[8].toDouble();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == u"--child")
        return child(args[2]);
    if (args.size() >= 4 && args[1] == u"--loop") {
        // Only the reading, again and again, so that a profiler sees nothing else.
        QFile in(args[3]);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray rtf = in.readAll();
        std::size_t sink = 0;
        std::vector<RichDocument> kept;
        const int count = args.size() >= 5 ? args[4].toInt() : 20;
        for (int i = 0; i < count; ++i) {
            if (args[2] == u"reader") {
                NullRtfBuilder builder;
                RtfReader reader(builder);
                reader.read(rtf);
                sink += builder.count;
            } else {
                RVStyle style;
                const auto t = Clock::now();
                RichDocument document = rtfToRichDocument(rtf, style);
                if (qEnvironmentVariableIsSet("RTF_BENCH_TIMES"))
                    std::fprintf(stderr, "%.2f ms\n", seconds(t) * 1000);
                sink += static_cast<std::size_t>(document.itemCount());
                if (args[2] == u"kept")
                    kept.push_back(std::move(document));
            }
        }
        return sink == 0 ? 1 : 0;
    }
    if (args.size() >= 3 && args[1] == u"--file") {
        // One document through both builders, for looking at a particular file.
        QFile in(args[2]);
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray rtf = in.readAll();
        auto t = Clock::now();
        RVStyle style;
        const RichDocument document = rtfToRichDocument(rtf, style);
        const double rich = seconds(t);
        t = Clock::now();
        QTextDocument text;
        RtfTextDocumentBuilder::read(rtf, text);
        std::printf("%s: %.1f MB, rich document %.3f s (%d items), QTextDocument %.3f s (%d blocks), peak %ld MB\n",
            qPrintable(args[2]), rtf.size() / 1e6, rich, document.itemCount(), seconds(t), text.blockCount(),
            peakRssKb() / 1024);
        return 0;
    }

    QList<int> taskCounts{1000, 5000};
    const qsizetype at = args.indexOf(QStringLiteral("--tasks"));
    if (at >= 0 && at + 1 < args.size())
        taskCounts = {args[at + 1].toInt()};

    QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("RTF_BENCH_KEEP"); // a folder to leave the documents in
    std::printf("RTF reading into the rich document (best of 3) beside a bare brace/backslash pass (best of 5)\n");
    std::printf("%6s %6s %10s %10s %10s %10s %7s %7s %8s %10s %10s\n", "tasks", "MB", "bare MB/s", "byte MB/s",
        "read MB/s", "cold MB/s", "ratio", "ratio1", "items", "peak/file", "total/file");
    QList<Measure> results;
    for (int tasks : taskCounts) {
        TaskDocumentGenerator::Options options;
        options.tasks = tasks;
        const QByteArray rtf = TaskDocumentGenerator::generate(options);
        const QString file = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/tasks%1.rtf").arg(tasks);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size())
            return 2;
        out.close();
        // Two fresh processes: the first reading of one (cold) depends on how fast the system
        // hands out memory just then, so the better of two is taken, like every other time;
        // peak memory is the higher of the two.
        Measure m;
        for (int run = 0; run < kProcesses; ++run) {
            Measure one;
            if (!measure(app.applicationFilePath(), file, one)) {
                std::printf("measurement failed for %d tasks\n", tasks);
                return 1;
            }
            if (run == 0) {
                m = one;
                continue;
            }
            m.bare = std::min(m.bare, one.bare);
            m.scalar = std::min(m.scalar, one.scalar);
            m.rich = std::min(m.rich, one.rich);
            m.cold = std::min(m.cold, one.cold);
            m.readerOnly = std::min(m.readerOnly, one.readerOnly);
            m.peakOverInput = std::max(m.peakOverInput, one.peakOverInput);
            m.peakTotal = std::max(m.peakTotal, one.peakTotal);
        }
        results.append(m);
        std::printf("%6d %6.1f %10.0f %10.0f %10.0f %10.0f %7.2f %7.2f %8d %9.2fx %9.2fx\n", tasks, m.megabytes,
            m.megabytes / m.bare, m.megabytes / m.scalar, m.megabytes / m.rich, m.megabytes / m.cold, m.bare / m.rich,
            m.scalar / m.rich, m.items, m.peakOverInput, m.peakTotal);
        std::printf("%6s the reader alone, into a builder that drops the events: %.0f MB/s\n", "", m.megabytes / m.readerOnly);
    }
    std::printf("read: best of 3 in the same process; cold: the first reading, on memory the process never had\n");
    std::printf("(each size in %d fresh processes, the better figures of them; peak: the higher)\n", kProcesses);
    std::printf("ratio: read against the vectorised count; ratio1: against the one-byte-a-step count\n");
    std::printf("peak/file: peak memory beyond the loaded input; total/file: the whole process\n");
    std::printf("goals: ratio >= 0.33 (a third of the bare pass), peak < 4.00x the file\n");
    if (results.size() == 2) {
        const double sizeFactor = results[1].megabytes / results[0].megabytes;
        std::printf("scaling: %.2fx the bytes took %.2fx the time warm, %.2fx cold, the first reading in a fresh "
                    "process (goal: at most %.2fx)\n",
            sizeFactor, results[1].rich / results[0].rich, results[1].cold / results[0].cold, sizeFactor * 1.1);
    }

    // For the record: the source editor's QTextDocument from the smaller document.
    {
        TaskDocumentGenerator::Options options;
        options.tasks = taskCounts.first();
        const QByteArray rtf = TaskDocumentGenerator::generate(options);
        QTextDocument document;
        const auto t = Clock::now();
        RtfTextDocumentBuilder::read(rtf, document);
        std::printf("source editor QTextDocument from %.1f MB: %.2f s (%d blocks)\n", rtf.size() / 1e6, seconds(t),
            document.blockCount());
    }
    return 0;
}
