/*
 * Turns bytes already read whole into a new QTextDocument that the caller owns. Plain text is
 * decoded, its line ends are unified, and then it is set. RTF is checked for its opening and
 * handed to RtfTextDocumentBuilder.
 */
#include "platform/richedit/source_document_reader.h"

#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/ui/platform_error.h"
#include "platform/ui/windows1252.h"

#include <QStringDecoder>
#include <QTextDocument>

namespace {

QString decodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The Utf16 decoder takes the byte order from the mark and drops it from the text.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16);
        return decoder.decode(bytes);
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input. A lone E4 byte thus fails here and is read as Windows-1252.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return Windows1252::decode(bytes);
}

} // namespace

namespace SourceDocumentReader {

QString loadFailedText() { return QStringLiteral("Das Laden des Streams ist misslungen"); }

std::unique_ptr<QTextDocument> readPlainText(const QByteArray& bytes)
{
    QString text = decodeText(bytes);
    // Pairs go first: replacing CR first would turn "a\r\nb" into "a\n\nb", with an extra empty
    // paragraph.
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
    // mid() gives fewer than five bytes near the end, so empty input fails the comparison. Passing
    // it also proves that start lies within rtf, as sliced() below requires.
    if (rtf.mid(start, 5).toLower() != "{\\rtf")
        throw PlatformError(loadFailedText());
    auto document = std::make_unique<QTextDocument>();
    RtfTextDocumentBuilder::read(QByteArrayView(rtf).sliced(start), *document);
    return document;
}

} // namespace SourceDocumentReader
