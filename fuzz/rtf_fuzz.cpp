// RTF on any bytes, through both builders the program uses: the source editor's QTextDocument
// and the rich document of the working editor. What was read must write again and read back.
#include "platform/richview/rich_document_rtf.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/ui/platform_error.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Image decoders complain about every broken picture; the fuzzer's output stays readable.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QTextDocument document;
    RtfTextDocumentBuilder::read(bytes, document);
    const QByteArray written = RtfTextDocumentWriter::write(document);
    QTextDocument again;
    RtfTextDocumentBuilder::read(written, again);

    RVStyle style;
    try {
        const RichDocument rich = rtfToRichDocument(bytes, style);
        const QByteArray richRtf = richDocumentToRtf(rich, style);
        RVStyle style2;
        (void)rtfToRichDocument(richRtf, style2);
    } catch (const PlatformError&) {
        // damaged input may be refused with a message; anything else is a finding
    }
    return 0;
}
