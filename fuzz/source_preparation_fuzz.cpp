// A source document on any bytes, the way the program opens and prepares it: read as RTF into
// the source editor, marked, copied to the clipboard, pasted into the working document, paired,
// its objects restored as containers, and unmarked. A source without "°@" of its own must come
// out of the pass with its text unchanged, and no marker may be left outside RE's table cells.
#include "olecontainer/tolecontainer.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richedit/source_document_reader.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "platform/richview/test_fixtures.h"
#include "prepare/preparation_pass.h"
#include "prepare/restore_embedded_object.h"

#include <QApplication>
#include <QWidget>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QWidget* g_window = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    g_window = new QWidget;
    TOleContainer::registerClass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<QTextDocument> document;
    try {
        document = SourceDocumentReader::readRtf(bytes);
    } catch (const PlatformError&) {
        return 0;
    }
    RichEdit editor;
    editor.setSourceDocument(std::move(document));
    const QString before = editor.document()->toPlainText();
    const bool typedMarker = before.contains(PreparationPass::kObjectMarker);
    RVStyle style;
    QWidget host(g_window);
    rvtest::HostedEditor re(style, &host);
    ScriptedUi ui;
    try {
        PreparationPass(editor, re, ui, nullptr, [&] { RestoreEmbeddedObject(re, &host, ui); }).run();
    } catch (const PlatformError&) {
        return 0; // the working document refused the RTF the source wrote: reported, not a crash
    }
    if (!typedMarker && editor.document()->toPlainText() != before)
        std::abort();
    if (!typedMarker) {
        for (int i = 0; i < re.itemCount(); ++i)
            if (re.itemText(i).contains(PreparationPass::kObjectMarker))
                std::abort();
    }
    return 0;
}
