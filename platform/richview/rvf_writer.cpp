/*
 * Serialises a document and its style sheet into one byte array. The same function templates run
 * twice, first over a Counter that adds up sizes, then over a Sink that fills an array reserved to
 * that size, so the two classes must agree on the bytes of every operation. The output is a
 * 12-byte header, tagged sections and an end marker. Table cells hold documents, so the item
 * functions call each other recursively. Fields carry no names, which makes their order part of
 * the format.
 */
#include "platform/richview/rvf_writer.h"

#include "platform/richview/component_stream.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Appends little-endian values to a byte array. It grows the array ahead and writes through a
// pointer: a document has hundreds of thousands of small fields, and a checked append for each
// would dominate the time.
class Sink {
public:
    // Writing starts at position 0, over whatever the array held. The array must outlive the sink
    // and must not be copied or changed meanwhile, because the sink writes through a raw pointer
    // into it.
    explicit Sink(QByteArray& out)
        : m_out(out)
    {
        grow(out.capacity() > 0 ? out.capacity() : 4096);
    }
    // Until this runs the array's size is the room, not the data, so the array is ready to use
    // only afterwards.
    ~Sink() { m_out.resize(m_pos); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void u8(std::uint8_t v) { raw(v); }
    void u16(std::uint16_t v) { raw(qToLittleEndian(v)); }
    void u32(std::uint32_t v) { raw(qToLittleEndian(v)); }
    void i32(std::int32_t v) { raw(qToLittleEndian(v)); }
    void i64(std::int64_t v) { raw(qToLittleEndian(v)); }
    void f64(double v)
    {
        // Copies the bit pattern into an integer, whose byte order can then be converted: 1.0 is
        // 0x3FF0000000000000 and its last two bytes in the file are F0 3F.
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        raw(qToLittleEndian(bits));
    }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void count(qsizetype n) { u32(std::uint32_t(n)); }
    void append(const char* data, qsizetype n)
    {
        reserve(n);
        // An empty source may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (n > 0)
            std::memcpy(m_data + m_pos, data, std::size_t(n));
        m_pos += n;
    }

    // u32 number of UTF-16 code units, then the units.
    void str(const QString& s)
    {
        // "Link" takes 4 + 8 = 12 bytes; a character outside the basic plane counts as two units.
        count(s.size());
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        } else {
            for (QChar c : s)
                u16(c.unicode());
        }
    }
    // u32 length, then the bytes.
    void bytes(const QByteArray& b)
    {
        count(b.size());
        append(b.constData(), b.size());
    }
    void color(const QColor& c)
    {
        // An invalid colour is a 0 flag and four zero bytes, so it stays distinct from black and
        // has the same size as a valid one. QColor(200, 30, 30) is 0xFFC81E1E, stored as 01 1E 1E
        // C8 FF.
        boolean(c.isValid());
        u32(c.isValid() ? c.rgba() : 0u);
    }

    // A length-prefixed block: begin() reserves the u32, end() fills it in.
    qsizetype begin()
    {
        // An offset and not a pointer, because the buffer can move before end() is called.
        const qsizetype at = m_pos;
        u32(0);
        return at;
    }
    void end(qsizetype at)
    {
        // The length leaves out its own four bytes: begun at 13 with the position now at 21, it is
        // 4.
        const auto length = qToLittleEndian(std::uint32_t(m_pos - at - 4));
        std::memcpy(m_data + at, &length, 4);
    }

private:
    template <typename T>
    void raw(T v)
    {
        reserve(sizeof v);
        std::memcpy(m_data + m_pos, &v, sizeof v);
        m_pos += qsizetype(sizeof v);
    }
    void reserve(qsizetype n)
    {
        // With 4096 bytes of room, 4 more at position 4095 need 4099 and get 8192. Doubling keeps
        // the number of moves small when the size was not reserved ahead.
        if (m_pos + n > m_size)
            grow(std::max(m_size * 2, m_pos + n));
    }
    void grow(qsizetype size)
    {
        m_out.resize(size);
        // resize() may move the data, so the pointer has to be fetched anew.
        m_data = m_out.data();
        m_size = size;
    }

    QByteArray& m_out;
    char* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;
};

// Counts what a Sink would be given. The writer walks the document once to learn the exact size:
// each lesson body is then one block of just its size. A body written into room it did not use,
// and trimmed afterwards, leaves that room behind as a gap between the bodies the lesson table
// keeps until the export is written, which is the export's peak of memory.
class Counter {
public:
    // The sizes must equal what the Sink methods of the same name write. Too small a sum makes the
    // Sink grow, too large a one leaves unused capacity behind.
    void u8(std::uint8_t) { m_size += 1; }
    void u16(std::uint16_t) { m_size += 2; }
    void u32(std::uint32_t) { m_size += 4; }
    void i32(std::int32_t) { m_size += 4; }
    void i64(std::int64_t) { m_size += 8; }
    void f64(double) { m_size += 8; }
    void boolean(bool) { m_size += 1; }
    void count(qsizetype) { m_size += 4; }
    void append(const char*, qsizetype n) { m_size += n; }
    void str(const QString& s) { m_size += 4 + s.size() * 2; }
    void bytes(const QByteArray& b) { m_size += 4 + b.size(); }
    void color(const QColor&) { m_size += 5; }
    // Adds the four length bytes; the result is a placeholder that end() ignores.
    qsizetype begin()
    {
        m_size += 4;
        return 0;
    }
    void end(qsizetype) { }
    qsizetype size() const { return m_size; }

private:
    qsizetype m_size = 0;
};

// A field can be inserted or moved only together with the reader, since its position is all that
// identifies it.
template <typename S> void writeTextStyle(S& s, const TextStyle& t)
{
    const qsizetype at = s.begin();
    s.str(t.name);
    s.boolean(t.standard);
    s.str(t.fontName);
    s.f64(t.size);
    s.i32(t.charset);
    s.boolean(t.unicode);
    s.boolean(t.bold);
    s.boolean(t.italic);
    s.u8(std::uint8_t(t.underline));
    s.color(t.underlineColor);
    s.boolean(t.strikeOut);
    s.boolean(t.overline);
    s.boolean(t.allCaps);
    s.boolean(t.hidden);
    s.u8(std::uint8_t(t.script));
    s.i32(t.vshift);
    s.color(t.color);
    s.color(t.backColor);
    s.boolean(t.jump);
    s.color(t.hoverColor);
    s.color(t.hoverBackColor);
    s.i32(t.jumpCursor);
    s.u32(t.protection);
    s.u32(t.options);
    s.i32(t.charScale);
    s.i32(t.charSpacing);
    s.i32(t.biDiMode);
    s.i32(t.baseStyleNo);
    s.i32(t.nextStyleNo);
    s.end(at);
}

template <typename S> void writeParaStyle(S& s, const ParaStyle& p)
{
    const qsizetype at = s.begin();
    s.str(p.name);
    s.boolean(p.standard);
    s.u8(std::uint8_t(p.alignment));
    s.i32(p.firstIndent);
    s.i32(p.leftIndent);
    s.i32(p.rightIndent);
    s.i32(p.spaceBefore);
    s.i32(p.spaceAfter);
    s.i32(p.lineSpacing);
    s.boolean(p.keepLinesTogether);
    s.boolean(p.keepWithNext);
    s.i32(p.border.style);
    s.i32(p.border.width);
    s.color(p.border.color);
    s.u32(p.border.sides);
    s.color(p.background);
    s.u32(p.options);
    // Appended only when there are any, so that a style without them keeps its bytes; a line
    // height in pixels comes after the stops (a count of 0 when there are none).
    if (!p.tabs.isEmpty() || p.lineHeight != 0) {
        // Two stops and a line height add 4 + 2 * 6 + 4 = 20 bytes. No flag announces this tail;
        // it shows in the block's length alone.
        s.count(p.tabs.size());
        for (const RVTabStop& t : p.tabs) {
            s.i32(t.position);
            s.u8(std::uint8_t(t.align));
            s.u8(std::uint8_t(t.leader));
        }
    }
    if (p.lineHeight != 0)
        s.i32(p.lineHeight);
    s.end(at);
}

template <typename S> void writeListStyle(S& s, const ListStyle& l)
{
    const qsizetype at = s.begin();
    s.str(l.name);
    s.count(l.levels.size());
    for (const ListLevel& level : l.levels) {
        s.u8(std::uint8_t(level.kind));
        s.str(level.formatString);
        s.str(level.bulletText);
        s.str(level.fontName);
        s.i32(level.startFrom);
        s.i32(level.leftIndent);
        s.i32(level.markerIndent);
    }
    s.end(at);
}

template <typename S> void writeItems(S& s, const RichDocument& document, RVFOptions options);

// Whether the table, a row or a cell of it has a look beyond the cells' sizes and spans.
bool hasCellLooks(const RichTable& table)
{
    // A negative indent or height counts as none, in line with the std::max(0, ...) in writeItem.
    if (table.leftIndent > 0)
        return true;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (table.rowHeight(r) > 0)
            return true;
        for (const RichTableCell& cell : table.rows[r])
            if (cell.background.isValid() || cell.verticalAlignment != RichCellAlignment::Top)
                return true;
    }
    return false;
}

template <typename S> void writeItem(S& s, const RichItem& item, RVFOptions options)
{
    const qsizetype at = s.begin();
    s.i32(item.styleNo);
    s.i32(item.paraNo);
    s.u8(std::uint8_t((item.paragraphStart ? rvf::kParagraphStart : 0) | (item.lineBreak ? rvf::kLineBreak : 0)));
    s.i32(item.vAlign);
    s.str(item.text);
    s.str(item.jumpTarget());
    s.count(qsizetype(item.intProperties().size()));
    for (const auto& [name, value] : item.intProperties()) {
        s.str(name);
        s.i32(value);
    }
    switch (item.styleNo) {
    case rvsPicture:
    case rvsHotPicture:
    case rvsBullet: {
        // Without a body the format and size are still written and the data is an empty array, so
        // the layout is the same in both cases.
        const bool body = item.picture() && (options & rvfoSavePicturesBody);
        s.boolean(body);
        s.bytes(item.picture() ? item.picture()->format : QByteArray());
        s.bytes(body ? item.picture()->data : QByteArray());
        s.i32(item.picture() ? item.picture()->size.width() : 0);
        s.i32(item.picture() ? item.picture()->size.height() : 0);
        break;
    }
    case rvsComponent: {
        // The class name is written even without a body, so the reader can still create the
        // control.
        const bool body = item.control && (options & rvfoSaveControlsBody);
        s.boolean(body);
        s.str(item.control ? item.control->className() : QString());
        if (!body) {
            s.count(0);
            break;
        }
        ComponentWriter writer;
        // Runs in the counting pass and again in the writing pass, so a control must deliver the
        // same properties both times or the reserved size is wrong.
        item.control->writeProperties(writer);
        s.count(qsizetype(writer.properties().size()));
        for (const ComponentProperty& property : writer.properties()) {
            s.str(property.name);
            // A tag byte gives the type before the value. Identifiers and strings are both
            // QString, told apart by isIdent; a type not tested here would make std::get throw.
            if (const bool* b = std::get_if<bool>(&property.value)) {
                s.u8(rvf::kBool);
                s.boolean(*b);
            } else if (const std::int64_t* i = std::get_if<std::int64_t>(&property.value)) {
                s.u8(rvf::kInteger);
                s.i64(*i);
            } else if (const QString* str = std::get_if<QString>(&property.value)) {
                s.u8(property.isIdent ? rvf::kIdent : rvf::kString);
                s.str(*str);
            } else {
                s.u8(rvf::kBinary);
                s.bytes(std::get<QByteArray>(property.value));
            }
        }
        break;
    }
    case rvsTable: {
        // A table item without a table is written as one with no rows.
        static const RichTable kEmpty;
        const RichTable& table = item.table ? *item.table : kEmpty;
        s.i32(table.borderWidth);
        s.i32(table.cellPadding);
        s.count(qsizetype(table.rows.size()));
        for (const auto& row : table.rows) {
            s.count(qsizetype(row.size()));
            for (const RichTableCell& cell : row) {
                s.i32(cell.colSpan);
                s.i32(cell.rowSpan);
                s.i32(cell.width);
                // A cell without a document gives the same bytes as one with an empty document, a
                // count of 0.
                if (cell.document)
                    writeItems(s, *cell.document, options);
                else
                    s.count(0);
            }
        }
        // Appended only to a table that has cell looks, so that one without keeps its bytes.
        if (hasCellLooks(table)) {
            // No counts are stored in this block: they follow from the rows and cells written
            // above, so these loops must visit the same rows in the same order.
            const qsizetype looks = s.begin();
            for (const auto& row : table.rows)
                for (const RichTableCell& cell : row)
                    s.color(cell.background);
            for (std::size_t r = 0; r < table.rows.size(); ++r)
                s.i32(std::max(0, table.rowHeight(r)));
            for (const auto& row : table.rows)
                for (const RichTableCell& cell : row)
                    s.u8(std::uint8_t(cell.verticalAlignment));
            s.i32(std::max(0, table.leftIndent));
            s.end(looks);
        }
        break;
    }
    case rvsListMarker:
        s.i32(item.listNo);
        s.i32(item.listLevel);
        break;
    default:
        break;
    }
    s.end(at);
}

template <typename S> void writeItems(S& s, const RichDocument& document, RVFOptions options)
{
    s.count(document.itemCount());
    for (int i = 0; i < document.itemCount(); ++i)
        writeItem(s, document.item(i), options);
}

// Writes a tag byte, a u32 length and the payload, five bytes on top of what body() writes. body
// takes no argument and has to write to the same s.
template <typename S, typename Body> void section(S& s, rvf::SectionTag tag, Body body)
{
    s.u8(tag);
    const qsizetype at = s.begin();
    body();
    s.end(at);
}

// A style list section's payload: the count, then the styles.
template <typename S, typename List, typename Write> void writeStyles(S& s, const List& list, Write write)
{
    s.count(list.size());
    for (const auto& style : list)
        write(s, style);
}

template <typename S>
void writeDocument(S& s, const RichDocument& document, const RVStyle& style, RVFOptions options)
{
    // The flags follow the options, not the content: an empty list still gets its section, with a
    // count of 0. The sections below test the flags, so the two cannot disagree.
    std::uint32_t flags = 0;
    if (options & rvfoSaveTextStyles)
        flags |= rvf::kHasTextStyles;
    if (options & rvfoSaveParaStyles)
        flags |= rvf::kHasParaStyles | rvf::kHasListStyles;
    if (options & rvfoSaveDocProperties)
        flags |= rvf::kHasDocProperties;
    if (options & rvfoSavePicturesBody)
        flags |= rvf::kHasPictureBodies;
    if (options & rvfoSaveControlsBody)
        flags |= rvf::kHasControlBodies;

    s.append(rvf::kMagic, 4);
    s.u16(rvf::kVersion);
    // Fills the header so that the flags start at offset 8 and the first section at 12.
    s.u16(0);
    s.u32(flags);

    if (flags & rvf::kHasTextStyles)
        section(s, rvf::kTextStyles, [&] { writeStyles(s, style.textStyles, writeTextStyle<S>); });
    if (flags & rvf::kHasParaStyles) {
        section(s, rvf::kParaStyles, [&] { writeStyles(s, style.paraStyles, writeParaStyle<S>); });
        section(s, rvf::kListStyles, [&] { writeStyles(s, style.listStyles, writeListStyle<S>); });
    }
    if (flags & rvf::kHasDocProperties) {
        section(s, rvf::kDocProperties, [&] {
            s.count(document.docProperties().size());
            for (const QString& line : document.docProperties())
                s.str(line);
        });
    }
    section(s, rvf::kItems, [&] { writeItems(s, document, options); });
    // Shaped like a section of length 0. An empty document written with no options comes to 12 + 9
    // + 5 = 26 bytes.
    s.u8(rvf::kEnd);
    s.u32(0);
}

} // namespace

QByteArray RvfWriter::write(const RichDocument& document, const RVStyle& style, RVFOptions options)
{
    Counter counter;
    writeDocument(counter, document, style, options);
    QByteArray out;
    out.reserve(counter.size());
    {
        Sink s(out);
        writeDocument(s, document, style, options);
    } // the sink trims the array to what was written
    return out;
}
