// The export command over a working document made from any bytes: one item per line (a line
// starting with 0x01 is a picture, 0x02 a tab item, 0x03 text in Symbol; the rest is text read
// as Windows-1252 bytes, so "lösung=" is reachable). The run must end, leave the default cursor,
// store at most one record per task marker, and, when no error ended it, leave the splitter at
// the start of a new run. A second command resumes wherever the first one stopped.
#include "extract/export_run.h"
#include "extract/marker_text.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "store/lesson_record_writer.h"
#include "store/lesson_table.h"

#include <QApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2)); }
};

RichDocument documentOf(const QByteArray& bytes)
{
    RichDocument doc;
    for (const QByteArray& line : bytes.split('\n')) {
        RichItem item;
        item.paragraphStart = true;
        if (line.startsWith('\x01')) {
            item.styleNo = rvsPicture;
            auto picture = std::make_shared<RichPicture>();
            picture->format = "png";
            picture->data = line.mid(1);
            picture->size = QSize(8, 8);
            item.setPicture(picture);
        } else if (line.startsWith('\x02')) {
            item.styleNo = rvsTab;
        } else {
            item.styleNo = line.startsWith('\x03') ? 1 : 0;
            item.text = QString::fromLatin1(line);
        }
        doc.append(std::move(item));
    }
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RVStyle RS, RSL, RSR;
    TextStyle symbol;
    symbol.fontName = QStringLiteral("Symbol");
    RS.textStyles.append(symbol);
    RichViewEditor RE(RS), REL(RSL), RER(RSR);
    RE.setDocument(documentOf(bytes));
    int taskMarkers = 0;
    for (int i = 0; i < RE.itemCount(); ++i)
        taskMarkers += MarkerText::isTaskMarker(RE.itemText(i)) ? 1 : 0;

    LessonTable table;
    table.QDX.setLogChanges(false);
    ScriptedUi ui;
    ui.defaultConfirm = true;
    const DateTimeFormats formats { QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss") };
    FixedClock clock;
    LessonRecordWriter writer(table.QDX, ui, formats, clock);
    SplitterState state;
    QWidget EUser, EFach;
    int stores = 0;

    for (int command = 0; command < 2; ++command) {
        ExportRunComponents components {
            .RE = RE,
            .REL = REL,
            .RER = RER,
            .setPanel1Caption = [](const QString&) {},
            .userText = QStringLiteral("Anna"),
            .EUser = &EUser,
            .subjectText = QStringLiteral("Mathe"),
            .EFach = &EFach,
            .QDX = table.QDX,
            .ui = ui,
            .storeLesson =
                [&]() {
                    if (++stores > taskMarkers)
                        std::abort(); // more pairs than tasks: the walk went back
                    return writer.StoreLesson(
                        0.0, state.TaskNumber, QStringLiteral("Anna"), QStringLiteral("Mathe"), REL, RER);
                },
            .writeExportFile = []() { return true; },
        };
        bool failed = false;
        try {
            ExportRun(std::move(components), state).ExportBtnClick();
        } catch (const PlatformError&) {
            failed = true;
        }
        if (ui.busy() || table.QDX.recordCount() > taskMarkers)
            std::abort();
        if (!failed && (state.TaskStart != 0 || state.SolutionStart != 0))
            std::abort();
        stores = 0;
    }
    return 0;
}
