#include "platform/richview/rich_document_rtf.h"

#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_writer.h"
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

namespace {

// 96 dpi: 15 twips a pixel.
int pixels(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }
int twips(int pixels) { return pixels * 15; }

RVUnderline underlineOf(RtfUnderline u)
{
    switch (u) {
    case RtfUnderline::None: return RVUnderline::None;
    case RtfUnderline::Single: return RVUnderline::Single;
    case RtfUnderline::Double: return RVUnderline::Double;
    case RtfUnderline::Thick: return RVUnderline::Thick;
    case RtfUnderline::Dotted: return RVUnderline::Dotted;
    case RtfUnderline::Dashed: return RVUnderline::Dashed;
    case RtfUnderline::Wave: return RVUnderline::Wave;
    case RtfUnderline::Words: return RVUnderline::Words;
    }
    return RVUnderline::None;
}

TextStyle textStyleOf(const RtfCharFormat& f, bool jump)
{
    TextStyle s;
    s.standard = false;
    s.name = jump ? QStringLiteral("Hyperlink") : QStringLiteral("Normal text");
    if (!f.fontName.isEmpty())
        s.fontName = f.fontName;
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
    if (f.verticalOffset != 0)
        s.vshift = f.verticalOffset * 100 / std::max(1, f.fontSize);
    s.color = f.color.isValid() ? f.color : QColor(Qt::black);
    if (f.highlight.isValid())
        s.backColor = f.highlight;
    else if (f.background.isValid())
        s.backColor = f.background;
    s.jump = jump;
    if (jump && !f.color.isValid())
        s.color = QColor(Qt::blue);
    s.charScale = f.scale;
    s.charSpacing = f.spacing;
    return s;
}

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
    if (p.lineSpacingMultiple && p.lineSpacing > 0)
        s.lineSpacing = p.lineSpacing * 100 / 240;
    s.keepLinesTogether = p.keepTogether;
    s.keepWithNext = p.keepWithNext;
    const RtfBorder* sides[] = {&p.borderLeft, &p.borderTop, &p.borderRight, &p.borderBottom};
    for (unsigned i = 0; i < 4; ++i) {
        if (sides[i]->style == 0)
            continue;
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
        stop.leader = static_cast<RVTabLeader>(int(t.leader));
        // Stops a few twips apart become one pixel: the later one holds, as in RTF.
        if (stop.position <= 0)
            continue;
        if (!s.tabs.isEmpty() && s.tabs.back().position == stop.position)
            s.tabs.back() = stop;
        else
            s.tabs.append(stop);
    }
    return s;
}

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
        if (l.kind == RtfListKind::Bullet || l.kind == RtfListKind::None) {
            level.bulletText = l.kind == RtfListKind::None ? QString() : l.formatString;
        } else {
            level.formatString = l.formatString;
        }
        if (!l.fontName.isEmpty())
            level.fontName = l.fontName;
        level.startFrom = l.startAt;
        level.leftIndent = pixels(l.leftIndent);
        level.markerIndent = std::max(0, pixels(l.leftIndent + l.firstIndent));
        s.levels.append(level);
    }
    return s;
}

// How close two text styles look, for rvrsUseClosest.
int closeness(const TextStyle& a, const TextStyle& b)
{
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

QSize pictureSize(const QByteArray& format, const QByteArray& data, QSize given)
{
    if (given.isValid() && !given.isEmpty())
        return given;
    if (format == "png" || format == "jpeg" || format == "bmp") {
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
    RichDocumentBuilder(RichDocument& document, RVStyle& style, RVReaderStyleMode mode) : m_style(style), m_mode(mode)
    {
        m_contexts.push_back(Context{&document, {}, 0, false});
    }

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
        const int styleNo = textStyleNo(format);
        // The format just matched is in the cache: remember where instead of copying it.
        m_lastFormatIndex = m_lastStyleValid ? m_lastStyle : kNoIndex;
        if (m_lastFormatIndex == kNoIndex)
            m_lastFormat = format;
        Context& c = current();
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
        setLastFormat(format);
        add().styleNo = rvsTab;
    }

    void lineBreak(const RtfCharFormat& format) override
    {
        setLastFormat(format);
        Context& c = current();
        if (c.nextLineBreak) {
            // two breaks in a row: the empty line between them is an empty text item
            const int styleNo = textStyleNo(format);
            add().styleNo = styleNo;
        }
        current().nextLineBreak = true;
    }

    void paragraphEnd(const RtfParaFormat& format, bool pageBreak) override
    {
        (void)pageBreak;
        Context& c = current();
        if (!c.hasPending() || c.nextLineBreak) {
            const int styleNo = textStyleNo(lastFormat());
            add().styleNo = styleNo;
        }
        const int paraNo = paraStyleNo(format);
        if (format.listIndex >= 0 && static_cast<std::size_t>(format.listIndex) < m_listNumbers.size()
            && m_listNumbers[static_cast<std::size_t>(format.listIndex)] >= 0) {
            RichItem marker;
            marker.styleNo = rvsListMarker;
            marker.listNo = m_listNumbers[static_cast<std::size_t>(format.listIndex)];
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
        m_listText.clear();
        for (std::size_t i = c.paraStart; i < c.items.size(); ++i) {
            RichItem& item = c.items[i];
            if (item.text.capacity() > item.text.size() + 32)
                item.text.squeeze(); // runs were appended to it; long documents keep no slack
            item.paraNo = paraNo;
            item.paragraphStart = i == c.paraStart;
            if (item.paragraphStart)
                item.lineBreak = false;
        }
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
        if (m_linkDepth++ == 0)
            m_href = target;
    }

    void hyperlinkEnd() override
    {
        if (m_linkDepth > 0 && --m_linkDepth == 0)
            m_href.clear();
    }

    void listDefined(int listIndex, const RtfList& list) override
    {
        if (listIndex < 0)
            return;
        if (m_listNumbers.size() <= static_cast<std::size_t>(listIndex))
            m_listNumbers.resize(static_cast<std::size_t>(listIndex) + 1, -1);
        const ListStyle style = listStyleOf(list);
        int number = -1;
        if (m_mode == RVReaderStyleMode::rvrsAddIfNeeded)
            number = m_style.addListStyleIfNeeded(style);
        else
            number = m_style.findListStyle(style);
        if (number < 0 && !m_style.listStyles.isEmpty())
            number = 0;
        m_listNumbers[static_cast<std::size_t>(listIndex)] = number;
    }

    void listText(const QString& text, const RtfCharFormat& format) override
    {
        m_listText = text.trimmed();
        m_listTextFormat = format;
    }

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
        m_tables.back().item.table->rows.emplace_back();
        m_tables.back().rowFormats.emplace_back();
    }

    void cellStart() override
    {
        if (m_tables.empty())
            return;
        RichTable& table = *m_tables.back().item.table;
        if (table.rows.empty())
            rowStart();
        RichTableCell cell;
        cell.document = std::make_unique<RichDocument>();
        RichDocument* document = cell.document.get();
        table.rows.back().push_back(std::move(cell));
        m_contexts.push_back(Context{document, {}, 0, false});
    }

    void cellEnd() override
    {
        if (m_contexts.size() <= 1)
            return;
        if (current().hasPending())
            paragraphEnd(RtfParaFormat{}, false);
        Context& c = current();
        c.document->insert(c.document->itemCount(), std::move(c.items));
        m_contexts.pop_back();
    }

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
        applyRowFormats(*state.item.table, state.rowFormats);
        Context& c = current();
        if (c.hasPending())
            paragraphEnd(RtfParaFormat{}, false);
        state.item.paraNo = paraStyleNo(RtfParaFormat{});
        state.item.paragraphStart = true;
        c.items.push_back(std::move(state.item));
        c.paraStart = c.items.size(); // the table is a paragraph of its own
    }

private:
    struct Context {
        RichDocument* document;
        // Items are collected here and given to the document at once: an empty document takes
        // the vector as it is, without growing its own storage item by item.
        std::vector<RichItem> items;
        std::size_t paraStart = 0; // items from here on are the paragraph being read
        bool hasPending() const { return items.size() > paraStart; }
        bool nextLineBreak = false;
    };
    struct TableState {
        RichItem item;
        std::vector<RtfRowFormat> rowFormats;
    };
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

    void setLastFormat(const RtfCharFormat& format)
    {
        m_lastFormat = format;
        m_lastFormatIndex = kNoIndex;
    }
    const RtfCharFormat& lastFormat() const
    {
        return m_lastFormatIndex < m_styleCache.size() ? m_styleCache[m_lastFormatIndex].format : m_lastFormat;
    }

    // Colour equality, most often of equal colours: equal value bytes are equal colours
    // without a call into the library; different bytes are compared the library's way.
    static bool sameColor(const QColor& a, const QColor& b)
    {
        static_assert(sizeof(QColor) == 16, "a QColor is its colour model and five 16-bit values");
        return std::memcmp(&a, &b, 14) == 0 || a == b;
    }
    static bool sameBorder(const RtfBorder& a, const RtfBorder& b)
    {
        return a.style == b.style && a.width == b.width && a.space == b.space && sameColor(a.color, b.color);
    }
    // Paragraph formats as looks: table and list membership and page breaks do not count.
    static bool sameParaLook(const RtfParaFormat& a, const RtfParaFormat& b)
    {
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

    static void applyRowFormats(RichTable& table, const std::vector<RtfRowFormat>& formats)
    {
        for (std::size_t r = 0; r < table.rows.size() && r < formats.size(); ++r) {
            auto& row = table.rows[r];
            const auto& cells = formats[r].cells;
            int left = formats[r].left;
            for (std::size_t c = 0; c < row.size() && c < static_cast<std::size_t>(cells.size()); ++c) {
                row[c].width = std::max(0, pixels(cells[static_cast<qsizetype>(c)].rightEdge - left));
                left = cells[static_cast<qsizetype>(c)].rightEdge;
            }
            // Horizontally merged cells become one cell spanning the columns.
            for (std::size_t c = 0; c < row.size() && c < static_cast<std::size_t>(cells.size()); ++c) {
                if (!cells[static_cast<qsizetype>(c)].mergeFirst)
                    continue;
                std::size_t end = c + 1;
                while (end < row.size() && end < static_cast<std::size_t>(cells.size()) && cells[static_cast<qsizetype>(end)].merged)
                    ++end;
                if (end - c > 1) {
                    for (std::size_t k = c + 1; k < end; ++k)
                        row[c].width += row[k].width;
                    row[c].colSpan = static_cast<int>(end - c);
                    row.erase(row.begin() + static_cast<std::ptrdiff_t>(c + 1), row.begin() + static_cast<std::ptrdiff_t>(end));
                }
                break; // one merge a row is what the fuzz-safe index mapping allows
            }
            for (std::size_t c = 0; c < row.size() && c < static_cast<std::size_t>(cells.size()); ++c) {
                if (!cells[static_cast<qsizetype>(c)].verticalMergeFirst)
                    continue;
                int span = 1;
                while (r + static_cast<std::size_t>(span) < formats.size()
                       && c < static_cast<std::size_t>(formats[r + static_cast<std::size_t>(span)].cells.size())
                       && formats[r + static_cast<std::size_t>(span)].cells[static_cast<qsizetype>(c)].verticalMerged)
                    ++span;
                row[c].rowSpan = span;
            }
        }
        table.borderWidth = !formats.empty() && formats.front().borders ? 1 : 0;
    }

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
        const QByteArray key = charKey(format, jump);
        if (auto it = m_styleIndex.constFind(key); it != m_styleIndex.cend()) {
            m_lastStyle = *it;
            return m_styleCache[*it].styleNo;
        }
        if (m_styleCache.size() >= kMaxNewStyles) {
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
        m_styleCache.push_back(CachedStyle{format, jump, number});
        m_lastStyle = m_styleCache.size() - 1;
        m_styleIndex.insert(key, m_lastStyle);
        return number;
    }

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
    std::vector<Context> m_contexts;
    std::vector<TableState> m_tables;
    std::vector<CachedStyle> m_styleCache;
    std::size_t m_lastStyle = 0;
    std::vector<CachedPara> m_paraCache;
    std::size_t m_lastPara = 0;
    QHash<QByteArray, std::size_t> m_styleIndex;
    QHash<QByteArray, std::size_t> m_paraIndex;
    static constexpr std::size_t kMaxNewStyles = 4096;
    static constexpr std::size_t kDirectSearch = 16;

    static void put(QByteArray& key, int value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); }
    static void put(QByteArray& key, const QColor& color) { put(key, color.isValid() ? static_cast<int>(color.rgba()) : -1); put(key, color.isValid()); }
    static void put(QByteArray& key, const QString& text)
    {
        put(key, static_cast<int>(text.size()));
        key.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    static QByteArray charKey(const RtfCharFormat& f, bool jump)
    {
        QByteArray key;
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
        for (const RtfTabStop& t : p.tabs)
            put(key, t.position * 64 + int(t.kind) * 8 + int(t.leader));
        return key;
    }
    std::vector<int> m_listNumbers;
    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
    RtfCharFormat m_lastFormat;          // of the last event, unless it is in the cache:
    std::size_t m_lastFormatIndex = kNoIndex; // the cache entry holding it
    bool m_lastStyleValid = false;       // m_lastStyle is the format textStyleNo last matched
    QString m_href;
    int m_linkDepth = 0;
    QString m_listText;
    RtfCharFormat m_listTextFormat;
};

// --- writing -----------------------------------------------------------------------------------

class RichDocumentWriter {
public:
    explicit RichDocumentWriter(const RVStyle& style) : m_style(style) {}

    QByteArray run(const RichDocument& document)
    {
        writeDocument(document, 0, "par");
        m_out.setExtraHeader(listTable());
        return m_out.finish();
    }

private:
    void writeDocument(const RichDocument& document, int level, const char* lastEnding);
    void writeParagraphStart(int paraNo, int level, const RichItem* marker);
    void writeTextStyle(int styleNo);
    void writeTabStops(const QList<RVTabStop>& tabs);
    void writeText(const RichItem& item);
    void writePicture(const RichPicture& picture);
    void writeTable(const RichTable& table, int level);
    QByteArray listTable();

    const RVStyle& m_style;
    RtfWriter m_out;
    std::vector<bool> m_usedLists;
};

void RichDocumentWriter::writeTabStops(const QList<RVTabStop>& tabs)
{
    static const char* const kAligns[] = {nullptr, "tqr", "tqc", "tqdec"};
    static const char* const kLeaders[] = {nullptr, "tldot", "tlhyph", "tlul", "tlth", "tleq"};
    for (const RVTabStop& t : tabs) {
        if (t.position <= 0)
            continue;
        if (const char* align = kAligns[std::clamp(int(t.align), 0, 3)])
            m_out.word(align);
        if (const char* leader = kLeaders[std::clamp(int(t.leader), 0, 5)])
            m_out.word(leader);
        m_out.word("tx", twips(std::min(t.position, RtfTabStop::kMaxPosition / 15)));
    }
}

void RichDocumentWriter::writeTextStyle(int styleNo)
{
    if (styleNo < 0 || styleNo >= m_style.textStyles.size())
        styleNo = 0;
    if (m_style.textStyles.isEmpty())
        return;
    const TextStyle& s = m_style.textStyles[styleNo];
    m_out.word("f", m_out.fontIndex(s.fontName, s.charset == 1 ? 0 : s.charset));
    m_out.word("fs", static_cast<int>(std::lround(s.size * 2)));
    if (s.bold)
        m_out.word("b");
    if (s.italic)
        m_out.word("i");
    switch (s.underline) {
    case RVUnderline::None: break;
    case RVUnderline::Single: m_out.word("ul"); break;
    case RVUnderline::Double: m_out.word("uldb"); break;
    case RVUnderline::Thick: m_out.word("ulth"); break;
    case RVUnderline::Dotted: m_out.word("uld"); break;
    case RVUnderline::Dashed: m_out.word("uldash"); break;
    case RVUnderline::Wave: m_out.word("ulwave"); break;
    case RVUnderline::Words: m_out.word("ulw"); break;
    }
    if (s.strikeOut)
        m_out.word("strike");
    if (s.allCaps)
        m_out.word("caps");
    if (s.hidden)
        m_out.word("v");
    if (s.script == RVScript::Superscript)
        m_out.word("super");
    else if (s.script == RVScript::Subscript)
        m_out.word("sub");
    if (s.vshift != 0) {
        const int halfPoints = static_cast<int>(std::lround(s.vshift * s.size * 2 / 100.0));
        if (halfPoints > 0)
            m_out.word("up", halfPoints);
        else if (halfPoints < 0)
            m_out.word("dn", -halfPoints);
    }
    if (s.color.isValid() && s.color != QColor(Qt::black))
        m_out.word("cf", m_out.colorIndex(s.color));
    if (s.backColor.isValid())
        m_out.word("highlight", m_out.colorIndex(s.backColor));
    if (s.charScale != 100 && s.charScale > 0)
        m_out.word("charscalex", s.charScale);
    if (s.charSpacing != 0)
        m_out.word("expndtw", s.charSpacing);
}

void RichDocumentWriter::writeText(const RichItem& item)
{
    const int charset = item.styleNo >= 0 && item.styleNo < m_style.textStyles.size()
        ? m_style.textStyles[item.styleNo].charset : 0;
    const bool link = !item.jumpTarget().isEmpty();
    if (link) {
        m_out.raw("{\\field{\\*\\fldinst HYPERLINK \"");
        QString target = item.jumpTarget();
        target.replace(u'\\', QStringLiteral("\\\\"));
        target.replace(u'"', QStringLiteral("%22"));
        m_out.text(target);
        m_out.raw("\"}{\\fldrslt");
    }
    m_out.groupStart();
    writeTextStyle(item.styleNo);
    m_out.text(item.text, charset == 1 ? 0 : charset);
    m_out.groupEnd();
    if (link)
        m_out.raw("}}");
}

void RichDocumentWriter::writePicture(const RichPicture& picture)
{
    const QByteArray& f = picture.format;
    const QSize size = picture.size.isEmpty() ? QSize(32, 32) : picture.size;
    const bool metafile = f == "wmf" || f == "emf";
    const QSize source = metafile ? QSize(size.width() * 2540 / 96, size.height() * 2540 / 96) : size;
    m_out.picture(f, picture.data, source, QSize(twips(size.width()), twips(size.height())));
}

void RichDocumentWriter::writeParagraphStart(int paraNo, int level, const RichItem* marker)
{
    if (marker && marker->listNo >= 0 && marker->listNo < m_style.listStyles.size()) {
        if (m_usedLists.size() <= static_cast<std::size_t>(marker->listNo))
            m_usedLists.resize(static_cast<std::size_t>(marker->listNo) + 1, false);
        m_usedLists[static_cast<std::size_t>(marker->listNo)] = true;
    }
    m_out.word("pard");
    m_out.word("plain");
    if (level > 0) {
        m_out.word("intbl");
        if (level > 1)
            m_out.word("itap", level);
    }
    if (paraNo >= 0 && paraNo < m_style.paraStyles.size()) {
        const ParaStyle& p = m_style.paraStyles[paraNo];
        switch (p.alignment) {
        case RVAlignment::Left: break;
        case RVAlignment::Right: m_out.word("qr"); break;
        case RVAlignment::Center: m_out.word("qc"); break;
        case RVAlignment::Justify: m_out.word("qj"); break;
        }
        if (p.leftIndent)
            m_out.word("li", twips(p.leftIndent));
        if (p.rightIndent)
            m_out.word("ri", twips(p.rightIndent));
        if (p.firstIndent)
            m_out.word("fi", twips(p.firstIndent));
        if (p.spaceBefore)
            m_out.word("sb", twips(p.spaceBefore));
        if (p.spaceAfter)
            m_out.word("sa", twips(p.spaceAfter));
        if (p.lineSpacing != 100 && p.lineSpacing > 0) {
            m_out.word("sl", p.lineSpacing * 240 / 100);
            m_out.word("slmult", 1);
        }
        if (p.keepLinesTogether)
            m_out.word("keep");
        if (p.keepWithNext)
            m_out.word("keepn");
        writeTabStops(p.tabs);
        static const char* const kSides[] = {"brdrl", "brdrt", "brdrr", "brdrb"};
        static const char* const kStyles[] = {"brdrnone", "brdrs", "brdrdb", "brdrth", "brdrdot", "brdrdash"};
        if (p.border.style > 0 && p.border.style <= 5) {
            for (unsigned i = 0; i < 4; ++i) {
                if (!(p.border.sides & (1u << i)))
                    continue;
                m_out.word(kSides[i]);
                m_out.word(kStyles[p.border.style]);
                m_out.word("brdrw", twips(std::max(1, p.border.width)));
                m_out.word("brdrcf", m_out.colorIndex(p.border.color));
            }
        }
        if (p.background.isValid())
            m_out.word("cbpat", m_out.colorIndex(p.background));
    }
    if (marker && marker->listNo >= 0 && marker->listNo < m_style.listStyles.size()) {
        m_out.word("ls", marker->listNo + 1);
        m_out.word("ilvl", std::clamp(marker->listLevel, 0, 8));
    }
}

void RichDocumentWriter::writeTable(const RichTable& table, int level)
{
    const char* ending = level == 1 ? "cell" : "nestcell";
    auto rowDefinition = [&](const std::vector<RichTableCell>& row) {
        m_out.word("trowd");
        m_out.word("trgaph", 108);
        int right = 0;
        for (const RichTableCell& cell : row) {
            if (table.borderWidth > 0)
                for (const char* side : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) {
                    m_out.word(side);
                    m_out.word("brdrs");
                    m_out.word("brdrw", twips(table.borderWidth));
                }
            right += cell.width > 0 ? twips(cell.width) : 1440 * std::max(1, cell.colSpan);
            m_out.word("cellx", right);
        }
    };
    for (const auto& row : table.rows) {
        m_out.newline();
        if (level == 1)
            rowDefinition(row);
        for (const RichTableCell& cell : row) {
            if (cell.document && cell.document->itemCount() > 0) {
                writeDocument(*cell.document, level, ending);
            } else {
                m_out.word("pard");
                m_out.word("intbl");
                if (level > 1)
                    m_out.word("itap", level);
                m_out.word(ending);
            }
        }
        if (level == 1) {
            m_out.word("row");
        } else {
            m_out.raw("{\\*\\nesttableprops");
            rowDefinition(row);
            m_out.word("nestrow");
            m_out.raw("}{\\nonesttables\\par}");
        }
    }
    m_out.newline();
}

void RichDocumentWriter::writeDocument(const RichDocument& document, int level, const char* lastEnding)
{
    const int count = document.itemCount();
    int i = 0;
    while (i < count) {
        // One paragraph: items up to the next paragraph start.
        int end = i + 1;
        while (end < count && !document.item(end).paragraphStart)
            ++end;
        const RichItem& first = document.item(i);
        const bool last = end >= count;
        if (first.styleNo == rvsTable && first.table) {
            writeTable(*first.table, level + 1);
            if (last && level > 0) {
                // a cell that ends with a table still needs its own cell end
                m_out.word("pard");
                m_out.word("intbl");
                if (level > 1)
                    m_out.word("itap", level);
                m_out.word(lastEnding);
            }
            i = end;
            continue;
        }
        const RichItem* marker = first.styleNo == rvsListMarker ? &first : nullptr;
        writeParagraphStart(first.paraNo, level, marker);
        if (marker) {
            m_out.raw("{\\listtext\\tab}");
        }
        for (int k = i; k < end; ++k) {
            const RichItem& item = document.item(k);
            if (k > i && item.lineBreak)
                m_out.word("line");
            if (item.isText()) {
                writeText(item);
            } else if (item.styleNo == rvsTab) {
                m_out.word("tab");
            } else if ((item.styleNo == rvsPicture || item.styleNo == rvsHotPicture || item.styleNo == rvsBullet)
                       && item.picture()) {
                writePicture(*item.picture());
            } else if (item.styleNo == rvsTable && item.table) {
                // a table inside a paragraph: it ends the paragraph before it
                m_out.word("par");
                writeTable(*item.table, level + 1);
                writeParagraphStart(first.paraNo, level, nullptr);
            }
        }
        m_out.word(last ? lastEnding : "par");
        m_out.newline();
        i = end;
    }
}

QByteArray RichDocumentWriter::listTable()
{
    if (m_usedLists.empty())
        return {};
    RtfWriter text;
    QByteArray out = "{\\*\\listtable";
    for (qsizetype n = 0; n < m_style.listStyles.size(); ++n) {
        const ListStyle& list = m_style.listStyles[n];
        out += "{\\list\\listtemplateid" + QByteArray::number(n + 1);
        for (qsizetype l = 0; l < list.levels.size() && l < 9; ++l) {
            const ListLevel& level = list.levels[l];
            int nfc = 23;
            switch (level.kind) {
            case RVListKind::Decimal: nfc = 0; break;
            case RVListKind::UpperRoman: nfc = 1; break;
            case RVListKind::LowerRoman: nfc = 2; break;
            case RVListKind::UpperAlpha: nfc = 3; break;
            case RVListKind::LowerAlpha: nfc = 4; break;
            default: nfc = 23; break;
            }
            out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelstartat"
                + QByteArray::number(level.startFrom) + "{\\leveltext";
            QString display;
            QByteArray numbers;
            if (nfc == 23) {
                display = level.bulletText;
            } else {
                // "%N:s" placeholders become the level codes \'0N of \leveltext
                const QString& f = level.formatString;
                for (qsizetype i = 0; i < f.size(); ++i) {
                    if (f[i] == u'%' && i + 3 < f.size() && f[i + 1].isDigit() && f[i + 2] == u':' && f[i + 3] == u's') {
                        display += QChar(static_cast<char16_t>(f[i + 1].digitValue()));
                        numbers += RtfWriter::levelByte(display.size());
                        i += 3;
                    } else {
                        display += f[i];
                    }
                }
            }
            out += RtfWriter::levelByte(std::min<qsizetype>(display.size(), 255));
            for (const QChar c : display) {
                if (c.unicode() < 9) {
                    out += RtfWriter::levelByte(c.unicode());
                } else {
                    text.body().clear();
                    text.text(QString(c));
                    out += text.body();
                }
            }
            out += ";}{\\levelnumbers" + numbers + ";}";
            if (nfc == 23 && !level.fontName.isEmpty()) {
                text.body().clear();
                out += "\\f" + QByteArray::number(m_out.fontIndex(level.fontName, level.fontName.compare(u"Symbol", Qt::CaseInsensitive) == 0 ? 2 : 0));
            }
            out += "\\fi" + QByteArray::number(twips(level.markerIndent - level.leftIndent)) + "\\li"
                + QByteArray::number(twips(level.leftIndent)) + "}";
        }
        out += "\\listid" + QByteArray::number(n + 1) + "}";
    }
    out += "}\r\n" + RtfWriter::listOverrideTable(m_style.listStyles.size());
    return out;
}

} // namespace

QByteArray richDocumentToRtf(const RichDocument& document, const RVStyle& style)
{
    RichDocumentWriter writer(style);
    return writer.run(document);
}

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
    builder.finish();
    return document;
}

RichDocument richDocumentFromRtfEvents(const RtfEventSource& source, RVStyle& targetStyle, RVReaderStyleMode mode)
{
    RichDocument document;
    RichDocumentBuilder builder(document, targetStyle, mode);
    builder.reserve(static_cast<std::size_t>(std::max<qsizetype>(source.sizeHint(), 0)));
    source.tell(builder);
    builder.finish();
    return document;
}
