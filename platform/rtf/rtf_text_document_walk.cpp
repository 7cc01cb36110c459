/*
 * Walks a QTextDocument depth first from its root frame and tells a sink what it meets as a run of
 * RTF-shaped events: paragraphs, text runs, links, pictures, objects, and table rows with their
 * cells. Block formats and the char formats of text are told once, before the first event that
 * refers to them by index. List formats are collected during the walk, numbered by first use and
 * handed over together at the end. The sink can stop the walk; closing events that were still due
 * are then left out. Two further functions turn Qt tab stops and underlines into their RTF forms.
 */
#include "platform/rtf/rtf_text_document_walk.h"

#include "platform/rtf/embedded_object.h"
#include "platform/rtf/ole1_stream.h"
#include "platform/rtf/rtf_text_document_builder.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

using Walk = RtfTextDocumentWalk;

// Qt lays out at 96 pixels to the inch and RTF counts 1440 twips to the inch, so one pixel is 15
// twips. Rounds to the nearest twip: 1.5 pixels are 22.5 and give 23.
int twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

// The display size is in pixels. The source size of a bitmap is in pixels too, that of a metafile
// in hundredths of a millimetre.
Walk::Picture pictureOf(const QByteArray& format, const QByteArray& data, QSize displaySize, QSize sourceSize)
{
    Walk::Picture picture;
    if (format == "png" || format == "jpeg" || format == "emf" || format == "wmf" || format == "dib" || format == "bmp")
        picture.format = format;
    else
        picture.format = "png";
    picture.data = data;
    const bool metafile = format == "wmf" || format == "emf";
    picture.source = sourceSize;
    // Without a usable source size it is derived from the display size. For a metafile 96 pixels
    // are one inch, or 2540 hundredths of a millimetre, so a width of 48 gives 1270; a bitmap
    // takes the pixels as they are.
    if (!picture.source.isValid() || picture.source.isEmpty()) {
        picture.source = metafile ? QSize(displaySize.width() * 2540 / 96, displaySize.height() * 2540 / 96)
                                  : displaySize;
    }
    picture.display = displaySize;
    return picture;
}

// The blocks and tables of a cell, and those of the frames in it (HTML that a Qt application
// copied has them), which have no place of their own in RTF.
void cellParts(QTextFrame::iterator it, std::vector<std::pair<QTextBlock, QTextTable*>>& parts)
{
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            // In each pair either the table is set or the block is. A nested table is kept whole
            // and not opened here, because it gets rows of its own later.
            if (auto* t = qobject_cast<QTextTable*>(child))
                parts.emplace_back(QTextBlock(), t);
            else
                cellParts(child->begin(), parts);
        } else {
            parts.emplace_back(it.currentBlock(), nullptr);
        }
    }
}

// Holds the state of a single walk. The document and the sink are kept by reference and must
// outlive it, and the caches are keyed by format indexes and list pointers that mean something
// only within this document.
class Walker {
public:
    Walker(const QTextDocument& document, Walk::Sink& sink) : m_document(document), m_sink(sink) {}

    void run()
    {
        frame(m_document.rootFrame(), 0);
        // Comes last because the list formats are complete only once every block has been seen;
        // until then the sink knows a list by its number alone.
        if (!m_sink.stopped())
            m_sink.documentEnd(m_listFormats);
    }

private:
    void frame(const QTextFrame* frame, int level);
    void table(const QTextTable* table, int level);
    void block(const QTextBlock& block, int level, Walk::Ending ending);
    void image(const QTextImageFormat& format);
    void object(const EmbeddedObject& object);
    Walk::Row row(const QTextTable* table, int r) const;
    int listNumber(const QTextList* list);

    // Unknown marks a slot of m_fragments that was made by growing the vector but not yet filled.
    enum class Kind : unsigned char { Unknown, Text, Image, Object };
    struct FragmentInfo {
        Kind kind = Kind::Unknown;
        QString href;
    };
    const FragmentInfo& fragmentInfo(int formatIndex, const QTextCharFormat& format);

    const QTextDocument& m_document;
    Walk::Sink& m_sink;
    std::vector<FragmentInfo> m_fragments; // by char format index
    std::vector<bool> m_blockFormats;      // told, by block format index
    // The number is the place of the list's format in m_listFormats, counted from 1.
    QHash<const QTextList*, int> m_lists;
    QHash<int, int> m_joinedLists; // kListIdentityProperty: the number its levels share
    QList<QTextListFormat> m_listFormats;
};

// The level is the table depth, 0 outside tables. A plain child frame has no counterpart here, so
// its blocks come out in order at the same level; only a table goes one deeper.
void Walker::frame(const QTextFrame* f, int level)
{
    for (auto it = f->begin(); !it.atEnd() && !m_sink.stopped(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* t = qobject_cast<QTextTable*>(child))
                table(t, level + 1);
            else
                frame(child, level);
        } else {
            const QTextBlock b = it.currentBlock();
            if (b.isValid())
                block(b, level, Walk::Ending::Par);
        }
    }
}

// Describes one row of the table grid, with a cell for each column even where a merged cell covers
// it, so that the cell count matches what table() emits.
Walk::Row Walker::row(const QTextTable* t, int r) const
{
    const int columns = t->columns();
    const QTextTableFormat format = t->format();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    Walk::Row row;
    row.borders = format.border() > 0;
    // An indented table: its text at the indent, a gap (\trgaph108) right of the row's left;
    // an indent narrower than the gap is none.
    if (twips(format.leftMargin()) > 108)
        row.left = std::min(twips(format.leftMargin()) - 108, 31680);
    row.cells.reserve(static_cast<std::size_t>(std::max(columns, 0)));
    // Cells are placed by their right edges, which add up from the row's left: with a left of 192
    // and two widths of 1440 the edges are 1632 and 3072.
    int right = row.left;
    for (int c = 0; c < columns; ++c) {
        Walk::Cell cell;
        const QTextTableCell tableCell = t->cellAt(r, c);
        // cellAt gives the covering cell for each position inside a merge, so comparing its row
        // and column with the position shows where the merge begins. For a 2 by 2 merge at the top
        // left, position (0,1) is verticalMergeFirst and merged, (1,0) is verticalMerged and
        // mergeFirst, and (1,1) is verticalMerged and merged.
        if (tableCell.row() == r && tableCell.rowSpan() > 1)
            cell.verticalMergeFirst = true;
        else if (tableCell.row() != r)
            cell.verticalMerged = true;
        if (tableCell.column() == c && tableCell.columnSpan() > 1)
            cell.mergeFirst = true;
        else if (tableCell.column() != c)
            cell.merged = true;
        const QTextCharFormat cellFormat = tableCell.format();
        const QBrush background = cellFormat.background();
        if (background.style() != Qt::NoBrush) {
            cell.shaded = true;
            cell.shading = background.color();
        }
        if (cellFormat.verticalAlignment() == QTextCharFormat::AlignMiddle)
            cell.verticalAlignment = RtfCellAlignment::Center;
        else if (cellFormat.verticalAlignment() == QTextCharFormat::AlignBottom)
            cell.verticalAlignment = RtfCellAlignment::Bottom;
        // The first cell that starts in this row and has a height sets it for the row. A cell
        // reaching down from above is passed over, since its height belongs to the row it starts
        // in. The sign is kept.
        if (tableCell.row() == r && row.height == 0)
            row.height = std::clamp(cellFormat.intProperty(kRowHeightProperty), -31680, 31680);
        // Percentages and unconstrained columns share a nominal table width of 9000 twips: 25
        // percent gives 2250, and so does each of four columns without a constraint. The lower
        // bounds keep each right edge beyond the one before it.
        int width = 1440;
        if (c < widths.size() && widths[c].type() == QTextLength::FixedLength)
            width = std::max(15, twips(widths[c].rawValue()));
        else if (c < widths.size() && widths[c].type() == QTextLength::PercentageLength)
            width = std::max(15, static_cast<int>(9000 * widths[c].rawValue() / 100));
        else if (columns > 0)
            width = std::max(150, 9000 / columns);
        right += width;
        cell.rightEdge = right;
        row.cells.push_back(cell);
    }
    return row;
}

// Level 1 is an outermost table. Cells of deeper tables need another kind of ending, as RTF closes
// nested cells with a different control word.
void Walker::table(const QTextTable* t, int level)
{
    const int rows = t->rows();
    const int columns = t->columns();
    const Walk::Ending cellEnding = level == 1 ? Walk::Ending::Cell : Walk::Ending::NestCell;
    for (int r = 0; r < rows && !m_sink.stopped(); ++r) {
        // The same definition goes with the start and the end of the row, so it is worked out
        // once.
        const Walk::Row definition = row(t, r);
        m_sink.rowStart(level, definition);
        for (int c = 0; c < columns && !m_sink.stopped(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.row() != r || cell.column() != c) {
                // covered by a merged cell: an empty cell of its own
                m_sink.emptyCell(level);
                continue;
            }
            // The cell's blocks and nested tables in their order; its last block ends the cell,
            // unless a table comes after it: then an empty cell end follows.
            std::vector<std::pair<QTextBlock, QTextTable*>> parts;
            cellParts(cell.begin(), parts);
            // A cell with no parts counts as ending in a table, so that it too gets its end from
            // emptyCell below.
            const bool endsInTable = parts.empty() || parts.back().second;
            for (std::size_t i = 0; i < parts.size() && !m_sink.stopped(); ++i) {
                if (parts[i].second)
                    table(parts[i].second, level + 1);
                else if (parts[i].first.isValid())
                    block(parts[i].first, level,
                          !endsInTable && i + 1 == parts.size() ? cellEnding : Walk::Ending::Par);
            }
            if (endsInTable && !m_sink.stopped())
                m_sink.emptyCell(level);
        }
        if (!m_sink.stopped())
            m_sink.rowEnd(level, definition);
    }
    if (!m_sink.stopped())
        m_sink.tableEnd(level);
}

// Looks up the list itself first, then the identity it shares with other levels, and only then
// adds a new format. If two lists have identity 7 and come first, both get number 1 and one format
// is stored; the next unrelated list gets 2.
int Walker::listNumber(const QTextList* list)
{
    auto it = m_lists.constFind(list);
    if (it != m_lists.cend())
        return *it;
    // The levels of one list are one list, with the formats of all its levels on each of them.
    const QTextListFormat format = list->format();
    const bool joined = format.hasProperty(kListIdentityProperty);
    if (joined) {
        if (auto group = m_joinedLists.constFind(format.intProperty(kListIdentityProperty)); group != m_joinedLists.cend()) {
            m_lists.insert(list, *group);
            return *group;
        }
    }
    // The format is appended before the size is read, which makes the first number 1.
    m_listFormats.append(format);
    const int number = static_cast<int>(m_listFormats.size());
    m_lists.insert(list, number);
    if (joined)
        m_joinedLists.insert(format.intProperty(kListIdentityProperty), number);
    return number;
}

// Classifies a char format on first use and remembers it by index. It is called only while the
// slot is Unknown, which is what limits textFormat to one call per index. Growing the vector can
// move its elements, so a reference returned earlier must not be used after another call.
const Walker::FragmentInfo& Walker::fragmentInfo(int formatIndex, const QTextCharFormat& cf)
{
    const auto slot = static_cast<std::size_t>(formatIndex);
    if (slot >= m_fragments.size())
        m_fragments.resize(slot + 1);
    FragmentInfo& info = m_fragments[slot];
    if (cf.objectType() == kEmbeddedObjectFormatType)
        info.kind = Kind::Object;
    else if (cf.isImageFormat())
        info.kind = Kind::Image;
    else
        info.kind = Kind::Text;
    // Kept for pictures and objects too, so that they can stand inside a link.
    if (cf.isAnchor())
        info.href = cf.anchorHref();
    // Told before the text that uses the index is emitted. Pictures and objects are not written as
    // text runs, so their formats are not told.
    if (info.kind == Kind::Text)
        m_sink.textFormat(formatIndex, cf);
    return info;
}

// Emits one paragraph in a fixed order: list text, block format if new, start, content, end. The
// ending says whether the paragraph also closes a table cell.
void Walker::block(const QTextBlock& b, int level, Walk::Ending ending)
{
    QTextList* list = b.textList();
    if (list)
        m_sink.listText(list->itemText(b));
    const int blockFormatIndex = b.blockFormatIndex();
    const auto blockSlot = static_cast<std::size_t>(blockFormatIndex);
    if (blockSlot >= m_blockFormats.size())
        m_blockFormats.resize(blockSlot + 1);
    if (!m_blockFormats[blockSlot]) {
        m_blockFormats[blockSlot] = true;
        m_sink.blockFormat(blockFormatIndex, b.blockFormat());
    }
    Walk::ListItem item;
    if (list) {
        const QTextBlockFormat format = b.blockFormat();
        item.format = list->format();
        const int indent = item.format.indent();
        item.number = listNumber(list);
        // Qt counts list indents from 1 and RTF its nine levels from 0. An indent of 3 gives level
        // 2 and, if the block has no margin of its own, a left indent of 1080 twips.
        item.level = std::clamp(indent - 1, 0, 8);
        if (format.leftMargin() == 0)
            item.leftIndent = 360 * std::clamp(indent, 1, 9);
        // Hangs the first line back by one step of 360 twips to leave room for the marker, unless
        // the block sets a text indent itself.
        if (format.textIndent() == 0)
            item.firstIndent = -360;
    }
    // A null item means the paragraph is in no list. The item is a local of this method, so the
    // pointer does not outlast the paragraph.
    m_sink.paragraphStart(level, blockFormatIndex, list ? &item : nullptr);
    QString href;
    bool linkOpen = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const int formatIndex = fragment.charFormatIndex();
        const auto slot = static_cast<std::size_t>(formatIndex);
        // Valid until the next new format, which is not before the next fragment.
        const FragmentInfo& info = slot < m_fragments.size() && m_fragments[slot].kind != Kind::Unknown
            ? m_fragments[slot]
            : fragmentInfo(formatIndex, fragment.charFormat());
        // Telling a new format above may have made the sink stop; the paragraph is then left
        // without its end.
        if (m_sink.stopped())
            return;
        // A link stays open across neighbouring fragments with the same target, so a link with one
        // bold word in it is still one hyperlink.
        if (linkOpen && info.href != href) {
            m_sink.hyperlinkEnd();
            linkOpen = false;
        }
        if (!linkOpen && !info.href.isEmpty()) {
            href = info.href;
            // The target goes into a quoted field argument, where a backslash has to be doubled
            // and a bare quote would end it: a\b"c becomes a\\b%22c. The unescaped href is kept
            // for comparing with the next fragment.
            QString target = href;
            target.replace(u'\\', QStringLiteral("\\\\"));
            target.replace(u'"', QStringLiteral("%22"));
            m_sink.hyperlinkStart(target);
            linkOpen = true;
        }
        const QString text = fragment.text();
        switch (info.kind) {
        case Kind::Object: {
            const EmbeddedObject o = fragment.charFormat().property(kEmbeddedObjectProperty).value<EmbeddedObject>();
            // Qt joins neighbours of equal format into one fragment, so a fragment may stand for
            // several copies of the same object, one for each replacement character. Pictures
            // below are handled alike.
            for (const QChar c : text)
                if (c == QChar::ObjectReplacementCharacter)
                    object(o);
            break;
        }
        case Kind::Image: {
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            for (const QChar c : text)
                if (c == QChar::ObjectReplacementCharacter)
                    image(format);
            break;
        }
        case Kind::Text:
        case Kind::Unknown: m_sink.text(text, formatIndex); break;
        }
    }
    if (linkOpen)
        m_sink.hyperlinkEnd();
    std::optional<int> markHalfPoints;
    // The length counts the block's own separator, so 1 means no text. Sizes go out in half
    // points: a mark of 10.5 points gives 21.
    if (b.length() <= 1) {
        // An empty paragraph keeps the font size of its mark.
        const QTextCharFormat mark = b.charFormat();
        if (mark.fontPointSize() > 0)
            markHalfPoints = static_cast<int>(std::lround(mark.fontPointSize() * 2));
    }
    m_sink.paragraphEnd(ending, markHalfPoints);
}

// Uses the stored bytes if there are any, and otherwise draws on the document's resources. A
// picture that yields no image there is left out.
void Walker::image(const QTextImageFormat& f)
{
    QSize size(static_cast<int>(std::lround(f.width())), static_cast<int>(std::lround(f.height())));
    QByteArray format = f.property(kPictureFormatProperty).toByteArray();
    QByteArray data = f.property(kPictureDataProperty).toByteArray();
    if (data.isEmpty()) {
        // A picture that came without its bytes (pasted, dropped): the drawn image as PNG.
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(f.name()));
        // The resource may be held as an image or as encoded file bytes, so both are tried.
        QImage drawn = resource.value<QImage>();
        if (drawn.isNull())
            drawn.loadFromData(resource.toByteArray());
        if (drawn.isNull())
            return;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        drawn.save(&buffer, "PNG");
        format = "png";
        // A size counts as empty if either side is missing, so a width of 100 without a height is
        // dropped and the image's natural size is used whole.
        if (size.isEmpty())
            size = drawn.size();
    }
    // Reached by pictures that have bytes but no size; these are not decoded to find one.
    if (size.isEmpty())
        size = QSize(32, 32);
    m_sink.picture(pictureOf(format, data, size, f.property(kPictureSourceSizeProperty).toSize()));
}

// Completes what the object lacks before handing it on: size, stream and picture are each derived
// only where the stored one is empty. The sink gets the object as stored along with the completed
// form.
void Walker::object(const EmbeddedObject& o)
{
    Walk::Object written;
    written.sizeTwips = o.sizeTwips;
    if (written.sizeTwips.isEmpty())
        written.sizeTwips = o.pictureSize * 15;
    written.stream = o.oleStream;
    // A stream that came with the object is passed on as it is; only without one is it built from
    // the separate fields.
    if (written.stream.isEmpty()) {
        Ole1Stream ole;
        ole.formatId = o.linked ? Ole1Stream::kFormatLinked : Ole1Stream::kFormatEmbedded;
        ole.className = o.className.toLatin1();
        ole.topic = o.topic.toLatin1();
        ole.item = o.item.toLatin1();
        ole.nativeData = o.nativeData;
        written.stream = ole.serialize();
    }
    // Without picture data the written picture stays as constructed. The pixel size falls back on
    // the object's own, where 1440 twips give 96 pixels.
    if (!o.pictureData.isEmpty()) {
        QSize size = o.pictureSize;
        if (size.isEmpty())
            size = written.sizeTwips / 15;
        if (size.isEmpty())
            size = QSize(32, 32);
        written.picture = pictureOf(o.pictureFormat, o.pictureData, size, QSize());
    }
    m_sink.object(o, written);
}

} // namespace

QList<RtfTabStop> RtfTextDocumentWalk::tabStops(const QTextBlockFormat& format)
{
    QList<RtfTabStop> stops;
    if (!format.hasProperty(QTextFormat::TabPositions))
        return stops;
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    const QVariantList leaders = format.property(kTabLeadersProperty).toList();
    // Qt counts from where the first line starts, RTF from the left margin.
    const qreal firstLineStart = format.leftMargin() + format.textIndent();
    // The stop a hanging indent makes is the layout's, not one of the paragraph's.
    bool hanging = format.boolProperty(kHangingIndentTabProperty);
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        // Such a stop lies exactly on the left margin: with a margin of 48 and a text indent of
        // -24, lines start at 24 and the stop at 24 falls on 48. Only the first match is dropped,
        // so a second stop at the same place is kept as the paragraph's own.
        if (hanging && tabs[i].type == QTextOption::LeftTab && std::abs(tabs[i].position + format.textIndent()) < 1e-6) {
            hanging = false;
            continue;
        }
        RtfTabStop stop;
        // With the same margin and indent, a stop at 60 lies at 84 pixels and becomes 1260 twips.
        const qreal position = tabs[i].position + firstLineStart;
        // Limited before the conversion so that the result fits an int; clamping alone would not
        // deal with a NaN.
        stop.position = std::isfinite(position) ? twips(std::clamp(position, -1.0, 1e6)) : 0;
        switch (tabs[i].type) {
        case QTextOption::LeftTab: break;
        case QTextOption::RightTab: stop.kind = RtfTabKind::Right; break;
        case QTextOption::CenterTab: stop.kind = RtfTabKind::Center; break;
        case QTextOption::DelimiterTab: stop.kind = RtfTabKind::Decimal; break;
        }
        // Leaders are matched to the tabs by index, counting the hanging stop skipped above. A
        // shorter list or a value out of range leaves the stop's default leader.
        const int leader = i < leaders.size() ? leaders[i].toInt() : 0;
        if (leader > 0 && leader <= int(RtfTabLeader::Equal))
            stop.leader = static_cast<RtfTabLeader>(leader);
        addTabStop(stops, stop);
    }
    return stops;
}

void RtfTextDocumentWalk::walk(const QTextDocument& document, Sink& sink)
{
    Walker walker(document, sink);
    walker.run();
}

// The stored kind wins over Qt's own style, because Qt has no double, thick or words-only
// underline and its style alone could not tell them apart.
RtfUnderline RtfTextDocumentWalk::underlineOf(const QTextCharFormat& f)
{
    if (f.hasProperty(kUnderlineKindProperty)) {
        switch (static_cast<RtfUnderline>(f.intProperty(kUnderlineKindProperty))) {
        case RtfUnderline::Double: return RtfUnderline::Double;
        case RtfUnderline::Thick: return RtfUnderline::Thick;
        case RtfUnderline::Dotted: return RtfUnderline::Dotted;
        case RtfUnderline::Dashed: return RtfUnderline::Dashed;
        case RtfUnderline::Wave: return RtfUnderline::Wave;
        case RtfUnderline::Words: return RtfUnderline::Words;
        // Having the property at all means underlined, so a value not listed here becomes a single
        // line.
        default: return RtfUnderline::Single;
        }
    }
    if (f.underlineStyle() != QTextCharFormat::NoUnderline || f.fontUnderline()) {
        switch (f.underlineStyle()) {
        case QTextCharFormat::DotLine: return RtfUnderline::Dotted;
        case QTextCharFormat::DashUnderline: return RtfUnderline::Dashed;
        case QTextCharFormat::WaveUnderline: return RtfUnderline::Wave;
        // Styles with no case here, such as dash-dot, are reduced to a single line.
        default: return RtfUnderline::Single;
        }
    }
    return RtfUnderline::None;
}
