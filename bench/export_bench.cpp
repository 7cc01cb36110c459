// The export run over a long working document: split every pair through the clipboard, store
// each as a lesson record, write the export file. Measured for 500 and for 5,000 pairs (about
// 20 MB of text), phase by phase.
//
//   export_bench [--pairs N]   (default: 500 and 5000)

#include "extract/export_run.h"
#include "extract/symbol_font_protection.h"
#include "platform/richview/rich_document.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/scripted_ui.h"
#include "store/export_file_writer.h"
#include "store/lesson_record_writer.h"
#include "store/lesson_table.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double processorSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class FixedClock : public ::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2)); }
};

RichItem textItem(int style, const QString& text, bool paragraphStart)
{
    RichItem item;
    item.styleNo = style;
    item.text = text;
    item.paragraphStart = paragraphStart;
    return item;
}

// A paragraph of about `length` characters in three items of alternating styles.
void appendParagraph(RichDocument& doc, int length, int seed)
{
    static const QString words = QStringLiteral(
        "Berechne die Fl\u00e4che des Dreiecks mit den Seiten a, b und c und begr\u00fcnde jeden Schritt. ");
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += words;
    text.truncate(length);
    const int third = length / 3;
    doc.append(textItem(0, text.left(third), true));
    doc.append(textItem(1 + seed % 2, text.mid(third, third), false));
    doc.append(textItem(0, text.mid(2 * third), false));
}

void appendSolution(RichDocument& doc, int n)
{
    doc.append(textItem(0, QStringLiteral("L\u00f6sung=%1").arg(n), true));
    for (int p = 0; p < 3; ++p)
        appendParagraph(doc, 600, n + p + 1);
}

enum class Layout {
    Interleaved, // each task followed by its solution
    TasksFirst, // all tasks, then all solutions in the same order
    NoSolutions, // tasks only
};

// Each pair: the task marker, three task paragraphs, a blank one, the solution marker, three
// solution paragraphs; a picture in every tenth task. About 4,000 characters per pair.
RichDocument workingDocument(int pairs, Layout layout)
{
    RichDocument doc;
    doc.append(textItem(0, QStringLiteral("Klassenarbeit Mathematik"), true));
    auto picture = std::make_shared<RichPicture>();
    picture->format = "png";
    picture->data = QByteArray(2048, '\x5a');
    picture->size = QSize(64, 48);
    for (int n = 1; n <= pairs; ++n) {
        doc.append(textItem(0, QStringLiteral("aufgabe=%1").arg(n), true));
        for (int p = 0; p < 3; ++p)
            appendParagraph(doc, 700, n + p);
        if (n % 10 == 0) {
            RichItem item;
            item.styleNo = rvsPicture;
            item.setPicture(picture);
            doc.append(std::move(item));
        }
        doc.append(textItem(0, QString(), true));
        if (layout == Layout::Interleaved)
            appendSolution(doc, n);
    }
    if (layout == Layout::TasksFirst) {
        for (int n = 1; n <= pairs; ++n)
            appendSolution(doc, n);
    }
    return doc;
}

struct Figures {
    int pairs = 0;
    qint64 characters = 0;
    int records = 0;
    qint64 fileBytes = 0;
    double protect = 0;
    double split = 0;
    double store = 0;
    double write = 0;
    double total = 0;
    double cpu = 0; // processor time of the whole run
};

Figures runOnce(int pairs, Layout layout)
{
    RVStyle RS, RSL, RSR;
    TextStyle bold;
    bold.bold = true;
    RS.textStyles.append(bold);
    TextStyle italic;
    italic.italic = true;
    RS.textStyles.append(italic);
    RichViewEditor RE(RS), REL(RSL), RER(RSR);
    RichDocument doc = workingDocument(pairs, layout);
    Figures figures;
    figures.pairs = pairs;
    for (int i = 0; i < doc.itemCount(); ++i)
        figures.characters += doc.item(i).text.size();
    RE.setDocument(std::move(doc));

    QTemporaryDir base;
    const QString BaseFolder = base.path() + QDir::separator();
    LessonTable table;
    table.QDX.setLogChanges(false);
    table.QDX.emptyDataSet();
    ScriptedUi ui;
    ui.confirmAnswers = { true };
    const QString target = BaseFolder + QStringLiteral("export_import/bench.xml");
    ui.saveAnswers = { target };
    const DateTimeFormats formats { QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss") };
    FixedClock clock;
    LessonRecordWriter writer(table.QDX, ui, formats, clock);
    FileDialog SaveDialog1;
    ExportFileWriter fileWriter(table.QDX, ui, SaveDialog1, BaseFolder);
    SplitterState state;
    QWidget EUser, EFach;
    const TDateTime StartTime = toTDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30)));
    const QString user = QStringLiteral("Anna");
    const QString subject = QStringLiteral("Mathe");

    ExportRunComponents components {
        .RE = RE,
        .REL = REL,
        .RER = RER,
        .setPanel1Caption = [](const QString&) {},
        .userText = user,
        .EUser = &EUser,
        .subjectText = subject,
        .EFach = &EFach,
        .QDX = table.QDX,
        .ui = ui,
        .storeLesson =
            [&]() {
                const auto start = Clock::now();
                const bool stored = writer.StoreLesson(StartTime, state.TaskNumber, user, subject, REL, RER);
                figures.store += secondsSince(start);
                return stored;
            },
        .writeExportFile =
            [&]() {
                const auto start = Clock::now();
                const bool written = fileWriter.WriteExportFile();
                figures.write += secondsSince(start);
                return written;
            },
    };

    // The run protects symbol fonts once before its first pass; its walk is timed on its own here
    // (the document has none, so the run's own walk costs the same and changes nothing).
    const auto protectStart = Clock::now();
    ProtectSymbolFonts(RE);
    figures.protect = secondsSince(protectStart);

    const double cpuStart = processorSeconds();
    const auto start = Clock::now();
    ExportRun(std::move(components), state).ExportBtnClick();
    figures.total = secondsSince(start);
    figures.cpu = processorSeconds() - cpuStart;
    figures.records = table.QDX.recordCount();
    figures.fileBytes = QFileInfo(target).size();
    figures.split = figures.total - figures.store - figures.write - figures.protect;
    if (!ui.messages().isEmpty())
        std::fprintf(stderr, "messages: %s\n", qPrintable(ui.messages().join(QLatin1String(" / "))));
    return figures;
}

// The fastest of three runs, so that a busy machine disturbs the figures less.
Figures run(int pairs, Layout layout = Layout::Interleaved)
{
    Figures best;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Figures figures = runOnce(pairs, layout);
        if (attempt == 0 || figures.total < best.total)
            best = figures;
    }
    return best;
}

void print(const Figures& f)
{
    std::printf(
        "%5d pairs, %5.1f M characters: protect %.3f s, split %.3f s, store %.3f s, write %.3f s (%.1f MB), "
        "total %.3f s (processor %.3f s), %d records\n",
        f.pairs, f.characters / 1e6, f.protect, f.split, f.store, f.write, f.fileBytes / 1e6, f.total, f.cpu,
        f.records);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::vector<int> sizes = { 500, 5000 };
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pairs") == 0)
            sizes = { std::atoi(argv[i + 1]) };
    }
    std::vector<Figures> results;
    for (int pairs : sizes) {
        results.push_back(run(pairs));
        print(results.back());
    }
    if (results.size() == 2) {
        // Other layouts, without goals of their own: the walks must stay linear there too.
        std::printf("all tasks first, then all solutions:\n");
        print(run(5000, Layout::TasksFirst));
        std::printf("tasks without any solution marker:\n");
        print(run(5000, Layout::NoSolutions));
        const Figures& small = results[0];
        const Figures& large = results[1];
        const double ratio = large.total / small.total;
        std::printf(
            "goal: 5000 pairs under 3 s: %.3f s %s\n", large.total, large.total < 3.0 ? "(met)" : "(MISSED)");
        std::printf("goal: 5000 pairs at most 11 x 500 pairs: %.1f x %s (processor time: %.1f x)\n", ratio,
            ratio <= 11.0 ? "(met)" : "(MISSED)", large.cpu / small.cpu);
    }
    return 0;
}
