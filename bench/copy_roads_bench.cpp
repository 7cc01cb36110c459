// The copy from the source editor into the working document, by both roads: the source
// document written as RTF and read into a rich document, and the source's events told to the
// rich document builder directly (what a paste in this process does). On a generated task
// document of 1,000 tasks (about 8 MB of RTF), loaded as the program loads it. Each road runs in
// child processes of its own, so that the peaks are their own; the best of three counts.
//
//   copy_roads_bench [--tasks N]
//   copy_roads_bench --child rtf|events FILE   (internal: one measurement)
//
// Goals: the events road faster than the RTF road, and its peak beyond the loaded source lower
// by at least the RTF's size (which the RTF road holds while it reads).

#include "bench/process_memory.h"
#include "platform/richview/rich_document_rtf.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_events.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "tools/task_document_generator.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

// One road once: prints "seconds peak-beyond-the-loaded-source-kB items rtf-bytes".
int child(const QString& road, const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return 2;
    QTextDocument source;
    RtfTextDocumentBuilder::read(in.readAll(), source);
    in.close();
    // The peak so far is the loading's; the road's own is measured from a fresh peak.
    const long loaded = currentRssKb();
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    RVStyle style;
    const Clock::time_point start = Clock::now();
    qsizetype rtfBytes = 0;
    RichDocument document;
    if (road == QLatin1String("rtf")) {
        const QByteArray rtf = RtfTextDocumentWriter::write(source);
        rtfBytes = rtf.size();
        document = rtfToRichDocument(rtf, style);
    } else {
        document = richDocumentFromRtfEvents(RtfTextDocumentEventSource(source), style);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.4f %ld %d %lld\n", seconds, std::max(0L, peakRssKb() - loaded), document.itemCount(),
                static_cast<long long>(rtfBytes));
    return 0;
}

struct Figures {
    double seconds = 1e9;
    long peakKb = 0;
    int items = 0;
    long long rtfBytes = 0;
};

Figures measure(const QString& self, const QString& road, const QString& file)
{
    Figures best;
    for (int run = 0; run < 3; ++run) {
        QProcess process;
        process.start(self, {QStringLiteral("--child"), road, file});
        process.waitForFinished(-1);
        const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() < 4)
            continue;
        best.seconds = std::min(best.seconds, parts[0].toDouble());
        best.peakKb = run == 0 ? parts[1].toLong() : std::min(best.peakKb, parts[1].toLong());
        best.items = parts[2].toInt();
        best.rtfBytes = parts[3].toLongLong();
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3]);
    int tasks = 1000;
    if (const qsizetype i = args.indexOf(QStringLiteral("--tasks")); i >= 0 && i + 1 < args.size())
        tasks = std::max(1, args[i + 1].toInt());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tasks.rtf"));
    TaskDocumentGenerator::Options options;
    options.tasks = tasks;
    const QByteArray rtf = TaskDocumentGenerator::generate(options);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size())
        return 2;
    out.close();

    const Figures viaRtf = measure(args[0], QStringLiteral("rtf"), file);
    const Figures events = measure(args[0], QStringLiteral("events"), file);
    std::printf("document: %d tasks, %.2f MB of RTF; best of 3 runs\n", tasks, rtf.size() / 1e6);
    std::printf("  RTF road:    %.3f s, peak beyond the loaded source %.1f MB, %d items (its RTF: %.2f MB)\n",
                viaRtf.seconds, viaRtf.peakKb / 1024.0, viaRtf.items, viaRtf.rtfBytes / 1e6);
    std::printf("  events road: %.3f s, peak beyond the loaded source %.1f MB, %d items\n", events.seconds,
                events.peakKb / 1024.0, events.items);
    std::printf("  time ratio events / RTF: %.2f (goal < 1); peak %.1f MB lower (goal: at least the RTF, %.1f MB)%s\n",
                events.seconds / viaRtf.seconds, (viaRtf.peakKb - events.peakKb) / 1024.0, viaRtf.rtfBytes / 1048576.0,
                viaRtf.items == events.items ? "" : "  ITEM COUNTS DIFFER");
    return 0;
}
