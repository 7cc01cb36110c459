// A source document on any bytes, the way the program opens and prepares it: read as RTF into
// the source editor, marked, copied to the clipboard, pasted into the working document, paired
// and unmarked. A source without "°@" of its own must come out of the pass with its text
// unchanged.
#include "platform/richedit/rich_edit.h"
#include "platform/richedit/source_document_reader.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/scripted_ui.h"
#include "prepare/preparation_pass.h"

#include <QApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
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
    RichViewEditor re(style);
    ScriptedUi ui;
    try {
        PreparationPass(editor, re, ui, nullptr).run();
    } catch (const PlatformError&) {
        return 0; // the working document refused the RTF the source wrote: reported, not a crash
    }
    if (!typedMarker && editor.document()->toPlainText() != before)
        std::abort();
    return 0;
}
