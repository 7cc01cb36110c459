#include "platform/richview/rich_document_rtf.h"

#include <QStringDecoder>

#include <cctype>

// Interim conversion that carries the text only: paragraphs, line breaks and tabs in the
// document's first styles. The RTF builder and writer of platform/rtf take its place.

namespace {

void appendEscaped(QByteArray& out, const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x20) {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
}

void appendDocument(QByteArray& out, const RichDocument& document)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if (i > 0 && item.paragraphStart)
            out += "\\par\n";
        else if (i > 0 && item.lineBreak)
            out += "\\line ";
        if (item.isText())
            appendEscaped(out, item.text);
        else if (item.styleNo == rvsTab)
            out += "\\tab ";
        else if (item.styleNo == rvsTable && item.table) {
            for (const auto& row : item.table->rows) {
                out += "\\par\n";
                bool first = true;
                for (const RichTableCell& cell : row) {
                    if (!first)
                        out += "\\tab ";
                    first = false;
                    if (cell.document)
                        appendDocument(out, *cell.document);
                }
            }
        }
    }
}

} // namespace

QByteArray richDocumentToRtf(const RichDocument& document, const RVStyle& style)
{
    (void)style;
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    appendDocument(out, document);
    out += "\\par}";
    return out;
}

RichDocument rtfToRichDocument(const QByteArray& rtf, RVStyle& targetStyle, RVReaderStyleMode mode)
{
    (void)targetStyle;
    (void)mode;
    // Text outside destinations; \par, \line and \tab as structure; everything else skipped.
    RichDocument document;
    QString text;
    bool paragraphStart = true;
    bool lineBreak = false;
    auto flush = [&](bool force) {
        if (text.isEmpty() && !force)
            return;
        RichItem item;
        item.text = text;
        item.paragraphStart = paragraphStart;
        item.lineBreak = lineBreak && !paragraphStart;
        document.append(std::move(item));
        text.clear();
        paragraphStart = false;
        lineBreak = false;
    };
    auto cp1252 = QStringDecoder("windows-1252");
    int depth = 0;
    int skipDepth = -1; // depth at which a skipped destination began
    int ucSkip = 0;
    const int n = int(rtf.size());
    for (int i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            if (depth > 1000)
                break;
            continue;
        }
        if (c == '}') {
            if (skipDepth >= 0 && depth <= skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (c == '\r' || c == '\n')
            continue;
        const bool skipping = skipDepth >= 0;
        if (c != '\\') {
            if (ucSkip > 0)
                --ucSkip;
            else if (!skipping)
                text += QChar(uchar(c));
            continue;
        }
        if (i + 1 >= n)
            break;
        const char next = rtf[i + 1];
        if (next == '\\' || next == '{' || next == '}') {
            if (!skipping)
                text += QChar(next);
            ++i;
            continue;
        }
        if (next == '*') {
            skipDepth = depth;
            ++i;
            continue;
        }
        if (next == '\'') {
            if (i + 3 < n) {
                bool ok = false;
                const char byte = char(rtf.mid(i + 2, 2).toInt(&ok, 16));
                if (ok && !skipping) {
                    if (ucSkip > 0)
                        --ucSkip;
                    else
                        text += cp1252.decode(QByteArray(1, byte));
                }
            }
            i += 3;
            continue;
        }
        int j = i + 1;
        while (j < n && std::isalpha(uchar(rtf[j])))
            ++j;
        const QByteArray word = rtf.mid(i + 1, j - i - 1);
        int k = j;
        if (k < n && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) {
            ++k;
            while (k < n && k - j < 11 && std::isdigit(uchar(rtf[k])))
                ++k;
        }
        const QByteArray parameter = rtf.mid(j, k - j);
        if (k < n && rtf[k] == ' ')
            ++k;
        i = k - 1;
        if (word.isEmpty()) {
            continue;
        }
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict"
            || word == "object" || word == "header" || word == "footer") {
            skipDepth = depth;
        } else if (skipping) {
            continue;
        } else if (word == "par") {
            flush(true);
            paragraphStart = true;
        } else if (word == "line") {
            flush(false);
            lineBreak = true;
        } else if (word == "tab") {
            text += QLatin1Char('\t');
        } else if (word == "u") {
            text += QChar(char16_t(parameter.toShort()));
            ucSkip = 1;
        }
    }
    flush(false);
    // The final \par closes the last paragraph; an empty paragraph after it is not content.
    return document;
}
