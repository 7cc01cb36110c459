/*
 * Turns RTF, given as bytes or as a source's events, into the items of a rich document and the
 * style numbers they refer to. The two functions at the end put a builder between the event source
 * and the document; the builder answers the events for text, tables, lists and links. It collects
 * items in a stack of contexts, one for the top document and one for each open cell, and a
 * paragraph's items get their paragraph style only when the paragraph ends. Formats are matched to
 * styles of the sheet through caches, so a format that comes again costs a comparison and not a
 * search of the sheet. The items reach the top document in finish(), which has to come after the
 * last event.
 */
#include "platform/richview/rich_document_rtf.h"

#include "platform/richview/rich_document_rtf_shared.h"
#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_table_grid.h"
#include "platform/system/memory_advice.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>

// RTF read into the rich document, from its bytes or from a source's events; writing the rich
// document as RTF: rich_document_rtf_writer.cpp.

namespace {

// 96 dpi: 15 twips a pixel.
int pixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }

using rich_document_rtf_detail::underlineOf;

// Builds the style from scratch for comparison with the sheet's styles; properties the format
// leaves open keep the defaults of TextStyle. With jump set the style is a hyperlink's, which
// makes it a different style from the same format outside a link.
TextStyle textStyleOf(const RtfCharFormat& f, bool jump)
{
    TextStyle s;
    s.standard = false;
    s.name = jump ? QStringLiteral("Hyperlink") : QStringLiteral("Normal text");
    if (!f.fontName.isEmpty())
        s.fontName = f.fontName;
    // The format counts in half points: 24 becomes 12.0, 21 becomes 10.5.
    s.size = f.fontSize / 2.0;
    // ANSI and DEFAULT charsets draw alike; the sheet's own styles use DEFAULT.
    s.charset = f.fontCharset == 0 ? 1 : f.fontCharset;
    s.bold = f.bold;
    s.italic = f.italic;
    s.underline = underlineOf(f.underline);
    s.strikeOut = f.strike;
    s.allCaps = f.caps;
    s.hidden = f.hidden;
    s.script = f.script == RtfScript::Superscript ? RVScript::Superscript
        : f.script == RtfScript::Subscript        ? RVScript::Subscript
                                                  : RVScript::Normal;
    // The shift becomes a percentage of the font size: an offset of 6 at size 24 gives 25. A size
    // of 0 is divided as 1.
    if (f.verticalOffset != 0)
        s.vshift = f.verticalOffset * 100 / std::max(1, f.fontSize);
    s.color = f.color.isValid() ? f.color : QColor(Qt::black);
    // A highlight wins over a background; with neither, the style keeps its default back colour.
    if (f.highlight.isValid())
        s.backColor = f.highlight;
    else if (f.background.isValid())
        s.backColor = f.background;
    s.jump = jump;
    // Comes after the general colour rule because it replaces the black given there: a link
    // without a colour of its own is blue, one with a colour keeps it.
    if (jump && !f.color.isValid())
        s.color = QColor(Qt::blue);
    s.charScale = f.scale;
    s.charSpacing = f.spacing;
    return s;
}

// Lengths go from twips to whole pixels here, so paragraph formats that differ by a few twips can
// end as equal styles: 170 and 165 twips are both 11 pixels.
ParaStyle paraStyleOf(const RtfParaFormat& p)
{
    ParaStyle s;
    s.standard = false;
    if (!p.styleName.isEmpty())
        s.name = p.styleName;
    switch (p.alignment) {
    case RtfAlignment::Left: s.alignment = RVAlignment::Left; break;
    case RtfAlignment::Right: s.alignment = RVAlignment::Right; break;
    case RtfAlignment::Center: s.alignment = RVAlignment::Center; break;
    case RtfAlignment::Justify: s.alignment = RVAlignment::Justify; break;
    }
    s.firstIndent = pixels(p.firstIndent);
    s.leftIndent = pixels(p.leftIndent);
    s.rightIndent = pixels(p.rightIndent);
    s.spaceBefore = pixels(p.spaceBefore);
    s.spaceAfter = pixels(p.spaceAfter);
    // A multiple counts in 240ths of a line: 480 gives 200 percent. Otherwise the sign carries the
    // meaning on: 560 gives a least height of 37 pixels, -240 an exact one, stored as -16. The
    // height is kept at 1 or more before the sign is put on, since a tiny one rounded to 0 would
    // read as no height set.
    if (p.lineSpacingMultiple && p.lineSpacing > 0)
        s.lineSpacing = p.lineSpacing * 100 / 240;
    else if (!p.lineSpacingMultiple && p.lineSpacing != 0)
        s.lineHeight = p.lineSpacing > 0 ? std::max(1, pixels(p.lineSpacing)) : -std::max(1, pixels(-p.lineSpacing));
    s.keepLinesTogether = p.keepTogether;
    s.keepWithNext = p.keepWithNext;
    // The order fixes the bits of border.sides: left 1, top 2, right 4, bottom 8, so a full box is
    // 15.
    const RtfBorder* sides[] = {&p.borderLeft, &p.borderTop, &p.borderRight, &p.borderBottom};
    for (unsigned i = 0; i < 4; ++i) {
        if (sides[i]->style == 0)
            continue;
        // The style holds one look for the whole border, so the first side present gives style,
        // width and colour, and later sides add only their bit.
        if (s.border.sides == 0) {
            s.border.style = sides[i]->style;
            s.border.width = std::max(1, pixels(sides[i]->width));
            if (sides[i]->color.isValid())
                s.border.color = sides[i]->color;
        }
        s.border.sides |= 1u << i;
    }
    if (p.shading.isValid())
        s.background = p.shading;
    for (const RtfTabStop& t : p.tabs) {
        RVTabStop stop;
        stop.position = pixels(t.position);
        switch (t.kind) {
        case RtfTabKind::Left: break;
        case RtfTabKind::Right: stop.align = RVTabAlign::Right; break;
        case RtfTabKind::Center: stop.align = RVTabAlign::Center; break;
        case RtfTabKind::Decimal: stop.align = RVTabAlign::Decimal; break;
        }
        // The leader is carried over by its number, so both leader enumerations have to keep the
        // same order.
        stop.leader = static_cast<RVTabLeader>(int(t.leader));
        // Stops a few twips apart become one pixel: the later one holds, as in RTF.
        if (stop.position <= 0)
            continue;
        // Only the stop before is compared, which is enough for neighbours: 100 and 105 twips both
        // round to 7 pixels and leave one stop.
        if (!s.tabs.isEmpty() && s.tabs.back().position == stop.position)
            s.tabs.back() = stop;
        else
            s.tabs.append(stop);
    }
    return s;
}

// A list without markers also comes out as Bullet here; listStyleOf gives it an empty bullet text,
// so nothing is drawn as its marker.
RVListKind listKindOf(RtfListKind k)
{
    switch (k) {
    case RtfListKind::Decimal: return RVListKind::Decimal;
    case RtfListKind::LowerAlpha: return RVListKind::LowerAlpha;
    case RtfListKind::UpperAlpha: return RVListKind::UpperAlpha;
    case RtfListKind::LowerRoman: return RVListKind::LowerRoman;
    case RtfListKind::UpperRoman: return RVListKind::UpperRoman;
    default: return RVListKind::Bullet;
    }
}

ListStyle listStyleOf(const RtfList& list)
{
    ListStyle s;
    for (const RtfListLevel& l : list.levels) {
        ListLevel level;
        level.kind = listKindOf(l.kind);
        // Bulleted levels carry their marker in bulletText, numbered ones in formatString; the
        // other field keeps its default.
        if (l.kind == RtfListKind::Bullet || l.kind == RtfListKind::None) {
            level.bulletText = l.kind == RtfListKind::None ? QString() : l.formatString;
        } else {
            level.formatString = l.formatString;
        }
        if (!l.fontName.isEmpty())
            level.fontName = l.fontName;
        level.startFrom = l.startAt;
        level.leftIndent = pixels(l.leftIndent);
        // The first line's indent is relative to the left indent, so the marker stands at their
        // sum: 720 and -360 twips give 360, which is 24 pixels. A sum left of the margin is moved
        // to 0.
        level.markerIndent = std::max(0, pixels(l.leftIndent + l.firstIndent));
        s.levels.append(level);
    }
    return s;
}

// How close two text styles look, for rvrsUseClosest.
int closeness(const TextStyle& a, const TextStyle& b)
{
    // The weights add up to 24. An equal font name alone (8) counts for more than equal bold,
    // italic, underline and colour together (6).
    int score = 0;
    score += a.fontName.compare(b.fontName, Qt::CaseInsensitive) == 0 ? 8 : 0;
    score += std::abs(a.size - b.size) < 0.01 ? 4 : 0;
    score += a.bold == b.bold ? 2 : 0;
    score += a.italic == b.italic ? 2 : 0;
    score += a.underline == b.underline ? 1 : 0;
    score += a.color == b.color ? 1 : 0;
    score += a.jump == b.jump ? 4 : 0;
    score += a.charset == b.charset ? 2 : 0;
    return score;
}

// The paragraph counterpart of closeness, with 11 as the best score. Neither score is ever
// negative, which the searches starting from -1 rely on.
int closenessPara(const ParaStyle& a, const ParaStyle& b)
{
    int score = 0;
    score += a.alignment == b.alignment ? 4 : 0;
    score += a.leftIndent == b.leftIndent ? 2 : 0;
    score += a.firstIndent == b.firstIndent ? 2 : 0;
    score += a.spaceBefore == b.spaceBefore ? 1 : 0;
    score += a.spaceAfter == b.spaceAfter ? 1 : 0;
    score += a.tabs == b.tabs ? 1 : 0;
    return score;
}

// A usable size from the source wins. Otherwise the size is taken from the picture's own data for
// the formats listed here; the rest, and data that gives no size, are shown at 32 by 32 so that
// the item stays visible.
QSize pictureSize(const QByteArray& format, const QByteArray& data, QSize given)
{
    if (given.isValid() && !given.isEmpty())
        return given;
    if (format == "png" || format == "jpeg" || format == "bmp") {
        // QBuffer wants a pointer to an array that is not const. The copy shares the bytes, so
        // this costs no second picture in memory.
        QByteArray copy = data;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() && !size.isEmpty())
            return size.boundedTo(QSize(32767, 32767));
    }
    return QSize(32, 32);
}

// Builds rich document items from the reader's events, as the design for rich document items
// from RTF gives them.
class RichDocumentBuilder : public RtfBuilder {
public:
    // The context made here belongs to the top document and stays at the bottom of the stack for
    // the builder's whole life, so current() always has something to return. The document must
    // stay where it is until finish(), since its address is kept.
    RichDocumentBuilder(RichDocument& document, RVStyle& style, RVReaderStyleMode mode) : m_style(style), m_mode(mode)
    {
        m_contexts.push_back(Context{&document, {}, 0, false});
    }

    // Makes room in the top document's context only; the contexts of cells grow as they are
    // filled. It must come before the events, while the vector is still empty and nothing has to
    // be moved.
    void reserve(std::size_t n)
    {
        std::vector<RichItem>& items = m_contexts.front().items;
        items.reserve(n);
        // The item vector of a long document is megabytes that are written once, front to
        // back: in large pages the first reading does not stop at every 4 KB for the kernel.
        adviseLargePages(items.data(), items.capacity() * sizeof(RichItem));
    }

    // Hands the items read to the top document (call once, after reading).
    void finish()
    {
        // Cells still open when the events end hand their items to their own documents first;
        // after that the current context is the top document's.
        while (m_contexts.size() > 1)
            cellEnd();
        Context& c = current();
        c.document->insert(c.document->itemCount(), std::move(c.items));
        c.items.clear();
    }

    void text(QStringView text, const RtfCharFormat& format) override
    {
        if (text.isEmpty())
            return;
        // The style number is found before anything is added, because it also decides whether the
        // run can join the one before.
        const int styleNo = textStyleNo(format);
        // The format just matched is in the cache: remember where instead of copying it.
        m_lastFormatIndex = m_lastStyleValid ? m_lastStyle : kNoIndex;
        if (m_lastFormatIndex == kNoIndex)
            m_lastFormat = format;
        Context& c = current();
        // Runs that look alike and have the same link target become one item. hasPending() keeps
        // this inside the current paragraph, and after a line break a new item is needed to carry
        // the break.
        if (c.hasPending() && !c.nextLineBreak) {
            RichItem& last = c.items.back();
            if (last.isText() && last.styleNo == styleNo && last.jumpTarget() == m_href) {
                last.text += text;
                return;
            }
        }
        RichItem& item = add();
        item.styleNo = styleNo;
        item.text = text.toString();
        if (m_linkDepth > 0)
            item.setJumpTarget(m_href);
    }

    void tab(const RtfCharFormat& format) override
    {
        // Kept in case the paragraph ends with a line break or the next paragraph is empty: the
        // empty text item made there takes its style from the last format seen.
        setLastFormat(format);
        add().styleNo = rvsTab;
    }

    void lineBreak(const RtfCharFormat& format) override
    {
        setLastFormat(format);
        Context& c = current();
        // The break itself is no item, only a flag on the item that follows it. Text "a", two
        // breaks and text "b" give "a", an empty item and "b", the last two with lineBreak set.
        if (c.nextLineBreak) {
            // two breaks in a row: the empty line between them is an empty text item
            const int styleNo = textStyleNo(format);
            add().styleNo = styleNo;
        }
        current().nextLineBreak = true;
    }

    // Closes the paragraph that began at paraStart. Besides the reader's event, the table and cell
    // methods call it with a default format for content that was not ended before them.
    void paragraphEnd(const RtfParaFormat& format, bool pageBreak) override
    {
        (void)pageBreak;
        Context& c = current();
        // A paragraph without items, or one ending in a line break, gets an empty text item;
        // without it the empty paragraph or last line would not exist in the document.
        if (!c.hasPending() || c.nextLineBreak) {
            const int styleNo = textStyleNo(lastFormat());
            add().styleNo = styleNo;
        }
        const int paraNo = paraStyleNo(format);
        // The format's list index belongs to the RTF; m_listNumbers translates it to the sheet's
        // list style. An index outside the vector or an entry of -1 means there is no such style,
        // and the number's text is used instead if there is one.
        if (format.listIndex >= 0 && static_cast<std::size_t>(format.listIndex) < m_listNumbers.size()
            && m_listNumbers[static_cast<std::size_t>(format.listIndex)] >= 0) {
            RichItem marker;
            marker.styleNo = rvsListMarker;
            marker.listNo = m_listNumbers[static_cast<std::size_t>(format.listIndex)];
            // The level is held inside the list style's levels: level 8 of a style with three
            // levels becomes 2, and a style without levels gives 0.
            marker.listLevel = std::clamp(format.listLevel, 0,
                std::max(0, static_cast<int>(m_style.listStyles[marker.listNo].levels.size()) - 1));
            c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(c.paraStart), std::move(marker));
        } else if (!m_listText.isEmpty()) {
            // A number whose list this reader could not resolve stays as the writer gave it.
            RichItem number;
            number.styleNo = textStyleNo(m_listTextFormat);
            number.text = m_listText;
            number.text.replace(u'\t', u' ');
            c.items.insert(c.items.begin() + static_cast<std::ptrdiff_t>(c.paraStart), std::move(number));
        }
        // Cleared in the marker case too, so that a number cannot turn up again at the next
        // paragraph.
        m_listText.clear();
        // Starts at paraStart, so a marker or number just put in front is covered and becomes the
        // paragraph's first item. The flag has to be written on the others as well, because a new
        // item has paragraphStart set.
        for (std::size_t i = c.paraStart; i < c.items.size(); ++i) {
            RichItem& item = c.items[i];
            if (item.text.capacity() > item.text.size() + 32)
                item.text.squeeze(); // runs were appended to it; long documents keep no slack
            item.paraNo = paraNo;
            item.paragraphStart = i == c.paraStart;
            if (item.paragraphStart)
                item.lineBreak = false;
        }
        // From here hasPending() is false, and text that follows cannot be joined to an item of
        // the closed paragraph.
        c.paraStart = c.items.size();
        c.nextLineBreak = false;
    }

    void picture(const RtfPicture& picture, const RtfCharFormat& format) override
    {
        setLastFormat(format);
        auto data = std::make_shared<RichPicture>();
        data->format = picture.format;
        data->data = picture.data;
        data->size = pictureSize(picture.format, picture.data, picture.displaySize());
        RichItem item;
        item.styleNo = rvsPicture;
        item.setPicture(std::move(data));
        add(std::move(item));
    }

    void object(const EmbeddedObject& object, const RtfCharFormat& format) override
    {
        // In the working document an object is the picture that shows it.
        setLastFormat(format);
        auto data = std::make_shared<RichPicture>();
        data->format = object.pictureFormat;
        data->data = object.pictureData;
        data->size = pictureSize(object.pictureFormat, object.pictureData, object.pictureSize);
        RichItem item;
        item.styleNo = rvsPicture;
        item.setPicture(std::move(data));
        add(std::move(item));
    }

    void hyperlinkStart(const QString& target) override
    {
        // Links can be nested; only the outermost sets the target, and m_href stays until that one
        // ends.
        if (m_linkDepth++ == 0)
            m_href = target;
    }

    void hyperlinkEnd() override
    {
        // An end without a start is ignored, so the depth cannot fall below 0.
        if (m_linkDepth > 0 && --m_linkDepth == 0)
            m_href.clear();
    }

    // Has to come before the paragraphs that use the list, since paragraphEnd looks the number up
    // at once. A second definition under the same index holds for the paragraphs after it.
    void listDefined(int listIndex, const RtfList& list) override
    {
        if (listIndex < 0)
            return;
        if (m_listNumbers.size() <= static_cast<std::size_t>(listIndex))
            m_listNumbers.resize(static_cast<std::size_t>(listIndex) + 1, -1);
        const ListStyle style = listStyleOf(list);
        int number = -1;
        if (m_mode == RVReaderStyleMode::rvrsAddIfNeeded) {
            number = m_style.addListStyleIfNeeded(style, m_listNumbers);
        } else {
            number = m_style.findListStyle(style);
        }
        // With no matching style the first list style of the sheet is taken, so the paragraph
        // still gets a marker. A sheet without list styles leaves -1, and the paragraph falls back
        // to the text of its number.
        if (number < 0 && !m_style.listStyles.isEmpty())
            number = 0;
        m_listNumbers[static_cast<std::size_t>(listIndex)] = number;
    }

    void listText(const QString& text, const RtfCharFormat& format) override
    {
        m_listText = text.trimmed();
        m_listTextFormat = format;
    }

    // The table item waits on m_tables, not among the items, until tableEnd. Text before it in an
    // open paragraph is closed first, as the table is a paragraph of its own. A table started
    // inside a cell goes on top of the outer one.
    void tableStart() override
    {
        RichItem item;
        item.styleNo = rvsTable;
        item.table = std::make_unique<RichTable>();
        Context& c = current();
        if (c.hasPending())
            paragraphEnd(RtfParaFormat{}, false);
        m_tables.push_back(TableState{std::move(item), {}});
    }

    void rowStart() override
    {
        if (m_tables.empty())
            return;
        // rows and rowFormats grow together, so a row and its format have the same index;
        // applyRowFormats depends on that.
        m_tables.back().item.table->rows.emplace_back();
        m_tables.back().rowFormats.emplace_back();
    }

    void cellStart() override
    {
        if (m_tables.empty())
            return;
        RichTable& table = *m_tables.back().item.table;
        // A cell that comes before any row opens the first row itself.
        if (table.rows.empty())
            rowStart();
        RichTableCell cell;
        cell.document = std::make_unique<RichDocument>();
        // The address is that of the document, not of the cell, so it stays good when the cell is
        // moved into the row or the row's vector grows.
        RichDocument* document = cell.document.get();
        table.rows.back().push_back(std::move(cell));
        // This can move the other contexts in memory, so a reference from current() must not be
        // used across it.
        m_contexts.push_back(Context{document, {}, 0, false});
    }

    void cellEnd() override
    {
        // The bottom context belongs to the top document and is never closed here; an end without
        // a start does nothing.
        if (m_contexts.size() <= 1)
            return;
        if (current().hasPending())
            paragraphEnd(RtfParaFormat{}, false);
        Context& c = current();
        c.document->insert(c.document->itemCount(), std::move(c.items));
        m_contexts.pop_back();
    }

    // The format comes with the end of a row and replaces the default one that rowStart put in its
    // place.
    void rowEnd(const RtfRowFormat& format) override
    {
        if (!m_tables.empty() && !m_tables.back().rowFormats.empty())
            m_tables.back().rowFormats.back() = format;
    }

    void tableEnd() override
    {
        if (m_tables.empty())
            return;
        TableState state = std::move(m_tables.back());
        m_tables.pop_back();
        // Waits until the whole table is read, because the grid is worked out from the formats of
        // all rows together.
        applyRowFormats(*state.item.table, state.rowFormats);
        // The cells are closed by now, so this is the context around the table: the top document's
        // or, for a nested table, the outer cell's.
        Context& c = current();
        if (c.hasPending())
            paragraphEnd(RtfParaFormat{}, false);
        state.item.paraNo = paraStyleNo(RtfParaFormat{});
        state.item.paragraphStart = true;
        c.items.push_back(std::move(state.item));
        c.paraStart = c.items.size(); // the table is a paragraph of its own
    }

private:
    // One document being filled. Contexts are built by position, so the order of the data members
    // matters to the places that make one.
    struct Context {
        RichDocument* document;
        // Items are collected here and given to the document at once: an empty document takes
        // the vector as it is, without growing its own storage item by item.
        std::vector<RichItem> items;
        std::size_t paraStart = 0; // items from here on are the paragraph being read
        bool hasPending() const { return items.size() > paraStart; }
        bool nextLineBreak = false;
    };
    // A table between its start and its end; rowFormats[i] is the format of the table's row i.
    struct TableState {
        RichItem item;
        std::vector<RtfRowFormat> rowFormats;
    };
    // A format already matched. The jump flag is part of what is looked up: the same format inside
    // and outside a link has two entries.
    struct CachedStyle {
        RtfCharFormat format;
        bool jump;
        int styleNo;
    };
    struct CachedPara {
        RtfParaFormat format;
        int paraNo;
    };

    Context& current() { return m_contexts.back(); }

    void add(RichItem item) { add() = std::move(item); }

    // A new empty item at the end, made in place.
    RichItem& add()
    {
        Context& c = current();
        RichItem& item = c.items.emplace_back();
        if (c.nextLineBreak) {
            item.lineBreak = true;
            c.nextLineBreak = false;
        }
        return item;
    }

    // Tabs, breaks and pictures do not look their format up, so it may be missing from the cache
    // and is copied. Dropping the index makes lastFormat() read the copy.
    void setLastFormat(const RtfCharFormat& format)
    {
        m_lastFormat = format;
        m_lastFormatIndex = kNoIndex;
    }
    const RtfCharFormat& lastFormat() const
    {
        // kNoIndex is larger than any cache size and so leads to the copy. Entries are never
        // removed or changed, so a remembered index stays right while the cache grows.
        return m_lastFormatIndex < m_styleCache.size() ? m_styleCache[m_lastFormatIndex].format : m_lastFormat;
    }

    // Colour equality, most often of equal colours: equal value bytes are equal colours
    // without a call into the library; different bytes are compared the library's way.
    static bool sameColor(const QColor& a, const QColor& b)
    {
        static_assert(sizeof(QColor) == 16, "a QColor is its colour model and five 16-bit values");
        // The colour model takes 4 bytes and the five values 10, which makes 14. The last 2 of the
        // 16 are padding, and comparing them could make equal colours look different.
        return std::memcmp(&a, &b, 14) == 0 || a == b;
    }
    static bool sameBorder(const RtfBorder& a, const RtfBorder& b)
    {
        return a.style == b.style && a.width == b.width && a.space == b.space && sameColor(a.color, b.color);
    }
    // Paragraph formats as looks: table and list membership and page breaks do not count.
    static bool sameParaLook(const RtfParaFormat& a, const RtfParaFormat& b)
    {
        // Compares the same properties that paraKey writes. A new property that changes the look
        // belongs in both and in paraStyleOf, or paragraphs that differ only in it would share a
        // style.
        return a.alignment == b.alignment && a.leftIndent == b.leftIndent && a.rightIndent == b.rightIndent
            && a.firstIndent == b.firstIndent && a.spaceBefore == b.spaceBefore && a.spaceAfter == b.spaceAfter
            && a.lineSpacing == b.lineSpacing && a.lineSpacingMultiple == b.lineSpacingMultiple
            && a.keepTogether == b.keepTogether && a.keepWithNext == b.keepWithNext
            && sameBorder(a.borderLeft, b.borderLeft) && sameBorder(a.borderTop, b.borderTop)
            && sameBorder(a.borderRight, b.borderRight) && sameBorder(a.borderBottom, b.borderBottom)
            && sameColor(a.shading, b.shading) && a.styleName == b.styleName && a.tabs == b.tabs;
    }

    // Equality of formats, the cheap properties first: most formats that differ do so in bold,
    // italic or size, and the font name of equal formats is mostly the same shared string.
    static bool sameFormat(const RtfCharFormat& a, const RtfCharFormat& b)
    {
        if (a.fontSize != b.fontSize || a.bold != b.bold || a.italic != b.italic || a.underline != b.underline
            || a.strike != b.strike || a.caps != b.caps || a.smallCaps != b.smallCaps || a.hidden != b.hidden
            || a.script != b.script || a.verticalOffset != b.verticalOffset || a.scale != b.scale
            || a.spacing != b.spacing || a.fontCharset != b.fontCharset)
            return false;
        if (!sameColor(a.color, b.color) || !sameColor(a.highlight, b.highlight) || !sameColor(a.background, b.background))
            return false;
        return (a.fontName.constData() == b.fontName.constData() && a.fontName.size() == b.fontName.size())
            || a.fontName == b.fontName;
    }

    // True for a cell without items and for one holding a single empty paragraph; joining such a
    // cell would only add an empty line.
    static bool isBlank(const RichDocument& document)
    {
        return document.itemCount() == 0
            || (document.itemCount() == 1 && document.item(0).isText() && document.item(0).text.isEmpty());
    }

    // applyRowFormats converts the alignment by its number, so the two enumerations have to agree.
    static_assert(int(RichCellAlignment::Center) == int(RtfCellAlignment::Center)
                  && int(RichCellAlignment::Bottom) == int(RtfCellAlignment::Bottom));

    // The cells of each row as the table's grid places them: cells joined by a merge become
    // one (what a merged cell held goes after the first one's content), each spans the grid's
    // columns and rows it covers. Cells the rows define no format for stay as they are.
    static void applyRowFormats(RichTable& table, const std::vector<RtfRowFormat>& formats)
    {
        const RtfTableGrid grid(formats);
        for (std::size_t r = 0; r < table.rows.size() && r < grid.rowCount(); ++r) {
            auto& row = table.rows[r];
            const auto& cells = formats[r].cells;
            // The cell's looks and spans, its width from the edges of the format cells it joins.
            auto place = [&](RichTableCell& cell, const RtfTableGrid::Cell& g) {
                int left = g.first > 0 ? cells[g.first - 1].rightEdge : formats[r].left;
                cell.width = 0;
                for (int k = 0; k < g.count; ++k) {
                    const int right = cells[g.first + k].rightEdge;
                    // Each format cell is rounded by itself. With the row's left at 0 and right
                    // edges at 1500 and 3000 twips, a cell joining both is 100 + 100 = 200 pixels
                    // wide. An edge that lies left of the one before adds nothing.
                    cell.width += std::max(0, pixels(right - left));
                    left = right;
                }
                cell.colSpan = g.columnSpan;
                cell.rowSpan = g.rowSpan;
                cell.background = cells[g.first].shading;
                cell.verticalAlignment = static_cast<RichCellAlignment>(cells[g.first].verticalAlignment);
            };
            if (grid.isPlain()) {
                // Every cell stays where it is: most tables.
                for (const RtfTableGrid::Cell& g : grid.row(r)) {
                    // A row may hold fewer cells than its format defines.
                    if (static_cast<std::size_t>(g.first) >= row.size())
                        break;
                    place(row[static_cast<std::size_t>(g.first)], g);
                }
            } else {
                std::vector<RichTableCell> placed;
                placed.reserve(row.size());
                std::size_t next = 0;
                for (const RtfTableGrid::Cell& g : grid.row(r)) {
                    const auto first = static_cast<std::size_t>(g.first);
                    if (first >= row.size())
                        break;
                    RichTableCell cell = std::move(row[first]);
                    place(cell, g);
                    // Takes in the cells the merge covers to the right: first 1 and count 3 join
                    // cells 2 and 3 to cell 1, and next becomes 4.
                    for (std::size_t joined = first + 1; joined < first + std::size_t(g.count) && joined < row.size(); ++joined)
                        if (!isBlank(*row[joined].document))
                            cell.document->insert(cell.document->itemCount(), row[joined].document->takeAll());
                    placed.push_back(std::move(cell));
                    next = first + static_cast<std::size_t>(g.count);
                }
                // Cells after the last one the grid places are moved over unchanged, since row is
                // replaced by placed.
                for (; next < row.size(); ++next)
                    placed.push_back(std::move(row[next]));
                row = std::move(placed);
            }
            // An exact height is taken as a least one: nothing of the content is cut off.
            if (formats[r].height != 0) {
                // Rows come in rising order, so this only lengthens the list and fills rows passed
                // over with 0, which stands for automatic. A first height at row 2 gives three
                // entries, the first two 0.
                table.rowHeights.resize(r + 1, 0);
                table.rowHeights[r] = pixels(std::abs(formats[r].height));
            }
        }
        // The table has one border width and one indent, so the first row decides for all of them.
        table.borderWidth = !formats.empty() && formats.front().borders ? 1 : 0;
        table.leftIndent = formats.empty() ? 0 : std::min(pixels(formats.front().textIndent()), 2000);
    }

    // Looks in three steps, the cheapest first: the entry matched last, a direct scan while there
    // are at most 16 entries, then the hash. Only a format found nowhere is turned into a style
    // and matched against the sheet.
    int textStyleNo(const RtfCharFormat& format)
    {
        const bool jump = m_linkDepth > 0;
        m_lastStyleValid = true;
        if (m_lastStyle < m_styleCache.size()) {
            const CachedStyle& hit = m_styleCache[m_lastStyle];
            if (hit.jump == jump && sameFormat(hit.format, format))
                return hit.styleNo;
        }
        // A few formats are searched directly; many (long documents) by key.
        if (m_styleCache.size() <= kDirectSearch) {
            for (std::size_t i = 0; i < m_styleCache.size(); ++i)
                if (m_styleCache[i].jump == jump && sameFormat(m_styleCache[i].format, format)) {
                    m_lastStyle = i;
                    return m_styleCache[i].styleNo;
                }
        }
        // Also needed after a scan that found nothing, because the new entry is filed under this
        // key below.
        const QByteArray key = charKey(format, jump);
        if (auto it = m_styleIndex.constFind(key); it != m_styleIndex.cend()) {
            m_lastStyle = *it;
            return m_styleCache[*it].styleNo;
        }
        if (m_styleCache.size() >= kMaxNewStyles) {
            // The format was not cached, so m_lastStyle does not point to it; this tells text() to
            // keep a copy.
            m_lastStyleValid = false;
            return 0; // damage, not a document: no sheet grows by thousands of styles
        }
        const TextStyle style = textStyleOf(format, jump);
        int number = -1;
        if (m_mode == RVReaderStyleMode::rvrsAddIfNeeded) {
            number = m_style.addTextStyleIfNeeded(style);
        } else {
            number = m_style.findTextStyle(style);
            if (number < 0 && m_mode == RVReaderStyleMode::rvrsUseClosest) {
                // Only a strictly better score replaces the choice, so the first of equally close
                // styles wins. Starting at -1 means a sheet with any style gives a result; an
                // empty one ends at 0 below.
                int best = -1;
                for (qsizetype i = 0; i < m_style.textStyles.size(); ++i) {
                    const int score = closeness(style, m_style.textStyles[i]);
                    if (score > best) {
                        best = score;
                        number = static_cast<int>(i);
                    }
                }
            }
            if (number < 0)
                number = 0;
        }
        // The format may be a reference into this very vector, handed out by lastFormat(). The
        // entry is built before the vector grows, and format must not be read after this line.
        m_styleCache.push_back(CachedStyle{format, jump, number});
        m_lastStyle = m_styleCache.size() - 1;
        m_styleIndex.insert(key, m_lastStyle);
        return number;
    }

    // Works as textStyleNo does, for paragraphs. The format given may carry table and list
    // membership, which sameParaLook ignores.
    int paraStyleNo(const RtfParaFormat& given)
    {
        // The cached formats are looks only (see below): compared without a copy first.
        if (m_lastPara < m_paraCache.size() && sameParaLook(m_paraCache[m_lastPara].format, given))
            return m_paraCache[m_lastPara].paraNo;
        if (m_paraCache.size() <= kDirectSearch) {
            for (std::size_t i = 0; i < m_paraCache.size(); ++i)
                if (sameParaLook(m_paraCache[i].format, given)) {
                    m_lastPara = i;
                    return m_paraCache[i].paraNo;
                }
        }
        // Table membership and list membership are not paragraph looks.
        RtfParaFormat format = given;
        format.tableLevel = 0;
        format.listIndex = -1;
        format.listLevel = 0;
        format.pageBreakBefore = false;
        const QByteArray key = paraKey(format);
        if (auto it = m_paraIndex.constFind(key); it != m_paraIndex.cend()) {
            m_lastPara = *it;
            return m_paraCache[*it].paraNo;
        }
        // Beyond the limit the format gets style 0 and is not cached, so m_lastPara keeps pointing
        // to the entry matched before.
        if (m_paraCache.size() >= kMaxNewStyles)
            return 0;
        const ParaStyle style = paraStyleOf(format);
        int number = -1;
        if (m_mode == RVReaderStyleMode::rvrsAddIfNeeded) {
            number = m_style.addParaStyleIfNeeded(style);
        } else {
            number = m_style.findParaStyle(style);
            if (number < 0 && m_mode == RVReaderStyleMode::rvrsUseClosest) {
                int best = -1;
                for (qsizetype i = 0; i < m_style.paraStyles.size(); ++i) {
                    const int score = closenessPara(style, m_style.paraStyles[i]);
                    if (score > best) {
                        best = score;
                        number = static_cast<int>(i);
                    }
                }
            }
            if (number < 0)
                number = 0;
        }
        m_paraCache.push_back(CachedPara{format, number});
        m_lastPara = m_paraCache.size() - 1;
        m_paraIndex.insert(key, m_lastPara);
        return number;
    }

    RVStyle& m_style;
    RVReaderStyleMode m_mode;
    // The open documents, the top one first and the innermost cell last; never empty.
    std::vector<Context> m_contexts;
    std::vector<TableState> m_tables;
    std::vector<CachedStyle> m_styleCache;
    std::size_t m_lastStyle = 0;
    std::vector<CachedPara> m_paraCache;
    std::size_t m_lastPara = 0;
    // From key to position in the cache. Positions are stored because the entries themselves move
    // when the vector grows.
    QHash<QByteArray, std::size_t> m_styleIndex;
    QHash<QByteArray, std::size_t> m_paraIndex;
    static constexpr std::size_t kMaxNewStyles = 4096;
    static constexpr std::size_t kDirectSearch = 16;

    // Writes the int's bytes as they lie in memory. The keys are used only within one builder, so
    // byte order does not matter, and the fixed width makes separators needless.
    static void put(QByteArray& key, int value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); }
    // The flag is needed beside the value: opaque white is ffffffff, which as an int is -1, the
    // same as the value written for an invalid colour.
    static void put(QByteArray& key, const QColor& color) { put(key, color.isValid() ? static_cast<int>(color.rgba()) : -1); put(key, color.isValid()); }
    static void put(QByteArray& key, const QString& text)
    {
        // The length goes first, so the end of the text cannot be taken for the fields after it.
        put(key, static_cast<int>(text.size()));
        key.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    // Holds what sameFormat compares, and jump. The two have to change together, or the scan and
    // the hash would disagree on which formats are equal.
    static QByteArray charKey(const RtfCharFormat& f, bool jump)
    {
        QByteArray key;
        // Without the name's characters the key takes 84 bytes: 4 for the length, 56 for the 14
        // numbers and 24 for the three colours. One allocation is enough.
        key.reserve(96 + f.fontName.size() * 2);
        put(key, f.fontName);
        for (int v : {f.fontCharset, f.fontSize, int(f.bold), int(f.italic), int(f.underline), int(f.strike), int(f.caps),
                      int(f.smallCaps), int(f.hidden), int(f.script), f.verticalOffset, f.scale, f.spacing, int(jump)})
            put(key, v);
        put(key, f.color);
        put(key, f.highlight);
        put(key, f.background);
        return key;
    }
    static QByteArray paraKey(const RtfParaFormat& p)
    {
        QByteArray key;
        put(key, p.styleName);
        for (int v : {int(p.alignment), p.leftIndent, p.rightIndent, p.firstIndent, p.spaceBefore, p.spaceAfter,
                      p.lineSpacing, int(p.lineSpacingMultiple), int(p.keepTogether), int(p.keepWithNext)})
            put(key, v);
        for (const RtfBorder* b : {&p.borderLeft, &p.borderTop, &p.borderRight, &p.borderBottom}) {
            put(key, b->style);
            put(key, b->width);
            put(key, b->space);
            put(key, b->color);
        }
        put(key, p.shading);
        // Packs a stop into one int, with kind and leader each below 8: position 720, kind 1 and
        // leader 2 give 46080 + 8 + 2 = 46090. The stops come last, so their count need not be
        // written.
        for (const RtfTabStop& t : p.tabs)
            put(key, t.position * 64 + int(t.kind) * 8 + int(t.leader));
        return key;
    }
    // For each list index of the RTF the number of the sheet's list style, or -1 for none.
    std::vector<int> m_listNumbers;
    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
    RtfCharFormat m_lastFormat;          // of the last event, unless it is in the cache:
    std::size_t m_lastFormatIndex = kNoIndex; // the cache entry holding it
    bool m_lastStyleValid = false;       // m_lastStyle is the format textStyleNo last matched
    // The target of the outermost open link; empty outside links, which is what text() compares
    // plain items with.
    QString m_href;
    int m_linkDepth = 0;
    // The number's text, waiting for the end of its paragraph.
    QString m_listText;
    RtfCharFormat m_listTextFormat;
};

} // namespace

RichDocument rtfToRichDocument(const QByteArray& rtf, RVStyle& targetStyle, RVReaderStyleMode mode)
{
    RichDocument document;
    RichDocumentBuilder builder(document, targetStyle, mode);
    // Room for an item every 100 bytes, more than text-heavy documents need: growing the item
    // vector step by step moves every item again and again. Capacity that stays unused is
    // never touched, so it costs address space, not memory.
    builder.reserve(static_cast<std::size_t>(rtf.size() / 100));
    RtfReader reader(builder);
    reader.read(rtf);
    // Until this call the items are only in the builder, and the document is still empty.
    builder.finish();
    return document;
}

RichDocument richDocumentFromRtfEvents(const RtfEventSource& source, RVStyle& targetStyle, RVReaderStyleMode mode)
{
    RichDocument document;
    RichDocumentBuilder builder(document, targetStyle, mode);
    // A negative hint counts as 0; converted to an unsigned size it would ask for an enormous
    // vector.
    builder.reserve(static_cast<std::size_t>(std::max<qsizetype>(source.sizeHint(), 0)));
    source.tell(builder);
    builder.finish();
    return document;
}
