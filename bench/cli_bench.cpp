// The whole road headless: `pultimp-cli export` on a generated task document of about 8 MB
// (1,000 tasks with pictures, tables and formula objects) beside `soffice --headless
// --convert-to odt` of the same file, the peak memory of the export (whole, and beyond what the
// same export of a one-task document needs, which is mostly the Qt process itself), and the
// same road on a document ten times as long, and `pultimp-cli check` of the document beside its
// export.
//
//   cli_bench [--tasks N] [--runs N] [--compare PULTIMP-CLI] [--no-soffice] [--write FILE]
//   (--runs: best of N runs of each export, default 3; --compare: the same figures for
//   another build's pultimp-cli, in the same run; --write: only writes the document)

#include "bench/lehrpult_installation.h"
#include "tools/task_document_generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct RunResult {
    int status = -1;
    double seconds = 0;
    long peakKilobytes = 0;
};

// Runs the program with the arguments in the folder and measures its wall time and peak
// resident memory.
RunResult runMeasured(const QString& program, const QStringList& arguments, const QString& folder)
{
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    RunResult result;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.peakKilobytes = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    QDir::setCurrent(previous);
    return result;
}

QString findTemplate()
{
    for (const char* relative : {"data/qdx.xml", "data/system/qdx.xml"}) {
        const QString path = QStringLiteral(PULTIMP_SOURCE_DIR "/") + QLatin1String(relative);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    // The programs measured start as a user starts them, on the platform they choose themselves.
    qunsetenv("QT_QPA_PLATFORM");
    int tasks = 1000;
    int runs = 3;
    bool withOffice = true;
    QString compare;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tasks") == 0 && i + 1 < argc)
            tasks = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc)
            compare = QFileInfo(QString::fromLocal8Bit(argv[++i])).absoluteFilePath();
        else if (std::strcmp(argv[i], "--no-soffice") == 0)
            withOffice = false;
        else if (std::strcmp(argv[i], "--write") == 0 && i + 1 < argc) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            const QGuiApplication application(argc, argv); // the pictures are drawn
            const bool written = writeFile(QString::fromLocal8Bit(argv[i + 1]), TaskDocumentGenerator::generate({tasks, true, true, true}));
            return written ? 0 : 1;
        }
    }
    // The documents are written by child processes and this one stays small: Linux counts the
    // peak memory of a spawned program from the peak of the process that spawned it.
    const QCoreApplication application(argc, argv);

    const QString cli = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/pultimp-cli"));
    const QString qdx = findTemplate();
    if (!QFileInfo::exists(cli) || qdx.isEmpty()) {
        std::fprintf(stderr, "cli_bench: needs %s and the template data/qdx.xml\n", qPrintable(cli));
        return 2;
    }
    QTemporaryDir root;
    const QString wordImport = layOutLehrpult(root, qdx);

    const QString tiny = wordImport + QStringLiteral("/aufgabe.rtf");
    const QString small = wordImport + QStringLiteral("/aufgaben.rtf");
    const QString large = wordImport + QStringLiteral("/aufgaben_x10.rtf");
    const QString self = QCoreApplication::applicationFilePath();
    for (const auto& [path, count] : {std::pair{tiny, 1}, std::pair{small, tasks}, std::pair{large, tasks * 10}}) {
        if (runMeasured(self, {QStringLiteral("--tasks"), QString::number(count), QStringLiteral("--write"), path}, wordImport)
                .status != 0) {
            std::fprintf(stderr, "cli_bench: cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    const double smallMb = QFileInfo(small).size() / 1e6;
    const double largeMb = QFileInfo(large).size() / 1e6;

    const QStringList common{QStringLiteral("--user"), QStringLiteral("Bench"), QStringLiteral("--subject"),
                             QStringLiteral("Mathematik")};
    std::printf("document: %d tasks, %.2f MB; x10: %d tasks, %.2f MB; best of %d runs\n", tasks, smallMb, tasks * 10,
                largeMb, runs);
    // Each program's figures; the comparison's beside this build's, in the same run.
    QStringList programs{cli};
    if (!compare.isEmpty())
        programs.append(compare);
    std::vector<RunResult> roads;
    for (const QString& program : programs) {
        // The best of a few runs: the machine is shared.
        const auto best = [&](const QString& document, int count) {
            RunResult result = runMeasured(program, QStringList{QStringLiteral("export"), document} + common, wordImport);
            for (int i = 1; i < count; ++i) {
                const RunResult again
                    = runMeasured(program, QStringList{QStringLiteral("export"), document} + common, wordImport);
                if (again.status == result.status && again.seconds < result.seconds)
                    result = again;
            }
            return result;
        };
        const RunResult baseline = best(tiny, runs);
        const RunResult road = best(small, runs);
        // The dry run of the same document, which is to take no longer than the export.
        RunResult check = runMeasured(program, {QStringLiteral("check"), small}, wordImport);
        for (int i = 1; i < runs; ++i) {
            const RunResult again = runMeasured(program, {QStringLiteral("check"), small}, wordImport);
            if (again.status == check.status && again.seconds < check.seconds)
                check = again;
        }
        const RunResult road10 = best(large, runs); // best against best: one run alone swings by a second
        roads.push_back(road);
        const double baseMb = baseline.peakKilobytes * 1024.0 / 1e6;
        const auto peakText = [baseMb](const RunResult& r, double fileMb) {
            const double peakMb = r.peakKilobytes * 1024.0 / 1e6;
            return QStringLiteral("peak %1 MB = %2 x file, beyond the one-task run %3 MB = %4 x file")
                .arg(peakMb, 0, 'f', 1)
                .arg(peakMb / fileMb, 0, 'f', 2)
                .arg(peakMb - baseMb, 0, 'f', 1)
                .arg((peakMb - baseMb) / fileMb, 0, 'f', 2);
        };
        std::printf("%s\n", qPrintable(program));
        std::printf("  export, one task: %7.3f s  exit %d  peak %.1f MB\n", baseline.seconds, baseline.status, baseMb);
        std::printf("  export:           %7.3f s  exit %d  %s (goal < 5 x)\n", road.seconds, road.status,
                    qPrintable(peakText(road, smallMb)));
        std::printf("  check:            %7.3f s  exit %d  peak %.1f MB; check / export %.2f (goal <= 1)\n",
                    check.seconds, check.status, check.peakKilobytes * 1024.0 / 1e6, check.seconds / road.seconds);
        std::printf("  export x10:       %7.3f s  exit %d  %s; time ratio %.2f (goal <= 11)\n", road10.seconds,
                    road10.status, qPrintable(peakText(road10, largeMb)), road10.seconds / road.seconds);
    }

    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!withOffice || office.isEmpty()) {
        std::printf("soffice: %s\n", office.isEmpty() ? "not on the PATH, comparison skipped" : "skipped");
        return 0;
    }
    const QString profile = QUrl::fromLocalFile(root.filePath(QStringLiteral("profile"))).toString();
    const RunResult convert = runMeasured(office,
                                          {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                           QStringLiteral("--convert-to"), QStringLiteral("odt"),
                                           QStringLiteral("--outdir"), root.filePath(QStringLiteral("odt")), small},
                                          wordImport);
    std::printf("soffice --convert-to odt: %6.3f s  exit %d\n", convert.seconds, convert.status);
    for (std::size_t i = 0; i < roads.size(); ++i)
        std::printf("speed-up of %s: %.1f x (goal >= 50 x)\n", qPrintable(programs[static_cast<qsizetype>(i)]),
                    convert.seconds / roads[i].seconds);
    return 0;
}
