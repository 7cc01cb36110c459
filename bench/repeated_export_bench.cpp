// A window open all day: one main window opens, prepares and exports 50 task documents one
// after the other, each with formula objects of its own bytes, and the process's memory is
// measured after each. What the documents leave behind once the next one replaces them must not
// pile up: the resident memory after the last document stays within a few megabytes of the
// memory after the fifth (the first ones still grow Qt's and the allocator's own pools), and the
// object storages the process remembers are those of the document last exported.
//
//   repeated_export_bench [--documents N] [--tasks N] [--object-bytes N]

#include "app/application.h"
#include "app/tform1.h"
#include "bench/lehrpult_installation.h"
#include "bench/process_memory.h"
#include "help/qoba_help_unit.h"
#include "platform/ole/ole_object.h"
#include "platform/richedit/rich_edit.h"
#include "platform/system/time_zone.h"
#include "platform/ui/date_time.h"
#include "platform/ui/default_error_handling.h"
#include "platform/ui/scripted_ui.h"
#include "tools/task_document_generator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pinSystemTimeZone();
    int documents = 50;
    int tasks = 30;
    int objectBytes = 32 * 1024; // a formula with a picture of its own, a small drawing
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--documents") == 0)
            documents = std::max(6, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--tasks") == 0)
            tasks = std::max(3, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--object-bytes") == 0)
            objectBytes = std::max(0, std::atoi(argv[i + 1]));
    }

    QTemporaryDir root;
    const QString wordImport = layOutLehrpult(root, QStringLiteral(PULTIMP_SOURCE_DIR "/data/qdx.xml"));
    QDir::setCurrent(wordImport);

    ScriptedUi ui;
    ui.defaultConfirm = true;
    QOBAHelpUnit::Setup helpSetup;
    helpSetup.ui = &ui;
    helpSetup.unloadDelayMs = 0;
    const QOBAHelpUnit::Running helpUnit(std::move(helpSetup));
    const SystemClock clock;
    const Application application(ui, clock);
    TForm1* const form1 = &application.form1();
    runGuarded(ui, [&] { form1->FormShow(); });
    form1->Editor->pauseLayout();
    form1->EUser->setText(QStringLiteral("Frau M\u00fcller"));
    form1->EFach->setText(QStringLiteral("Mathematik"));

    std::vector<long> rss;
    std::vector<qsizetype> storages;
    int failures = 0;
    for (int d = 0; d < documents; ++d) {
        TaskDocumentGenerator::Options options;
        options.tasks = tasks;
        options.variant = d;
        options.objectBytes = objectBytes;
        const QString document = wordImport + QStringLiteral("/dokument.rtf");
        QFile file(document);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(TaskDocumentGenerator::generate(options));
        file.close();
        ui.log.clear();
        ui.openAnswers.push_back(document);
        ui.saveAnswers.push_back(QDir::cleanPath(wordImport + QStringLiteral("/../export_import/dokument.xml")));
        const bool ok = runGuarded(ui, [&] { form1->WordBtnClick(); }) && runGuarded(ui, [&] { form1->RunBtnClick(); })
            && runGuarded(ui, [&] { form1->ExportBtnClick(); });
        if (!ok || ui.lastSaveDialog.fileName.isEmpty())
            ++failures;
        rss.push_back(currentRssKb());
        storages.push_back(OleObject::liveStorageCount());
    }

    std::printf("%d documents of %d tasks each (formula objects of %d KB, of their own bytes), one window:\n", documents,
        tasks, objectBytes / 1024);
    for (int d : {0, 4, 9, 19, 29, 39, documents - 1}) {
        if (d < documents)
            std::printf("  after document %2d: %7.1f MB resident, %lld storages remembered\n", d + 1,
                double(rss[std::size_t(d)]) / 1024.0, static_cast<long long>(storages[std::size_t(d)]));
    }
    const double growth = double(rss.back() - rss[4]) / 1024.0;
    const bool storagesFlat = storages.back() == storages[4];
    std::printf("goal: every export written: %d failed %s\n", failures, failures == 0 ? "(met)" : "(MISSED)");
    std::printf("goal: memory after document %d within 8 MB of after document 5: %+.1f MB %s\n", documents, growth,
        growth <= 8.0 ? "(met)" : "(MISSED)");
    std::printf("goal: storages remembered after document %d as after document 5: %lld and %lld %s\n", documents,
        static_cast<long long>(storages.back()), static_cast<long long>(storages[4]), storagesFlat ? "(met)" : "(MISSED)");
    std::fflush(stdout);
    std::_Exit(0);
}
