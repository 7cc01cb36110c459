/*
 * Cuts an XML byte buffer into start, end and end-of-input tags in one forward pass, without
 * copying names or values. The caller runs prolog() once, which steps over a byte order mark and
 * returns the declared encoding, then calls next() until it yields Eof. Both advance the one read
 * position, and tag() reads a single element with its attributes from there. The views in a Tag
 * point into the input, so the input must outlive them. Nesting is not checked here, and attribute
 * values stay raw until decodeValue() is applied.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// The bytes of an XML datapacket as tags with their attributes, for the reader.
namespace xmldatapacket {

struct Attribute {
    QByteArrayView name;
    QByteArrayView raw; // between the quotes, entities not yet replaced
    // Position of the name's first byte, kept so that a later error about the value can still name
    // its place.
    qsizetype offset = 0;
};

struct Tag {
    enum Kind { Start, End, Eof } kind = Eof;
    QByteArrayView name;
    std::vector<Attribute> attributes;
    // Set only on a Start tag. No End tag follows such an element, so a caller that tracks depth
    // must close it itself.
    bool selfClosing = false;
    // Position of the '<'; for Eof it is the size of the input.
    qsizetype offset = 0;
};

// Throws the reader's PlatformError, naming line and column of the offset in the input.
[[noreturn]] void failAt(QByteArrayView input, qsizetype offset, const QString& what);

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline bool isNameChar(char c)
{
    // Bytes from 0x80 up are accepted so that a UTF-8 name is taken whole without decoding it. The
    // cast is needed because such a byte is negative where char is signed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
        || c == '.' || c == '-' || quint8(c) >= 0x80;
}

inline QString nameText(QByteArrayView name)
{
    return QString::fromUtf8(name.data(), name.size());
}

// Splits the document into tags; whitespace and comments between them are skipped, anything
// else between them is an error. The bytes are scanned here rather than by QXmlStreamReader,
// whose token pass alone takes about nine times as long as this whole read (docs/benchmarks.md).
class Scanner {
public:
    explicit Scanner(QByteArrayView input)
        : m_in(input)
    {
    }

    [[noreturn]] void fail(qsizetype offset, const QString& what) const { failAt(m_in, offset, what); }
    QByteArrayView input() const { return m_in; }

    // The prolog: byte order mark, declaration, comments, processing instructions.
    QByteArray prolog()
    {
        // Left in place, the mark would reach next() as text between elements and fail.
        if (m_in.startsWith("\xEF\xBB\xBF"))
            m_at = 3;
        QByteArray encoding;
        skipSpace();
        // The space test keeps an instruction named xml-stylesheet from being taken for the
        // declaration; next() skips that one.
        if (m_in.sliced(m_at).startsWith("<?xml") && m_at + 5 < m_in.size() && isSpace(m_in[m_at + 5])) {
            const qsizetype end = m_in.indexOf("?>", m_at);
            if (end < 0)
                fail(m_at, QStringLiteral("XML-Deklaration ohne Ende"));
            const QByteArrayView declaration = m_in.sliced(m_at, end - m_at);
            const qsizetype at = declaration.indexOf("encoding");
            if (at >= 0) {
                // Steps over the 8 letters of the word, then over blanks and equals signs to the
                // quote. A declared "UTF-8" is returned as utf-8; without a quoted value the
                // result stays empty.
                qsizetype i = at + 8;
                while (i < declaration.size() && (isSpace(declaration[i]) || declaration[i] == '='))
                    ++i;
                if (i < declaration.size() && (declaration[i] == '"' || declaration[i] == '\'')) {
                    const char quote = declaration[i];
                    const qsizetype close = declaration.indexOf(quote, i + 1);
                    if (close > i)
                        encoding = declaration.sliced(i + 1, close - i - 1).toByteArray().toLower();
                }
            }
            m_at = end + 2;
        }
        return encoding;
    }

    Tag next()
    {
        for (;;) {
            skipSpace();
            if (m_at >= m_in.size())
                return Tag { Tag::Eof, {}, {}, false, m_at };
            if (m_in[m_at] != '<')
                fail(m_at, QStringLiteral("Text zwischen den Elementen"));
            const QByteArrayView rest = m_in.sliced(m_at);
            // Has to come before the general "<!" test below, which would reject comments too.
            if (rest.startsWith("<!--")) {
                // The search starts behind the four opening characters, so their dashes cannot
                // count as part of the end mark.
                const qsizetype end = m_in.indexOf("-->", m_at + 4);
                if (end < 0)
                    fail(m_at, QStringLiteral("Kommentar ohne Ende"));
                m_at = end + 3;
                continue;
            }
            if (rest.startsWith("<!DOCTYPE") || rest.startsWith("<!ENTITY"))
                fail(m_at, QStringLiteral("Dokumenttyp-Deklarationen sind nicht erlaubt"));
            if (rest.startsWith("<!"))
                fail(m_at, QStringLiteral("CDATA und Deklarationen sind nicht erlaubt"));
            if (rest.startsWith("<?")) {
                const qsizetype end = m_in.indexOf("?>", m_at + 2);
                if (end < 0)
                    fail(m_at, QStringLiteral("Verarbeitungsanweisung ohne Ende"));
                m_at = end + 2;
                continue;
            }
            return tag();
        }
    }

private:
    void skipSpace()
    {
        while (m_at < m_in.size() && isSpace(m_in[m_at]))
            ++m_at;
    }
    QByteArrayView name()
    {
        const qsizetype start = m_at;
        while (m_at < m_in.size() && isNameChar(m_in[m_at]))
            ++m_at;
        if (m_at == start)
            fail(start, QStringLiteral("Name erwartet"));
        return m_in.sliced(start, m_at - start);
    }
    void expect(char c)
    {
        if (m_at >= m_in.size() || m_in[m_at] != c)
            fail(m_at, QStringLiteral("\"%1\" erwartet").arg(QLatin1Char(c)));
        ++m_at;
    }

    Tag tag()
    {
        Tag result;
        result.offset = m_at;
        ++m_at; // '<'
        if (m_at < m_in.size() && m_in[m_at] == '/') {
            ++m_at;
            result.kind = Tag::End;
            result.name = name();
            skipSpace();
            expect('>');
            return result;
        }
        result.kind = Tag::Start;
        result.name = name();
        for (;;) {
            const qsizetype before = m_at;
            skipSpace();
            if (m_at >= m_in.size())
                fail(result.offset, QStringLiteral("Element ohne Ende"));
            if (m_in[m_at] == '/') {
                ++m_at;
                expect('>');
                result.selfClosing = true;
                return result;
            }
            if (m_in[m_at] == '>') {
                ++m_at;
                return result;
            }
            // No space was skipped, so this attribute touches the name or value before it, as in
            // a="1"b="2". The '/' and '>' cases are handled above because they need no space.
            if (m_at == before)
                fail(m_at, QStringLiteral("Leerzeichen vor dem Attribut erwartet"));
            Attribute attribute;
            attribute.offset = m_at;
            attribute.name = name();
            skipSpace();
            expect('=');
            skipSpace();
            if (m_at >= m_in.size() || (m_in[m_at] != '"' && m_in[m_at] != '\''))
                fail(m_at, QStringLiteral("Attributwert in Anführungszeichen erwartet"));
            const char quote = m_in[m_at++];
            // Only the quote character that opened the value ends it; the other kind may occur
            // inside.
            const qsizetype close = m_in.indexOf(quote, m_at);
            if (close < 0)
                fail(attribute.offset, QStringLiteral("Attributwert ohne Ende"));
            attribute.raw = m_in.sliced(m_at, close - m_at);
            // This also catches many values with a missing end quote: they run on to a quote in a
            // later tag and swallow its '<'.
            if (attribute.raw.contains('<'))
                fail(m_at + attribute.raw.indexOf('<'), QStringLiteral("\"<\" im Attributwert"));
            m_at = close + 1;
            result.attributes.push_back(attribute);
        }
    }

    QByteArrayView m_in;
    // The next unread byte. It never passes the input size, which the sliced(m_at) calls rely on.
    qsizetype m_at = 0;
};

// The attribute's value with the predefined entities and character references replaced.
QByteArray decodeValue(const Scanner& scanner, const Attribute& attribute);

} // namespace xmldatapacket
