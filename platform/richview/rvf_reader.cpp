/*
 * Turns the bytes of the document's own format into a document and its style sheet; the checks
 * here throw a PlatformError on damaged input. RvfReader::read walks the tagged sections and
 * passes each to the style readers or to ItemReader, which calls itself again for table cells.
 * They all draw on Source, a cursor over a bounded slice that every read moves forward. The order
 * of the reads is the layout of the format, so none may be moved or dropped. Style numbers are
 * checked last, once every section has been read.
 */
#include "platform/richview/rvf_reader.h"

#include "platform/richview/component_stream.h"
#include "platform/ui/platform_error.h"

#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads little-endian values from a bounded slice of the input; every read checks what
// remains. Offsets in messages count from the start of the whole input.
class Source {
public:
    // base is the place of this slice in the whole input and serves only the messages. The bytes
    // are not copied, so they must outlive the source and any block taken from it.
    Source(const char* data, std::size_t size, std::size_t base) : m_data(data), m_size(size), m_base(base) {}

    [[noreturn]] void fail(const QString& what) const
    {
        // A value that was read and then refused is already behind the cursor, so the message
        // names the byte after it. When the data run out in the middle of a value, the message
        // names the value's first byte.
        throw PlatformError(QStringLiteral("Das Dokument ist beschädigt: %1 bei Byte %2").arg(what).arg(m_base + m_pos));
    }

    std::size_t remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    std::uint8_t u8() { return raw<std::uint8_t>(); }
    std::uint16_t u16() { return qFromLittleEndian(raw<std::uint16_t>()); }
    std::uint32_t u32() { return qFromLittleEndian(raw<std::uint32_t>()); }
    std::int32_t i32() { return qFromLittleEndian(raw<std::int32_t>()); }
    std::int64_t i64() { return qFromLittleEndian(raw<std::int64_t>()); }
    double f64()
    {
        const std::uint64_t bits = qFromLittleEndian(raw<std::uint64_t>());
        double v;
        // The byte order is put right on the integer, and only then are the bits copied into the
        // double, so no half-swapped double ever exists.
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool boolean()
    {
        const std::uint8_t v = u8();
        if (v > 1)
            fail(QStringLiteral("ungültiger Wahrheitswert"));
        return v == 1;
    }
    // A count of elements that each take at least minSize bytes: never more than can follow.
    std::size_t count(std::size_t minSize)
    {
        const std::uint32_t n = u32();
        // Dividing keeps the test from overflowing, as n * minSize could. With 10 bytes left and
        // minSize 4, a count of 2 passes and 3 fails. Callers rely on this limit when they reserve
        // memory.
        if (minSize > 0 && n > remaining() / minSize)
            fail(QStringLiteral("Anzahl %1 größer als der Rest der Daten").arg(n));
        return n;
    }
    QString str()
    {
        // The length counts UTF-16 units, not bytes, so each needs two. An empty string is just
        // the four bytes of its count.
        const std::size_t n = count(2);
        QString s;
        if (n == 0)
            return s;
        s.resize(qsizetype(n));
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(s.data(), m_data + m_pos, n * 2);
            m_pos += n * 2;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                s[qsizetype(i)] = QChar(u16());
        }
        return s;
    }
    QByteArray bytes()
    {
        const std::size_t n = count(1);
        QByteArray b(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return b;
    }
    QColor color()
    {
        const bool valid = boolean();
        // Read even for an invalid colour, so that a colour takes five bytes in either case and
        // the next field starts at the right place.
        const std::uint32_t rgba = u32();
        return valid ? QColor::fromRgba(rgba) : QColor();
    }
    // A u32 length, then that many bytes as a source of their own.
    Source block()
    {
        const std::size_t n = count(1);
        Source inner(m_data + m_pos, n, m_base + m_pos);
        // The outer cursor moves past the whole block now, however much of it the inner source
        // will read. This lets a reader stop early in a block that has additional fields at its
        // end.
        m_pos += n;
        return inner;
    }
    template <typename E>
    E enumeration(int last, const char* what)
    {
        const std::uint8_t v = u8();
        // last is the highest value allowed, and the enumeration must count up from 0 without
        // gaps. For RVScript, 0 to 2 pass and 3 fails. Reordering such an enumeration would change
        // the meaning of stored documents.
        if (v > last)
            fail(QStringLiteral("ungültiger Wert für %1").arg(QLatin1String(what)));
        return E(v);
    }

private:
    template <typename T>
    T raw()
    {
        // The fixed-size reads all come through here. The cursor moves only after this test, so it
        // never passes the end and remaining() cannot wrap round.
        if (remaining() < sizeof(T))
            fail(QStringLiteral("unerwartetes Ende der Daten"));
        T v;
        std::memcpy(&v, m_data + m_pos, sizeof v);
        m_pos += sizeof v;
        return v;
    }

    const char* m_data;
    std::size_t m_size;
    std::size_t m_base;
    std::size_t m_pos = 0;
};

TextStyle readTextStyle(Source& outer)
{
    Source s = outer.block();
    TextStyle t;
    t.name = s.str();
    t.standard = s.boolean();
    t.fontName = s.str();
    t.size = s.f64();
    // isfinite is needed because a NaN would slip through both comparisons, which are false for
    // it.
    if (!std::isfinite(t.size) || t.size <= 0 || t.size > 1638)
        s.fail(QStringLiteral("ungültige Schriftgröße"));
    t.charset = s.i32();
    t.unicode = s.boolean();
    t.bold = s.boolean();
    t.italic = s.boolean();
    t.underline = s.enumeration<RVUnderline>(int(RVUnderline::Words), "Unterstreichung");
    t.underlineColor = s.color();
    t.strikeOut = s.boolean();
    t.overline = s.boolean();
    t.allCaps = s.boolean();
    t.hidden = s.boolean();
    t.script = s.enumeration<RVScript>(int(RVScript::Superscript), "Hoch-/Tiefstellung");
    t.vshift = s.i32();
    t.color = s.color();
    t.backColor = s.color();
    t.jump = s.boolean();
    t.hoverColor = s.color();
    t.hoverBackColor = s.color();
    t.jumpCursor = s.i32();
    t.protection = s.u32();
    t.options = s.u32();
    t.charScale = s.i32();
    t.charSpacing = s.i32();
    t.biDiMode = s.i32();
    t.baseStyleNo = s.i32();
    t.nextStyleNo = s.i32();
    return t; // later versions may append fields: the rest of the block is skipped
}

ParaStyle readParaStyle(Source& outer)
{
    Source s = outer.block();
    ParaStyle p;
    p.name = s.str();
    p.standard = s.boolean();
    p.alignment = s.enumeration<RVAlignment>(int(RVAlignment::Justify), "Ausrichtung");
    p.firstIndent = s.i32();
    p.leftIndent = s.i32();
    p.rightIndent = s.i32();
    p.spaceBefore = s.i32();
    p.spaceAfter = s.i32();
    p.lineSpacing = s.i32();
    p.keepLinesTogether = s.boolean();
    p.keepWithNext = s.boolean();
    p.border.style = s.i32();
    p.border.width = s.i32();
    p.border.color = s.color();
    p.border.sides = s.u32();
    p.background = s.color();
    p.options = s.u32();
    // Tab stops follow only in a style that has them; an older block ends here.
    if (s.remaining() > 0) {
        // Six bytes per tab stop: the position, the alignment and the leader. When the block has
        // ended already, the list stays empty.
        const std::size_t tabs = s.count(4 + 1 + 1);
        for (std::size_t i = 0; i < tabs; ++i) {
            RVTabStop t;
            t.position = s.i32();
            t.align = s.enumeration<RVTabAlign>(int(RVTabAlign::Decimal), "Tabulatorausrichtung");
            t.leader = s.enumeration<RVTabLeader>(int(RVTabLeader::Equal), "Tabulatorlinie");
            p.tabs.append(t);
        }
    }
    // A line height in pixels follows only in a style that has one.
    if (s.remaining() > 0) {
        // Since the tab stops are read first whenever bytes remain, a style with a line height but
        // no tabs must still carry a tab count of 0. Its tail is then eight bytes: the count and
        // the height. Without this field the height stays 0 and lineSpacing applies.
        const int height = s.i32();
        if (height < -100000 || height > 100000)
            s.fail(QStringLiteral("ungültige Zeilenhöhe"));
        p.lineHeight = height;
    }
    return p; // later versions may append fields: the rest of the block is skipped
}

ListStyle readListStyle(Source& outer)
{
    Source s = outer.block();
    ListStyle l;
    l.name = s.str();
    // The least a level can take is 25 bytes: its kind, the lengths of three empty strings and
    // three numbers.
    const std::size_t levels = s.count(1 + 4 * 3 + 4 * 3);
    for (std::size_t i = 0; i < levels; ++i) {
        ListLevel level;
        level.kind = s.enumeration<RVListKind>(int(RVListKind::Picture), "Listenart");
        level.formatString = s.str();
        level.bulletText = s.str();
        level.fontName = s.str();
        level.startFrom = s.i32();
        level.leftIndent = s.i32();
        level.markerIndent = s.i32();
        l.levels.append(level);
    }
    return l;
}

// A style list section: the count, then the styles, which replace the list. The text and the
// paragraph styles may not be missing (whenNone names the fault): items fall back to style 0.
template <typename List, typename Read>
void readStyles(Source& body, List& list, Read read, const char* whenNone)
{
    // Each style is a block of its own and so takes at least the four bytes of its length.
    const std::size_t n = body.count(4);
    if (n == 0 && whenNone)
        body.fail(QString::fromUtf8(whenNone));
    // Drops the default style of a new sheet as well, so stored numbers match list positions. A
    // sheet whose section is absent keeps that default.
    list.clear();
    for (std::size_t i = 0; i < n; ++i)
        list.append(read(body));
}

bool isKnownKind(int styleNo)
{
    switch (styleNo) {
    case rvsBreak:
    case rvsPicture:
    case rvsHotspot:
    case rvsComponent:
    case rvsBullet:
    case rvsHotPicture:
    case rvsListMarker:
    case rvsTab:
    case rvsTable:
        return true;
    default:
        return styleNo >= 0;
    }
}

class ItemReader {
public:
    void readItems(Source& s, RichDocument& document, int depth)
    {
        // The document itself has depth 0 and each table adds one for its cells, so depth 16 is
        // still read and 17 is refused. This bounds the recursion through readItem and readTable.
        if (depth > rvf::kMaxNesting)
            s.fail(QStringLiteral("Tabellen zu tief verschachtelt"));
        // The smallest item record is its u32 length and 4 + 4 + 1 + 4 + 4 + 4 + 4 bytes.
        const std::size_t n = s.count(4 + 25);
        // Reserved only as far as the bytes that remain could pay for it; beyond that the
        // list grows as items are actually read.
        std::vector<RichItem> items;
        items.reserve(std::min(n, s.remaining() / sizeof(RichItem)));
        for (std::size_t i = 0; i < n; ++i) {
            // Each item has its own block, so an item cannot read into the next, and bytes left
            // over at its end are skipped.
            Source r = s.block();
            items.push_back(readItem(r, depth));
        }
        // The items go in together after the last one was read; if one fails, this document
        // receives none of them.
        document.insert(document.itemCount(), std::move(items));
    }

private:
    // Reads the fields shared by all items, then a tail that depends on the kind. Text, breaks,
    // tabs and hotspots have no tail.
    RichItem readItem(Source& s, int depth)
    {
        RichItem item;
        item.styleNo = s.i32();
        if (!isKnownKind(item.styleNo))
            s.fail(QStringLiteral("unbekannte Elementart %1").arg(item.styleNo));
        item.paraNo = s.i32();
        if (item.paraNo < 0)
            s.fail(QStringLiteral("ungültige Absatzvorlage"));
        const std::uint8_t flags = s.u8();
        // Other bits of the byte are ignored.
        item.paragraphStart = flags & rvf::kParagraphStart;
        item.lineBreak = flags & rvf::kLineBreak;
        item.vAlign = s.i32();
        if (item.vAlign < rvvaBaseline || item.vAlign > rvvaAbsMiddle)
            s.fail(QStringLiteral("ungültige vertikale Ausrichtung"));
        item.text = s.str();
        item.setJumpTarget(s.str());
        const std::size_t count = s.count(4 + 4);
        std::vector<std::pair<QString, int>> properties;
        properties.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Read in a statement of its own, because the order in which the arguments of a call
            // are evaluated is not fixed and the name comes before its number.
            QString name = s.str();
            properties.emplace_back(std::move(name), s.i32());
        }
        item.setIntProperties(std::move(properties));
        switch (item.styleNo) {
        case rvsPicture:
        case rvsHotPicture:
        case rvsBullet:
            readPicture(s, item);
            break;
        case rvsComponent:
            readControl(s, item);
            break;
        case rvsTable:
            readTable(s, item, depth);
            break;
        case rvsListMarker:
            item.listNo = s.i32();
            item.listLevel = s.i32();
            if (item.listNo < -1 || item.listLevel < 0 || item.listLevel > 8)
                s.fail(QStringLiteral("ungültige Listennummer"));
            break;
        default:
            break;
        }
        return item;
    }

    void readPicture(Source& s, RichItem& item)
    {
        auto picture = std::make_shared<RichPicture>();
        // The value is not used, but the byte must be read to reach the format.
        s.boolean(); // whether the body was saved; an empty body shows the placeholder
        picture->format = s.bytes();
        picture->data = s.bytes();
        const int width = s.i32();
        const int height = s.i32();
        if (width < 0 || height < 0 || width > 100000 || height > 100000)
            s.fail(QStringLiteral("ungültige Bildgröße"));
        picture->size = QSize(width, height);
        item.setPicture(std::move(picture));
    }

    void readControl(Source& s, RichItem& item)
    {
        s.boolean(); // whether the properties were saved
        const QString className = s.str();
        // At least six bytes: the length of the name, the type and one byte of value, as for a
        // boolean.
        const std::size_t n = s.count(4 + 1 + 1);
        std::vector<ComponentProperty> properties;
        properties.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            ComponentProperty property;
            property.name = s.str();
            const std::uint8_t type = s.u8();
            switch (type) {
            case rvf::kBool:
                property.value = s.boolean();
                break;
            case rvf::kInteger:
                property.value = s.i64();
                break;
            case rvf::kIdent:
                // Identifiers and strings both arrive as a QString, so this mark is what tells
                // them apart.
                property.isIdent = true;
                property.value = s.str();
                break;
            case rvf::kString:
                property.value = s.str();
                break;
            case rvf::kBinary:
                property.value = s.bytes();
                break;
            default:
                // A property does not carry the length of its value in a common form, so an
                // unknown type cannot be skipped and the reading has to stop.
                s.fail(QStringLiteral("unbekannter Eigenschaftstyp %1").arg(type));
            }
            properties.push_back(std::move(property));
        }
        // The properties are read and checked even when there is no class; the item then stays
        // without a control.
        if (className.isEmpty())
            return;
        item.control = ClassRegistry::create(className);
        ComponentReader reader(std::move(properties));
        item.control->readProperties(reader);
    }

    void readTable(Source& s, RichItem& item, int depth)
    {
        auto table = std::make_unique<RichTable>();
        table->borderWidth = s.i32();
        table->cellPadding = s.i32();
        // A row takes at least the four bytes of its cell count, so a row without cells is
        // accepted.
        const std::size_t rows = s.count(4);
        table->rows.reserve(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            // The least a cell takes is two spans, a width and the item count of its document,
            // four bytes each.
            const std::size_t cells = s.count(4 * 4);
            std::vector<RichTableCell> row;
            row.reserve(cells);
            for (std::size_t c = 0; c < cells; ++c) {
                RichTableCell cell;
                cell.colSpan = s.i32();
                cell.rowSpan = s.i32();
                cell.width = s.i32();
                if (cell.colSpan < 1 || cell.rowSpan < 1 || cell.width < 0)
                    s.fail(QStringLiteral("ungültige Tabellenzelle"));
                cell.document = std::make_unique<RichDocument>();
                // A cell's items have no block around them, so they must be read to their exact
                // end for the next cell to start at the right place.
                readItems(s, *cell.document, depth + 1);
                row.push_back(std::move(cell));
            }
            table->rows.push_back(std::move(row));
        }
        // The cells' looks follow only in a table that has any; an older table ends here.
        if (s.remaining() > 0) {
            // For two rows of three cells the block holds 30 bytes of colours, then 8 of row
            // heights, 6 of alignments and 4 for the indent. It may stop after any of these
            // groups, but not inside one.
            Source looks = s.block();
            for (auto& row : table->rows)
                for (RichTableCell& cell : row)
                    cell.background = looks.color();
            // Heights and alignments follow in a block that has them.
            if (looks.remaining() > 0) {
                // One height per row, which keeps rowHeights in step with rows; a block without
                // heights adds none.
                for (std::size_t r = 0; r < table->rows.size(); ++r) {
                    const int height = looks.i32();
                    if (height < 0 || height > 100000)
                        looks.fail(QStringLiteral("ungültige Zeilenhöhe"));
                    table->rowHeights.push_back(height);
                }
                for (auto& row : table->rows)
                    for (RichTableCell& cell : row)
                        cell.verticalAlignment = looks.enumeration<RichCellAlignment>(int(RichCellAlignment::Bottom), "Zellenausrichtung");
            }
            // The table's indent follows in a block that has it.
            if (looks.remaining() > 0) {
                table->leftIndent = looks.i32();
                if (table->leftIndent < 0 || table->leftIndent > 100000)
                    looks.fail(QStringLiteral("ungültiger Tabelleneinzug"));
            }
        }
        // Handed over only when complete, so an item never holds a table read halfway.
        item.table = std::move(table);
    }

};

// Every style number an item refers to must name a style of the sheet it will be used with.
void checkStyleNumbers(const RichDocument& document, const RVStyle& style, std::uint32_t flags)
{
    // The header flags decide which numbers are tested; without a flag they are left alone, as the
    // file claims to bring no styles of that sort. With three text styles, 0 to 2 pass and 3 is
    // refused.
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if ((flags & rvf::kHasTextStyles) && item.isText() && item.styleNo >= style.textStyles.size())
            throw PlatformError(QStringLiteral("Das Dokument ist beschädigt: Textvorlage %1 fehlt").arg(item.styleNo));
        if ((flags & rvf::kHasParaStyles) && item.paraNo >= style.paraStyles.size())
            throw PlatformError(QStringLiteral("Das Dokument ist beschädigt: Absatzvorlage %1 fehlt").arg(item.paraNo));
        // Both sides are signed, so a list number of -1 passes here too.
        if ((flags & rvf::kHasListStyles) && item.styleNo == rvsListMarker && item.listNo >= style.listStyles.size())
            throw PlatformError(QStringLiteral("Das Dokument ist beschädigt: Listenvorlage %1 fehlt").arg(item.listNo));
        if (item.table) {
            for (const auto& row : item.table->rows) {
                for (const RichTableCell& cell : row)
                    checkStyleNumbers(*cell.document, style, flags);
            }
        }
    }
}

} // namespace

RvfContent RvfReader::read(QByteArrayView bytes, RVFOptions options)
{
    Source s(bytes.data(), std::size_t(bytes.size()), 0);
    // The size is tested first, so the comparison never looks past the end of a short input, and
    // the header reads below cannot fail.
    if (bytes.size() < rvf::kHeaderSize || std::memcmp(bytes.data(), rvf::kMagic, 4) != 0)
        throw PlatformError(QStringLiteral("Das Dokument ist kein RichView-Dokument"));
    s.u32(); // magic
    const std::uint16_t version = s.u16();
    if (version == 0 || version > rvf::kVersion)
        throw PlatformError(QStringLiteral("Das RichView-Dokument hat die unbekannte Version %1").arg(version));
    s.u16();
    RvfContent content;
    content.contentFlags = s.u32();
    ItemReader items;
    bool haveItems = false;
    for (;;) {
        // Every section, the closing one included, has a tag and a length. If the closing section
        // is absent, this read or the next one fails, so a file cut short is not taken for a
        // complete one.
        const std::uint8_t tag = s.u8();
        Source body = s.block();
        if (tag == rvf::kEnd)
            break;
        switch (tag) {
        case rvf::kTextStyles:
            readStyles(body, content.style.textStyles, readTextStyle, "keine Textvorlagen");
            break;
        case rvf::kParaStyles:
            readStyles(body, content.style.paraStyles, readParaStyle, "keine Absatzvorlagen");
            break;
        case rvf::kListStyles:
            readStyles(body, content.style.listStyles, readListStyle, nullptr);
            break;
        case rvf::kDocProperties: {
            const std::size_t n = body.count(4);
            QStringList lines;
            for (std::size_t i = 0; i < n; ++i)
                lines.append(body.str());
            // The lines are read either way, so a damaged list is reported even if the caller does
            // not want the properties.
            if (options & rvfoLoadDocProperties)
                content.document.setDocProperties(std::move(lines));
            break;
        }
        case rvf::kItems: {
            // readItems appends, so a second list would run on from the first.
            if (haveItems)
                body.fail(QStringLiteral("zweite Elementliste"));
            haveItems = true;
            items.readItems(body, content.document, 0);
            // Unlike the blocks of styles and items, this section must be used up exactly.
            if (!body.atEnd())
                body.fail(QStringLiteral("überzählige Bytes nach den Elementen"));
            break;
        }
        default:
            break; // a section of a later version
        }
    }
    // An empty document still needs the section, with a count of 0.
    if (!haveItems)
        s.fail(QStringLiteral("keine Elementliste"));
    // Sections may come in any order, so the numbers can be compared with the sheet only after the
    // loop.
    checkStyleNumbers(content.document, content.style, content.contentFlags);
    return content;
}
