#include "platform/richedit/source_document_writer.h"

#include <QTextDocument>

namespace SourceDocumentWriter {

QByteArray writeRtf(const QTextDocument& document)
{
    // The RTF writer of the QTextDocument plugs in here.
    QByteArray rtf("{\\rtf1\\ansi ");
    const QString text = document.toPlainText();
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            rtf += "\\par ";
        else if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            rtf += '\\' + QByteArray(1, char(c.unicode()));
        else if (c.unicode() < 0x80)
            rtf += char(c.unicode());
        else
            rtf += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    rtf += '}';
    return rtf;
}

} // namespace SourceDocumentWriter
