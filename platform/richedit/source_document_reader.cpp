#include "platform/richedit/source_document_reader.h"

#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/ui/platform_error.h"

#include <QStringDecoder>
#include <QTextDocument>

namespace {

// Windows-1252 0x80..0x9F; the rest of the code page is Latin-1. Undefined bytes map to
// themselves, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

} // namespace

namespace SourceDocumentReader {

QString loadFailedText() { return QStringLiteral("Das Laden des Streams ist misslungen"); }

std::unique_ptr<QTextDocument> readPlainText(const QByteArray& bytes)
{
    QString text = decodeText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(text);
    return document;
}

std::unique_ptr<QTextDocument> readRtf(const QByteArray& rtf)
{
    // Bytes that do not even begin like RTF (an empty file, a binary file named .rtf) are
    // refused rather than shown as garbage; damage further in gives what could be read.
    qsizetype start = rtf.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
        ++start;
    if (rtf.mid(start, 5).toLower() != "{\\rtf")
        throw PlatformError(loadFailedText());
    auto document = std::make_unique<QTextDocument>();
    RtfTextDocumentBuilder::read(QByteArrayView(rtf).sliced(start), *document);
    return document;
}

} // namespace SourceDocumentReader
