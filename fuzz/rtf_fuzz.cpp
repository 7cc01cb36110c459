// RTF on any bytes, through both builders the program uses: the source editor's QTextDocument
// and the rich document of the working editor. What was read must write again and read back,
// and the copy from the source editor into the working editor must give the same rich document
// by both roads: the source's RTF read back, and the source's events told directly.
#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rvf_writer.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_events.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/ui/platform_error.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void checkSameRoads(const QTextDocument& document, const char* what)
{
    RVStyle viaRtf;
    const RichDocument read = rtfToRichDocument(RtfTextDocumentWriter::write(document), viaRtf);
    RVStyle direct;
    const RichDocument told = richDocumentFromRtfEvents(RtfTextDocumentEventSource(document), direct);
    if (RvfWriter::write(read, viaRtf, kDefaultRVFOptions) != RvfWriter::write(told, direct, kDefaultRVFOptions)) {
        std::fprintf(stderr, "the copy roads differ for the %s\n", what);
        std::abort();
    }
}

} // namespace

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

    checkSameRoads(document, "whole document");
    const int positions = document.characterCount() - 1;
    if (positions > 2 && size > 0) {
        // a part chosen by the input's first byte, copied as the source editor copies a range
        const int from = data[0] % positions;
        const int length = std::max(1, (positions - from) / 2);
        QTextCursor cursor(&document);
        cursor.setPosition(from);
        cursor.setPosition(std::min(positions, from + length), QTextCursor::KeepAnchor);
        QTextDocument part;
        QTextCursor(&part).insertFragment(cursor.selection());
        checkSameRoads(part, "part");
    }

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
