/*
 * Reports faults by line and column and turns the raw text of an attribute into its value.
 * decodeValue copies bytes, replaces references in a single pass and encodes numeric ones as
 * UTF-8; a bad reference ends in an error at its own position in the input.
 */
#include "platform/dataset/xml_datapacket_scanner.h"

#include "platform/ui/platform_error.h"

namespace xmldatapacket {

[[noreturn]] void failAt(QByteArrayView input, qsizetype offset, const QString& what)
{
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset && i < input.size(); ++i) {
        if (input[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // what is inserted last, so a percent sign and digit inside it are not taken for a
    // placeholder.
    throw PlatformError(QStringLiteral("XML-Datenpaket fehlerhaft (Zeile %1, Spalte %2): %3")
                            .arg(line)
                            .arg(offset - lineStart + 1)
                            .arg(what));
}

namespace {

// Encodes by size of the code point: 0xE4 gives C3 A4, 0x20AC gives E2 82 AC. It does no checking
// of its own; decodeValue has ruled out surrogates and values above 0x10FFFF.
void appendCodePoint(QByteArray& out, char32_t point)
{
    if (point < 0x80) {
        out.append(char(point));
    } else if (point < 0x800) {
        out.append(char(0xC0 | (point >> 6)));
        out.append(char(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.append(char(0xE0 | (point >> 12)));
        out.append(char(0x80 | ((point >> 6) & 0x3F)));
        out.append(char(0x80 | (point & 0x3F)));
    } else {
        out.append(char(0xF0 | (point >> 18)));
        out.append(char(0x80 | ((point >> 12) & 0x3F)));
        out.append(char(0x80 | ((point >> 6) & 0x3F)));
        out.append(char(0x80 | (point & 0x3F)));
    }
}

} // namespace

// The attribute's value with the predefined entities and character references replaced.
QByteArray decodeValue(const Scanner& scanner, const Attribute& attribute)
{
    const QByteArrayView raw = attribute.raw;
    // Without references the value is the input itself; every caller copies what it keeps.
    if (!raw.contains('&'))
        return QByteArray::fromRawData(raw.data(), raw.size());
    // Replaced text is not looked at again, so "&amp;lt;" gives "&lt;" and not "<".
    QByteArray out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            out.append(raw[i++]);
            continue;
        }
        const qsizetype end = raw.indexOf(';', i);
        // raw is a view into the scanner's input, so the pointer difference is its offset there.
        // The attribute has to come from this same scanner.
        const qsizetype at = (raw.data() - scanner.input().data()) + i;
        // The limit leaves up to 11 characters for the name, more than "#x10FFFF" needs, and keeps
        // a stray "&" from pairing with a distant semicolon.
        if (end < 0 || end - i > 12)
            scanner.fail(at, QStringLiteral("\"&\" ohne Entität"));
        const QByteArrayView entity = raw.sliced(i + 1, end - i - 1);
        if (entity == "lt") {
            out.append('<');
        } else if (entity == "gt") {
            out.append('>');
        } else if (entity == "amp") {
            out.append('&');
        } else if (entity == "apos") {
            out.append('\'');
        } else if (entity == "quot") {
            out.append('"');
        } else if (entity.startsWith('#')) {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            const QByteArrayView digits = entity.sliced(hex ? 2 : 1);
            bool ok = !digits.isEmpty();
            char32_t point = 0;
            for (const char c : digits) {
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                // The range is tested before each multiplication, so point stays far below the
                // 32-bit limit however many digits follow. A last digit that goes too far is
                // caught after the loop.
                if (digit < 0 || point > 0x10FFFF) {
                    ok = false;
                    break;
                }
                point = point * (hex ? 16 : 10) + char32_t(digit);
            }
            // Zero and the surrogates 0xD800 to 0xDFFF are not characters in XML, and a surrogate
            // has no valid UTF-8 form.
            if (!ok || point == 0 || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
                scanner.fail(at, QStringLiteral("ungültiger Zeichenverweis"));
            appendCodePoint(out, point);
        } else {
            scanner.fail(at, QStringLiteral("Entität &%1; ist nicht erlaubt").arg(nameText(entity)));
        }
        i = end + 1;
    }
    return out;
}
} // namespace xmldatapacket
