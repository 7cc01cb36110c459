/*
 * Turns the bytes of help pages into text and resolves character references in it. decodeHtml()
 * picks the encoding in a fixed order: a byte order mark, then the charset the page names, then
 * UTF-8 if the bytes are valid as such, and Windows-1252 as the last resort. decodeEntities()
 * works on text that is already decoded.
 */
#include "platform/htmlhelp/chm_text.h"

#include "platform/ui/windows1252.h"

#include <QStringDecoder>

#include <cctype>
#include <optional>
#include <utility>

namespace chmtext {

namespace {

// Names are compared with their case, since "auml" and "Auml" are different letters. One char16_t
// is enough for the characters listed.
struct NamedEntity {
    const char* name;
    char16_t code;
};

// The references German help pages use, plus the markup ones.
constexpr NamedEntity kEntities[] = {
    {"amp", u'&'},      {"lt", u'<'},       {"gt", u'>'},       {"quot", u'"'},     {"apos", u'\''},
    {"nbsp", 0x00A0},   {"auml", 0x00E4},   {"ouml", 0x00F6},   {"uuml", 0x00FC},   {"Auml", 0x00C4},
    {"Ouml", 0x00D6},   {"Uuml", 0x00DC},   {"szlig", 0x00DF},  {"eacute", 0x00E9}, {"egrave", 0x00E8},
    {"agrave", 0x00E0}, {"copy", 0x00A9},   {"reg", 0x00AE},    {"deg", 0x00B0},    {"sect", 0x00A7},
    {"laquo", 0x00AB},  {"raquo", 0x00BB},  {"bdquo", 0x201E},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"sbquo", 0x201A},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ndash", 0x2013},  {"mdash", 0x2014},
    {"hellip", 0x2026}, {"euro", 0x20AC},   {"middot", 0x00B7}, {"rarr", 0x2192},   {"times", 0x00D7},
};

// The charset a page names in its first kilobytes, lower-cased; empty when none.
QByteArray declaredCharset(const QByteArray& bytes)
{
    // Lower-casing here lets the search and the comparisons in decodeHtml() ignore case.
    const QByteArray head = bytes.left(4096).toLower();
    const qsizetype at = head.indexOf("charset=");
    if (at < 0)
        return {};
    qsizetype pos = at + 8;
    // Steps over an opening quote, as in charset="utf-8". In content="text/html; charset=utf-8"
    // the name follows at once and the closing quote ends it.
    while (pos < head.size() && (head[pos] == '"' || head[pos] == '\'' || head[pos] == ' '))
        ++pos;
    qsizetype end = pos;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) || head[end] == '-' || head[end] == '_'))
        ++end;
    return head.mid(pos, end - pos);
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to a QString, so this must happen before
    // hasError() is asked. Being stateless, it counts a sequence cut off at the end as an error
    // instead of waiting for more bytes.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

QString fromWindows1252(QByteArrayView bytes)
{
    // A help page shows what the code page leaves undefined as the replacement character.
    QString text = Windows1252::decode(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Defined bytes in this range decode to characters outside it, 0x80 to U+20AC for
        // instance. One still inside has kept its byte value, which quint8(c) recovers for the
        // check.
        if (c >= 0x80 && c < 0xA0 && !Windows1252::defines(quint8(c)))
            text[i] = QChar(0xFFFD);
    }
    return text;
}

QString decodeHtml(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Takes the byte order from the mark and leaves the mark out of the text.
        QStringDecoder decoder(QStringDecoder::Utf16);
        return decoder(bytes);
    }
    const QByteArray charset = declaredCharset(bytes);
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(bytes);
    // Pages labelled Latin-1 are read as Windows-1252 too, which differs only in 0x80 to 0x9F.
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "windows-1252" || charset == "cp1252"
        || charset == "us-ascii")
        return fromWindows1252(bytes);
    // Also reached for a charset not listed above. An umlaut in Windows-1252, such as 0xFC before
    // "r", is not valid UTF-8, so such pages are told apart.
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
}

QString decodeEntities(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QChar c = text[pos];
        // References are short: look for their semicolon only close by, so that text full of
        // ampersands stays linear.
        const qsizetype near = c == u'&' ? QStringView(text).mid(pos + 1, 10).indexOf(u';') : -1;
        // For "a&amp;b" pos is 1 and near 3, so the semicolon is at 5 and the name is "amp". At
        // most nine characters fit between "&" and ";".
        const qsizetype semicolon = near < 0 ? -1 : pos + 1 + near;
        if (semicolon < 0) {
            out += c;
            ++pos;
            continue;
        }
        const QStringView name = QStringView(text).mid(pos + 1, semicolon - pos - 1);
        std::optional<char32_t> code;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint value = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) ? name.mid(2).toUInt(&ok, 16)
                                                                                       : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values beyond Unicode are no characters; such a reference stays
            // in the text as written.
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                code = value;
        } else {
            for (const NamedEntity& entity : kEntities) {
                if (name == QLatin1StringView(entity.name)) {
                    code = entity.code;
                    break;
                }
            }
        }
        // Only the "&" is copied and the scan resumes right after it, so in "&x&amp;" the second
        // reference is still found.
        if (!code) {
            out += c;
            ++pos;
            continue;
        }
        const char32_t codePoint = *code;
        out += QString::fromUcs4(&codePoint, 1);
        // Continuing behind the semicolon keeps the result from being decoded twice: "&amp;lt;"
        // becomes "&lt;", not "<".
        pos = semicolon + 1;
    }
    return out;
}

} // namespace chmtext
