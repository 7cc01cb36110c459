#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringView>

#include <string_view>

enum class RtfUnderline : unsigned char;

// The primitives both document writers share: an RTF body built in memory, with the font and
// colour tables collected on the way, and the document header put in front at the end.
// Text is written in Windows-1252 where it can be, as \uN with a '?' fallback where it cannot,
// and for Symbol-charset fonts as the byte codes the characters stand for. Fonts are written
// with their charset, so a reader decodes each run in the page it was written in.
class RtfWriter {
public:
    RtfWriter();

    // The index of a font in the font table, adding it when new. Charset 2 marks a Symbol font.
    int fontIndex(const QString& name, int charset = 0);
    // The index of a colour in the colour table (1 and up; 0 is "automatic"), adding it when new.
    int colorIndex(const QColor& color);

    void groupStart() { m_body.append('{'); m_needSpace = false; }
    void groupEnd() { m_body.append('}'); m_needSpace = false; }
    // \word or \wordN; a space follows only when plain text comes next.
    void word(std::string_view name);
    void word(std::string_view name, int parameter);
    // \* before a destination word.
    void starWord(std::string_view name);
    // Text in a font of the given \fcharset; tabs become \tab, line separators \line. A
    // charset of another code page than 1252 gets every non-ASCII character as \uN.
    void text(QStringView text, int charset = 0);
    // Bytes as hex, 128 digits a line.
    void hex(const QByteArray& bytes);
    // A picture group: \pict, the word of its kind ("png", "jpeg", "emf", "wmf", "dib",
    // "bmp"; any other kind is called PNG), the source size (\picw, \pich), the display size
    // in twips (\picwgoal, \pichgoal) and the bytes as hex.
    void picture(const QByteArray& format, const QByteArray& data, QSize source, QSize goalTwips);
    // Control words as word() wrote them before (kept to be written again): a space follows
    // when plain text comes next.
    void words(QByteArrayView written)
    {
        if (written.isEmpty())
            return;
        m_body.append(written);
        m_needSpace = true;
    }
    // The underline word of a kind (\ul, \uldb, \ulth, \uld, \uldash, \ulwave, \ulw); none
    // for RtfUnderline::None.
    void underline(RtfUnderline kind);

    // Table words by the table level of what they stand in: 0 outside tables, 1 in the outermost
    // table, 2 and up in nested ones, whose paragraphs carry \itapN.
    // \pard\plain, in a table with \intbl[\itapN]: a paragraph's start.
    void paragraphStart(int tableLevel);
    // \pard\intbl[\itapN]\cell, or \nestcell in a nested table: a cell's end without content.
    void emptyCell(int tableLevel);
    // The four borders of a cell in a row definition: single lines of the width in twips.
    void cellBorders(int widthTwips);
    // A row's end: \row, or in a nested table its row properties, which follow its cells:
    // {\*\nesttableprops <definition>\nestrow}{\nonesttables\par}, the definition (\trowd
    // and the cells) written by writeDefinition.
    template <typename WriteDefinition>
    void rowEnd(int tableLevel, WriteDefinition&& writeDefinition)
    {
        if (tableLevel <= 1) {
            word("row");
            return;
        }
        raw("{\\*\\nesttableprops");
        writeDefinition();
        word("nestrow");
        raw("}{\\nonesttables\\par}");
    }

    // Bytes written as they are (already RTF).
    void raw(std::string_view rtf) { m_body.append(rtf.data(), static_cast<qsizetype>(rtf.size())); m_needSpace = false; }
    void newline() { m_body.append("\r\n"); m_needSpace = false; }

    // \'hh for a level text's length or level code in a list table (more digits above 255).
    static QByteArray levelByte(qsizetype value)
    {
        return "\\'" + QByteArray::number(value, 16).rightJustified(2, '0');
    }
    // The list override table for lists 1..count, list N overridden by \lsN, with its line end.
    static QByteArray listOverrideTable(qsizetype count);

    // Extra header groups (for example a list table) that go after the colour table.
    void setExtraHeader(const QByteArray& header) { m_extraHeader = header; }
    // The whole document: header with the tables, then the body.
    QByteArray finish() const;
    // The same, taken out of the writer, whose body is empty afterwards.
    QByteArray takeDocument();

    QByteArray& body() { return m_body; }

private:
    QByteArray header() const;

    struct FontKey {
        QString name;
        int charset;
        bool operator==(const FontKey&) const = default;
    };
    friend size_t qHash(const FontKey& key, size_t seed) { return qHashMulti(seed, key.name, key.charset); }

    QByteArray m_body;
    QByteArray m_extraHeader;
    QList<FontKey> m_fonts;
    QHash<FontKey, int> m_fontIndex;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
    bool m_needSpace = false;
};
