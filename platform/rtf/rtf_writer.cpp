/*
 * Turns calls into RTF bytes: control words, escaped text and hex data are appended to m_body in
 * the order of the calls. Fonts and colours are numbered on first use and kept aside; header()
 * writes them as tables when finish() or takeDocument() assembles the document, so they can be
 * registered at any point before that. m_needSpace links the calls: a control word sets it, and
 * text() writes the space only if a plain character follows directly. Code that appends to m_body
 * has to keep that flag in step.
 */
#include "platform/rtf/rtf_writer.h"

#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_code_page.h"

#include <array>
#include <cstring>

namespace {

// Unicode -> Windows-1252 byte for the upper half of the page; 0 where it has no byte.
const QHash<char16_t, unsigned char>& cp1252Bytes()
{
    // Built on the first call and kept for the life of the program. The loop starts at 0x80
    // because text() writes ASCII without a lookup; byte 0x80, for example, is stored under
    // U+20AC.
    static const QHash<char16_t, unsigned char> table = [] {
        QHash<char16_t, unsigned char> t;
        const RtfCodePage& page = RtfCodePage::get(1252);
        for (unsigned b = 0x80; b < 0x100; ++b)
            t.insert(page.single(static_cast<unsigned char>(b)), static_cast<unsigned char>(b));
        return t;
    }();
    return table;
}

const char kHexDigits[] = "0123456789abcdef";

// The two digits have a fixed length, so text may follow without a space: 0xE4 splits into 14 and
// 4 and gives \'e4. The function sees just the byte array, so callers clear m_needSpace
// themselves.
void appendHexByte(QByteArray& out, unsigned char b)
{
    out.append("\\'");
    out.append(kHexDigits[b >> 4]);
    out.append(kHexDigits[b & 15]);
}

} // namespace

RtfWriter::RtfWriter() { m_body.reserve(4096); }

int RtfWriter::fontIndex(const QString& name, int charset)
{
    // An empty name becomes Arial before the lookup, so both share one entry. The charset is part
    // of the key: the same name with two charsets gets two indexes.
    const FontKey key{name.isEmpty() ? QStringLiteral("Arial") : name, charset};
    auto it = m_fontIndex.constFind(key);
    if (it != m_fontIndex.cend())
        return *it;
    const int index = static_cast<int>(m_fonts.size());
    m_fonts.append(key);
    m_fontIndex.insert(key, index);
    return index;
}

int RtfWriter::colorIndex(const QColor& color)
{
    if (!color.isValid())
        return 0;
    // The alpha byte is masked off, so colours that differ only in transparency share an entry.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    auto it = m_colorIndex.constFind(rgb);
    if (it != m_colorIndex.cend())
        return *it;
    m_colors.append(QColor(rgb));
    // Taken after the append, so the first colour gets 1. Index 0 stays free for the empty entry
    // that header() writes as the lone semicolon at the start of \colortbl.
    const int index = static_cast<int>(m_colors.size());
    m_colorIndex.insert(rgb, index);
    return index;
}

void RtfWriter::word(std::string_view name)
{
    // The space is left pending, not written: a backslash or brace ends the word by itself, but a
    // letter would join it, \tab and b reading as \tabb.
    m_body.append('\\');
    m_body.append(name.data(), static_cast<qsizetype>(name.size()));
    m_needSpace = true;
}

void RtfWriter::word(std::string_view name, int parameter)
{
    m_body.append('\\');
    m_body.append(name.data(), static_cast<qsizetype>(name.size()));
    m_body.append(QByteArray::number(parameter));
    m_needSpace = true;
}

void RtfWriter::starWord(std::string_view name)
{
    // Readers that don't know the word skip its whole group, which works only if \* comes first in
    // the group; call this right after groupStart().
    m_body.append("\\*");
    word(name);
}

void RtfWriter::text(QStringView text, int charset)
{
    const auto& bytes = cp1252Bytes();
    // The same lookup for U+0000..U+00FF as an array; 0 where the page has no byte.
    static const std::array<unsigned char, 256> latinBytes = [&bytes] {
        std::array<unsigned char, 256> t{};
        for (char16_t c = 0x80; c < 0x100; ++c)
            t[c] = bytes.value(c, 0);
        return t;
    }();
    const bool symbolFont = charset == 2;
    const int page = RtfCodePage::forCharset(charset);
    // Whether \'hh may be used: the bytes in the table belong to Windows-1252, and a font of
    // another page would have them decoded as different characters.
    const bool ansi = page == 0 || page == 1252;
    // Plain characters go through a small buffer; anything else flushes it first.
    char buffer[1024];
    int used = 0;
    const auto flush = [&] {
        m_body.append(buffer, used);
        used = 0;
    };
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // One turn of the loop buffers at most four bytes (\'hh; a pending space with an escaped
        // brace takes three), so the margin of eight can't be overrun.
        if (used > static_cast<int>(sizeof buffer) - 8)
            flush();
        if (!symbolFont) {
            if (c >= 0x20 && c < 0x80) {
                if (m_needSpace)
                    buffer[used++] = ' ';
                m_needSpace = false;
                if (c == '\\' || c == '{' || c == '}')
                    buffer[used++] = '\\';
                buffer[used++] = static_cast<char>(c);
                continue;
            }
            // U+00A0 and U+00AD are left out because they have their own control symbols, \~ and
            // \-, further down. A letter such as U+00FC becomes \'fc here without a hash lookup.
            if (ansi && c > 0xA0 && c < 0x100 && c != 0xAD && latinBytes[c] != 0) {
                const unsigned char b = latinBytes[c];
                buffer[used++] = '\\';
                buffer[used++] = '\'';
                buffer[used++] = kHexDigits[b >> 4];
                buffer[used++] = kHexDigits[b & 15];
                m_needSpace = false;
                continue;
            }
        }
        // From here on bytes go straight to m_body, so the buffered characters must land there
        // first or the output would be out of order.
        flush();
        if (c == u'\t') {
            word("tab");
            continue;
        }
        if (c == u'\n' || c == 0x2028 || c == u'\v') {
            word("line");
            continue;
        }
        if (c == 0x2029) {
            word("par");
            continue;
        }
        if (symbolFont) {
            // Symbol fonts keep byte codes: U+0000..U+00FF and the private-use U+F0xx are bytes.
            if (c < 0x100 || (c >= 0xF000 && c <= 0xF0FF)) {
                // The low byte is the code: U+F061 gives 0x61 and is written as a, U+00B0 gives
                // \'b0.
                const unsigned char b = static_cast<unsigned char>(c & 0xFF);
                if (b >= 0x20 && b < 0x80 && b != '\\' && b != '{' && b != '}') {
                    if (m_needSpace)
                        m_body.append(' ');
                    m_needSpace = false;
                    m_body.append(static_cast<char>(b));
                } else {
                    appendHexByte(m_body, b);
                    m_needSpace = false;
                }
                continue;
            }
        }
        if (c < 0x80) {
            if (c < 0x20)
                continue; // control characters have no place in text
            if (m_needSpace)
                m_body.append(' ');
            m_needSpace = false;
            if (c == '\\' || c == '{' || c == '}')
                m_body.append('\\');
            m_body.append(static_cast<char>(c));
            continue;
        }
        if (c == 0x00A0) {
            m_body.append("\\~");
            m_needSpace = false;
            continue;
        }
        if (c == 0x00AD) {
            m_body.append("\\-");
            m_needSpace = false;
            continue;
        }
        if (c == 0x2011) {
            m_body.append("\\_");
            m_needSpace = false;
            continue;
        }
        if (c == QChar::ObjectReplacementCharacter)
            continue; // objects are written by the document writer, never as text
        auto it = ansi ? bytes.constFind(c) : bytes.cend();
        if (it != bytes.cend()) {
            appendHexByte(m_body, *it);
            m_needSpace = false;
            continue;
        }
        word("u", static_cast<int>(static_cast<short>(c)));
        m_body.append(' ');
        m_body.append('?');
        m_needSpace = false;
    }
    // Writes the tail still in the buffer; m_needSpace was already updated as the characters were
    // buffered, so the next call continues correctly.
    flush();
}

void RtfWriter::hex(const QByteArray& bytes)
{
    m_body.reserve(m_body.size() + bytes.size() * 2 + bytes.size() / 64 + 4);
    // The line break also ends the control word before it: after \pichgoal300 the first hex digits
    // would otherwise be read as part of the number.
    m_body.append("\r\n");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    // Room for 64 bytes as 128 digits plus the line end.
    char line[130];
    for (qsizetype i = 0; i < n;) {
        int len = 0;
        for (int k = 0; k < 64 && i < n; ++k, ++i) {
            line[len++] = kHexDigits[p[i] >> 4];
            line[len++] = kHexDigits[p[i] & 15];
        }
        line[len++] = '\r';
        line[len++] = '\n';
        m_body.append(line, len);
    }
    m_needSpace = false;
}

void RtfWriter::picture(const QByteArray& format, const QByteArray& data, QSize source, QSize goalTwips)
{
    groupStart();
    word("pict");
    if (format == "jpeg")
        word("jpegblip");
    else if (format == "emf")
        word("emfblip");
    else if (format == "wmf")
        word("wmetafile", 8);
    else if (format == "dib")
        word("dibitmap", 0);
    else if (format == "bmp")
        word("wbitmap", 0);
    else
        word("pngblip");
    // These words must precede the data, since hex() leaves nothing but digits up to the closing
    // brace.
    word("picw", source.width());
    word("pich", source.height());
    word("picwgoal", goalTwips.width());
    word("pichgoal", goalTwips.height());
    hex(data);
    groupEnd();
}

QByteArray RtfWriter::listOverrideTable(qsizetype count)
{
    QByteArray out = "{\\*\\listoverridetable";
    for (qsizetype i = 0; i < count; ++i) {
        // The override number doubles as the list id, so list N in the list table needs \listid N,
        // counted from 1. A count of 0 gives a table without entries.
        const QByteArray number = QByteArray::number(i + 1);
        out += "{\\listoverride\\listid" + number + "\\listoverridecount0\\ls" + number + "}";
    }
    out += "}\r\n";
    return out;
}

QByteArray RtfWriter::header() const
{
    QByteArray out;
    out.reserve(1024);
    // \deff0 makes the first registered font the default; with no fonts, the Arial entry below
    // keeps index 0 defined.
    out.append("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl");
    RtfWriter names; // text escaping for the names
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        const FontKey& font = m_fonts[i];
        out.append("{\\f" + QByteArray::number(i) + "\\fnil\\fcharset" + QByteArray::number(font.charset) + ' ');
        names.m_body.clear();
        // A name is read in its font's code page. Bytes of the Windows page would be read as
        // lead and trail bytes in a double-byte page, and a last lead byte would take the next
        // name's first byte or the text's: such a font's name beyond ASCII goes as \uN.
        const int page = RtfCodePage::forCharset(font.charset);
        // Charset 2 is passed on as 0 as well: the name of a Symbol font is ordinary text, and
        // text() would write its characters as byte codes under charset 2.
        const bool doubleByte = page != 0 && font.charset != 2 && RtfCodePage::get(page).isDoubleByte();
        names.text(font.name, doubleByte ? font.charset : 0);
        out.append(names.m_body);
        out.append(";}");
    }
    if (m_fonts.isEmpty())
        out.append("{\\f0\\fnil\\fcharset0 Arial;}");
    out.append("}\r\n{\\colortbl;");
    for (const QColor& c : m_colors)
        out.append("\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue"
            + QByteArray::number(c.blue()) + ';');
    out.append("}\r\n");
    out.append(m_extraHeader);
    return out;
}

QByteArray RtfWriter::finish() const
{
    const QByteArray head = header();
    QByteArray out;
    out.reserve(head.size() + m_body.size() + 3);
    out.append(head);
    out.append(m_body);
    // Closes the group that header() opened with {\rtf1, so the groups in the body must be
    // balanced.
    out.append("}\r\n");
    return out;
}

QByteArray RtfWriter::takeDocument()
{
    // The header goes in front of the body in the body's own buffer: a long body is moved
    // within it, not copied into a second one.
    const QByteArray head = header();
    const qsizetype bodySize = m_body.size();
    m_body.resize(bodySize + head.size());
    // Fetched after the resize, which may reallocate. The body has to move before the header is
    // copied over its old place, and with memmove, because the two ranges can overlap.
    char* data = m_body.data();
    std::memmove(data + head.size(), data, static_cast<std::size_t>(bodySize));
    std::memcpy(data, head.constData(), static_cast<std::size_t>(head.size()));
    m_body.append("}\r\n");
    QByteArray out = std::move(m_body);
    m_body = QByteArray();
    return out;
}

void RtfWriter::underline(RtfUnderline kind)
{
    // None writes nothing, so it doesn't end an underline that is already on.
    switch (kind) {
    case RtfUnderline::None: break;
    case RtfUnderline::Single: word("ul"); break;
    case RtfUnderline::Double: word("uldb"); break;
    case RtfUnderline::Thick: word("ulth"); break;
    case RtfUnderline::Dotted: word("uld"); break;
    case RtfUnderline::Dashed: word("uldash"); break;
    case RtfUnderline::Wave: word("ulwave"); break;
    case RtfUnderline::Words: word("ulw"); break;
    }
}

void RtfWriter::paragraphStart(int tableLevel)
{
    // \pard resets the paragraph's table state, so \intbl and \itap have to come after it. Level 1
    // needs no \itap, as that is its default.
    word("pard");
    word("plain");
    if (tableLevel > 0) {
        word("intbl");
        if (tableLevel > 1)
            word("itap", tableLevel);
    }
}

void RtfWriter::emptyCell(int tableLevel)
{
    word("pard");
    word("intbl");
    if (tableLevel > 1)
        word("itap", tableLevel);
    word(tableLevel > 1 ? "nestcell" : "cell");
}

void RtfWriter::cellBorders(int widthTwips)
{
    // The side word selects the border that the style and width after it apply to. In a row
    // definition these words belong before the \cellx of their cell.
    for (const char* side : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) {
        word(side);
        word("brdrs");
        word("brdrw", widthTwips);
    }
}
