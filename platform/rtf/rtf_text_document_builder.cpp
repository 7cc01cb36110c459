/*
 * Turns the events an RtfReader sends into edits of a QTextDocument, made through one shared
 * cursor. Text collects in a pending run, which goes into the document when the format changes or
 * an event needs the cursor, so handlers that insert something or move the cursor call flushRun()
 * first. Blocks are made late: the end of a paragraph only notes that a new one is needed, and
 * ensureBlock() inserts it when content comes. Open tables form a stack, so a nested table is
 * finished before its outer one goes on. Converted formats are cached, and the destructor writes
 * what is still pending and closes the edit block.
 */
#include "platform/rtf/rtf_text_document_builder.h"

#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_text_document_table.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Guards renderer(), which setPictureRenderer() may replace while another thread draws a picture.
// A function-local static is made on first use, so the order in which static objects start up does
// not matter.
std::mutex& rendererMutex()
{
    static std::mutex mutex;
    return mutex;
}

RtfTextDocumentBuilder::PictureRenderer& renderer()
{
    static RtfTextDocumentBuilder::PictureRenderer r;
    return r;
}

// A DIB (\dibitmap) as a BMP file, which QImage reads.
QByteArray bmpFromDib(const QByteArray& dib)
{
    // Too little data for a 40-byte header gives an empty array, which decodes to a null image, so
    // drawnPicture() goes on to the renderer and then the placeholder. The check also keeps the
    // reads at offsets 14 and 32 inside the data.
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.constData());
    const quint16 bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
    // A colour count of zero means the full palette for depths up to 8 bits: 8 bits a pixel give
    // 256 entries, 4 bits give 16. Deeper pictures keep zero and have no palette counted.
    quint32 colors = dib.size() >= 36 ? qFromLittleEndian<quint32>(dib.constData() + 32) : 0;
    if (colors == 0 && bitCount <= 8)
        colors = 1u << bitCount;
    // The pixels start after the 14-byte file header, the DIB header and four bytes for each
    // palette entry: a 40-byte header with 256 colours gives 14 + 40 + 1024 = 1078. The sum is
    // made in 64 bits from bounded values, so damaged header fields cannot make it wrap.
    const quint64 offset = 14ull + std::min<quint64>(headerSize, static_cast<quint64>(dib.size())) + 4ull * std::min<quint32>(colors, 256);
    QByteArray bmp;
    bmp.reserve(dib.size() + 14);
    char header[14] = {'B', 'M'};
    qToLittleEndian<quint32>(static_cast<quint32>(dib.size() + 14), header + 2);
    qToLittleEndian<quint32>(static_cast<quint32>(std::min<quint64>(offset, 0xFFFFFFFFu)), header + 10);
    bmp.append(header, 14);
    bmp.append(dib);
    return bmp;
}

// A grey frame with both diagonals, the last resort of drawnPicture(). A size without area becomes
// 32 by 32, and each side is held to 2000 pixels, so a huge size in the RTF does not allocate a
// huge image.
QImage placeholder(QSize size)
{
    if (!size.isValid() || size.isEmpty())
        size = QSize(32, 32);
    size = size.boundedTo(QSize(2000, 2000));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    painter.drawLine(0, 0, size.width() - 1, size.height() - 1);
    painter.drawLine(0, size.height() - 1, size.width() - 1, 0);
    return image;
}

// The characters QTextCursor takes for block and object separators become U+FFFD.
inline void replaceSeparator(char16_t& c)
{
    if (c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter || c == 0xFDD0 || c == 0xFDD1)
        c = 0xFFFD;
}

QVariantList borderVariant(const RtfBorder& border)
{
    // The list is read back by position, so the order style, width, colour, space is part of the
    // stored format.
    return {border.style, border.width, border.color, border.space};
}

} // namespace

void RtfTextDocumentBuilder::read(QByteArrayView rtf, QTextDocument& document)
{
    document.clear();
    // Tab stops every half inch unless the document says otherwise, as word processors do.
    QTextOption option = document.defaultTextOption();
    option.setTabStopDistance(kRtfDefaultTabWidth / 15.0);
    document.setDefaultTextOption(option);
    // A loaded document starts without undo history: none is kept while it is built.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    {
        // The inner scope matters: the builder's destructor inserts the last run and ends the edit
        // block, and this must be done before undo is switched back on below. The reader is
        // declared second, so it goes first and never outlives the builder it refers to.
        RtfTextDocumentBuilder builder(document);
        RtfReader reader(builder);
        reader.read(rtf);
    }
    document.setUndoRedoEnabled(undo);
}

void RtfTextDocumentBuilder::setPictureRenderer(PictureRenderer r)
{
    // Storing an empty function takes the renderer away again; drawnPicture() tests for that
    // before it calls.
    std::lock_guard lock(rendererMutex());
    renderer() = std::move(r);
}

RtfTextDocumentBuilder::RtfTextDocumentBuilder(QTextDocument& document) : m_document(document), m_cursor(&document)
{
    m_cursor.movePosition(QTextCursor::End);
    m_cursor.beginEditBlock();
    // Content is added after what the document holds. If its last block has text, the first
    // content starts a new block; an empty last block, as after clear(), is used as it is.
    m_needBlock = !m_cursor.block().text().isEmpty();
}

RtfTextDocumentBuilder::~RtfTextDocumentBuilder()
{
    flushRun();
    leaveBlock();
    m_cursor.endEditBlock();
}

void RtfTextDocumentBuilder::leaveBlock()
{
    // A paragraph left without its end keeps the plain format it would have been made with.
    if (m_blockHasLastFormat) {
        m_cursor.setBlockFormat(QTextBlockFormat());
        m_blockHasLastFormat = false;
    }
}

QTextCharFormat RtfTextDocumentBuilder::charFormat(const RtfCharFormat& f)
{
    QTextCharFormat c;
    if (!f.fontName.isEmpty())
        c.setFontFamilies({f.fontName});
    // Font sizes come in half points: 24 gives 12 pt.
    c.setFontPointSize(f.fontSize / 2.0);
    if (f.fontCharset != 0)
        c.setProperty(kFontCharsetProperty, f.fontCharset);
    if (f.bold)
        c.setFontWeight(QFont::Bold);
    if (f.italic)
        c.setFontItalic(true);
    // Qt has fewer underline styles than RTF, so kinds without a near match are drawn as a single
    // line. The exact kind goes into kUnderlineKindProperty below, for every kind but none and
    // single, so nothing is lost for writing.
    switch (f.underline) {
    case RtfUnderline::None: break;
    case RtfUnderline::Dotted: c.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case RtfUnderline::Dashed: c.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    case RtfUnderline::Wave: c.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    default: c.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
    }
    if (f.underline != RtfUnderline::None && f.underline != RtfUnderline::Single)
        c.setProperty(kUnderlineKindProperty, static_cast<int>(f.underline));
    if (f.strike)
        c.setFontStrikeOut(true);
    if (f.caps)
        c.setFontCapitalization(QFont::AllUppercase);
    else if (f.smallCaps)
        c.setFontCapitalization(QFont::SmallCaps);
    if (f.hidden)
        c.setProperty(kHiddenTextProperty, true);
    if (f.script == RtfScript::Superscript)
        c.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (f.script == RtfScript::Subscript)
        c.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (f.verticalOffset != 0) {
        // The property keeps the exact half points, while Qt wants a percentage of the font size:
        // an offset of 6 at size 24 gives 25. The lower bound of 1 prevents a division by zero.
        c.setProperty(kVerticalOffsetProperty, f.verticalOffset);
        c.setBaselineOffset(f.verticalOffset * 100.0 / std::max(1, f.fontSize));
    }
    if (f.color.isValid())
        c.setForeground(f.color);
    if (f.highlight.isValid()) {
        // A highlight wins over a background colour, as Qt has one brush for both; the property
        // tells afterwards which of the two it was.
        c.setBackground(f.highlight);
        c.setProperty(kHighlightProperty, true);
    } else if (f.background.isValid()) {
        c.setBackground(f.background);
    }
    if (f.scale != 100)
        c.setFontStretch(f.scale);
    if (f.spacing != 0) {
        c.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        c.setFontLetterSpacing(f.spacing / 20.0);
    }
    return c;
}

QTextBlockFormat RtfTextDocumentBuilder::blockFormat(const RtfParaFormat& p)
{
    QTextBlockFormat b;
    switch (p.alignment) {
    case RtfAlignment::Left: b.setAlignment(Qt::AlignLeft); break;
    case RtfAlignment::Right: b.setAlignment(Qt::AlignRight); break;
    case RtfAlignment::Center: b.setAlignment(Qt::AlignHCenter); break;
    case RtfAlignment::Justify: b.setAlignment(Qt::AlignJustify); break;
    }
    // Lengths in pixels at 96 dpi: 15 twips a pixel.
    if (p.leftIndent != 0)
        b.setLeftMargin(p.leftIndent / 15.0);
    if (p.rightIndent != 0)
        b.setRightMargin(p.rightIndent / 15.0);
    if (p.firstIndent != 0)
        b.setTextIndent(p.firstIndent / 15.0);
    if (p.spaceBefore != 0)
        b.setTopMargin(p.spaceBefore / 15.0);
    if (p.spaceAfter != 0)
        b.setBottomMargin(p.spaceAfter / 15.0);
    // Zero leaves Qt's own line height. A multiple counts 240 as single spacing, so 360 gives 150
    // percent; another positive value is a minimum, 300 giving at least 20 pixels; a negative one
    // is an exact height, -300 giving 20 pixels whatever the text needs.
    if (p.lineSpacing != 0) {
        if (p.lineSpacingMultiple && p.lineSpacing > 0)
            b.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0)
            b.setLineHeight(p.lineSpacing / 15.0, QTextBlockFormat::MinimumHeight);
        else
            b.setLineHeight(-p.lineSpacing / 15.0, QTextBlockFormat::FixedHeight);
    }
    if (p.keepTogether)
        b.setProperty(kKeepTogetherProperty, true);
    if (p.keepWithNext)
        b.setProperty(kKeepWithNextProperty, true);
    if (p.pageBreakBefore)
        b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // One visible side is enough to store all four, in the fixed order left, top, right, bottom,
    // so a reader of the property can tell the sides by index.
    if (p.borderLeft.style || p.borderTop.style || p.borderRight.style || p.borderBottom.style)
        b.setProperty(kParagraphBordersProperty,
            QVariantList{borderVariant(p.borderLeft), borderVariant(p.borderTop), borderVariant(p.borderRight),
                         borderVariant(p.borderBottom)});
    if (p.shading.isValid())
        b.setBackground(p.shading);
    // RTF counts from the left margin, Qt from where the first line starts.
    const int firstLineStart = p.leftIndent + p.firstIndent;
    // A hanging indent acts as a tab stop at the left indent. With a left indent of 720 and a
    // first indent of -360 the first line starts at 360, so that stop lies 360 twips or 24 pixels
    // further on, and a stop at 1440 becomes (1440 - 360) / 15 = 72 pixels. A stop of the
    // paragraph's own between the line's start and the left indent, or right on it, takes its
    // place.
    bool hanging = p.firstIndent < 0 && p.leftIndent > 0;
    for (const RtfTabStop& t : p.tabs)
        if (t.position > firstLineStart && t.position <= p.leftIndent)
            hanging = false;
    if (!p.tabs.isEmpty() || hanging) {
        QList<QTextOption::Tab> tabs;
        QVariantList leaders;
        bool anyLeader = false;
        tabs.reserve(p.tabs.size() + 1);
        for (const RtfTabStop& t : p.tabs) {
            QTextOption::TabType type = QTextOption::LeftTab;
            QChar delimiter;
            switch (t.kind) {
            case RtfTabKind::Left: break;
            case RtfTabKind::Right: type = QTextOption::RightTab; break;
            case RtfTabKind::Center: type = QTextOption::CenterTab; break;
            case RtfTabKind::Decimal: type = QTextOption::DelimiterTab; delimiter = QChar(kDecimalTabDelimiter); break;
            }
            tabs.append(QTextOption::Tab((t.position - firstLineStart) / 15.0, type, delimiter));
            leaders.append(int(t.leader));
            anyLeader = anyLeader || t.leader != RtfTabLeader::None;
        }
        if (hanging) {
            const qreal at = -p.firstIndent / 15.0;
            // The implied stop goes before the first stop beyond it, which keeps positions that
            // came in ascending order ascending.
            const qsizetype i = std::find_if(tabs.cbegin(), tabs.cend(), [&](const QTextOption::Tab& t) { return t.position > at; })
                - tabs.cbegin();
            tabs.insert(i, QTextOption::Tab(at, QTextOption::LeftTab));
            // The leaders are matched to the stops by index, so both lists must grow at the same
            // place.
            leaders.insert(i, 0);
            b.setProperty(kHangingIndentTabProperty, true);
        }
        b.setTabPositions(tabs);
        if (anyLeader)
            b.setProperty(kTabLeadersProperty, leaders);
    }
    return b;
}

// The width comes in twips, 720 giving 48 pixels, and replaces the distance read() set for the
// whole document.
void RtfTextDocumentBuilder::defaultTabWidth(int twips)
{
    QTextOption option = m_document.defaultTextOption();
    option.setTabStopDistance(twips / 15.0);
    m_document.setDefaultTextOption(option);
}

// Waiting until content arrives means that the last paragraph's end leaves no empty block behind
// it. Anything that inserts at the cursor must call this first, or it would land in the paragraph
// already finished.
void RtfTextDocumentBuilder::ensureBlock()
{
    if (m_needBlock) {
        // Paragraphs mostly keep the format of the one before: the new block gets it at once.
        m_cursor.insertBlock(m_haveLastParaFormat ? m_lastBlockFormat : QTextBlockFormat(), QTextCharFormat());
        m_blockHasLastFormat = m_haveLastParaFormat;
        m_needBlock = false;
    }
}

const QTextCharFormat& RtfTextDocumentBuilder::cachedFormat(const RtfCharFormat& format)
{
    // Text mostly repeats the format used last, so that entry is tried before the search. The size
    // check covers the empty cache. The reference returned points into m_formats and holds only
    // until the next call, which may move or replace entries; callers copy what they keep.
    if (m_lastFormat < m_formats.size() && m_formats[m_lastFormat].rtf == format)
        return m_formats[m_lastFormat].qt;
    for (std::size_t i = 0; i < m_formats.size(); ++i) {
        if (m_formats[i].rtf == format) {
            m_lastFormat = i;
            return m_formats[i].qt;
        }
    }
    CachedFormat entry{format, charFormat(format), ++m_nextSerial};
    // QTextDocument compares formats with equal hashes one by one, and font names hash
    // alike: a damaged file with tens of thousands of fonts would take minutes. Past
    // kMaxFonts names the text keeps the document's default font.
    if (!format.fontName.isEmpty() && !m_fonts.contains(format.fontName)) {
        // Only the font family is dropped; size, weight and the rest of the format stay. Names
        // already counted keep working after the limit is reached, even when their cache entry has
        // been replaced.
        if (m_fonts.size() < kMaxFonts)
            m_fonts.insert(format.fontName);
        else
            entry.qt.clearProperty(QTextFormat::FontFamilies);
    }
    // The oldest entry makes room.
    if (m_formats.size() < kCachedFormats) {
        m_formats.push_back(std::move(entry));
        m_lastFormat = m_formats.size() - 1;
    } else {
        // Once all 16 slots are taken they are reused in a circle, starting with slot 0. The new
        // entry has a new serial, so a pending run made with the slot's former format is not taken
        // for one of the new format.
        m_lastFormat = m_nextEvicted;
        m_formats[m_lastFormat] = std::move(entry);
        m_nextEvicted = (m_nextEvicted + 1) % kCachedFormats;
    }
    return m_formats[m_lastFormat].qt;
}

const QTextBlockFormat& RtfTextDocumentBuilder::cachedBlockFormat(const RtfParaFormat& format)
{
    // Replacing the stored format ends what m_blockHasLastFormat says about the current block, so
    // paragraphEnd() clears that flag after calling this.
    if (!m_haveLastParaFormat || !(m_lastParaFormat == format)) {
        m_lastParaFormat = format;
        m_lastBlockFormat = blockFormat(format);
        m_haveLastParaFormat = true;
    }
    return m_lastBlockFormat;
}

void RtfTextDocumentBuilder::appendRun(QStringView text, const RtfCharFormat& format)
{
    const QTextCharFormat& qt = cachedFormat(format);
    // cachedFormat() has just left m_lastFormat at the entry it returned. Comparing serials then
    // costs one integer comparison in place of a whole format.
    const quint64 serial = m_formats[m_lastFormat].serial;
    // QTextCursor takes CR LF as one paragraph end, so a run ending in CR stays apart from one
    // starting with LF, as when each was inserted alone.
    if (!m_run.isEmpty() && (serial != m_runSerial || (!text.isEmpty() && m_run.back() == u'\r' && text.front() == u'\n')))
        flushRun();
    if (m_run.isEmpty()) {
        ensureBlock();
        m_runSerial = serial;
        m_runFormat = qt;
        // The link's anchor is put on the run's own copy, not on the cached format, and the serial
        // does not show it. That is why hyperlinkStart() and hyperlinkEnd() must flush: otherwise
        // text on both sides of a link's edge could share one run.
        if (m_linkDepth > 0) {
            m_runFormat.setAnchor(true);
            m_runFormat.setAnchorHref(m_href);
        }
    }
    // Only the newly added part is tested below; what was in the run before has been through it.
    const qsizetype start = m_run.size();
    m_run.append(text);
    // QTextCursor treats these as block and object separators; RTF text never means them. All
    // four lie at U+2029 or above, so four characters at a time are tested for any character
    // that high first.
    char16_t* const begin = reinterpret_cast<char16_t*>(m_run.data()) + start;
    char16_t* const end = begin + text.size();
    char16_t* p = begin;
    for (; end - p >= 4; p += 4) {
        quint64 four;
        std::memcpy(&four, p, sizeof four);
        // The mask takes the top three bits of each 16-bit character, so the result is zero when
        // all four lie below U+2000. Each character has the same mask, which makes byte order
        // irrelevant. A line separator, U+2028, from lineBreak() does reach the closer test but is
        // kept there.
        if ((four & 0xE000E000E000E000ull) == 0)
            continue;
        for (char16_t* c = p; c != p + 4; ++c)
            replaceSeparator(*c);
    }
    // The last one to three characters, too few for a group of four, are tested singly.
    for (; p != end; ++p)
        replaceSeparator(*p);
    m_blockHasContent = true;
}

void RtfTextDocumentBuilder::flushRun()
{
    if (m_run.isEmpty())
        return;
    m_cursor.insertText(m_run, m_runFormat);
    m_run.resize(0); // keeps the buffer for the next run
}

void RtfTextDocumentBuilder::text(QStringView text, const RtfCharFormat& format) { appendRun(text, format); }

void RtfTextDocumentBuilder::tab(const RtfCharFormat& format) { appendRun(u"\t", format); }

void RtfTextDocumentBuilder::lineBreak(const RtfCharFormat& format)
{
    const QChar separator = QChar::LineSeparator;
    appendRun(QStringView(&separator, 1), format);
}

void RtfTextDocumentBuilder::paragraphEnd(const RtfParaFormat& format, bool pageBreak)
{
    // The text must be in its block before the block is formatted, and ensureBlock() then gives a
    // paragraph without any text a block too.
    flushRun();
    ensureBlock();
    if (format.listIndex < 0 && !m_pendingListText.isEmpty()) {
        // A list this reader could not resolve keeps the number its writer gave it.
        QTextCursor start(m_cursor.block());
        start.insertText(m_pendingListText, charFormat(m_pendingListTextFormat));
    }
    // Taken out here, so that the number serves this paragraph only and does not reach the next
    // one.
    const QString shownNumber = std::move(m_pendingListText);
    m_pendingListText.clear();
    if (pageBreak) {
        // The page break is put on a separate copy: in the cached format it would be handed to
        // every following paragraph of the same format. The policy is combined, so a break before
        // the paragraph stays as well.
        QTextBlockFormat block = blockFormat(format);
        block.setPageBreakPolicy(block.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysAfter);
        m_cursor.setBlockFormat(block);
    } else if (!(m_blockHasLastFormat && m_haveLastParaFormat && m_lastParaFormat == format)) {
        m_cursor.setBlockFormat(cachedBlockFormat(format));
    }
    // The paragraph is finished, and its format is now its own. With the flag still set,
    // leaveBlock() would reset it to a plain format when a table starts or the document ends.
    m_blockHasLastFormat = false;
    // The margins are changed after the block format is set, which would otherwise bring them
    // back. Joining the list comes last, because a block's membership is held in its block format
    // and setting a fresh one would end it.
    dropContextualSpacing(format);
    if (format.listIndex >= 0) {
        if (QTextList* list = m_lists.listFor(m_cursor, format.listIndex, format.listLevel, shownNumber))
            list->add(m_cursor.block());
    }
    m_needBlock = true;
    m_blockHasContent = false;
}

void RtfTextDocumentBuilder::dropContextualSpacing(const RtfParaFormat& format)
{
    // A paragraph with \contextualspace has no space towards a neighbour of the same style, as
    // Word and LibreOffice show it (list items one under the other); the neighbour's own space
    // stays unless it says the same. The source editor has no such rule: the margins go.
    const QTextBlock block = m_cursor.block();
    const QTextBlock previous = block.previous();
    // The block number shows that the paragraph recorded last really lies directly before this
    // one. For two such paragraphs of one style, both contextual, the upper loses its bottom
    // margin and the lower its top margin; if only one is contextual, only its own margin goes.
    if ((format.contextualSpacing || m_previousParagraph.contextual) && previous.isValid()
        && previous.blockNumber() == m_previousParagraph.blockNumber && format.tableLevel == 0
        && m_previousParagraph.tableLevel == 0 && format.styleName == m_previousParagraph.styleName) {
        if (m_previousParagraph.contextual && previous.blockFormat().bottomMargin() != 0) {
            QTextBlockFormat f = previous.blockFormat();
            f.setBottomMargin(0);
            QTextCursor(previous).setBlockFormat(f);
        }
        if (format.contextualSpacing && block.blockFormat().topMargin() != 0) {
            QTextBlockFormat f = block.blockFormat();
            f.setTopMargin(0);
            m_cursor.setBlockFormat(f);
        }
    }
    // Recorded for every paragraph, contextual or not, since the next one compares itself with it.
    m_previousParagraph = {block.blockNumber(), format.tableLevel, format.contextualSpacing, format.styleName};
}

QImage RtfTextDocumentBuilder::drawnPicture(const QByteArray& format, const QByteArray& data, QSize size) const
{
    QImage image;
    if (format == "png" || format == "jpeg" || format == "bmp")
        image = QImage::fromData(data);
    else if (format == "dib")
        image = QImage::fromData(bmpFromDib(data), "BMP");
    if (image.isNull()) {
        // The function is copied under the lock and called outside it, so a slow renderer does not
        // hold up other threads, and one that calls setPictureRenderer() does not deadlock.
        PictureRenderer r;
        {
            std::lock_guard lock(rendererMutex());
            r = renderer();
        }
        if (r)
            image = r(format, data, size);
    }
    if (image.isNull())
        image = placeholder(size);
    return image;
}

void RtfTextDocumentBuilder::picture(const RtfPicture& picture, const RtfCharFormat& format)
{
    flushRun();
    ensureBlock();
    // The display size from the RTF comes first, then the size in the picture's header, then that
    // of the drawn image. The counter in the name below gives each picture a resource of its own,
    // even when the same bytes come twice.
    QSize size = picture.displaySize();
    const QString name = QStringLiteral("rtfpicture:%1").arg(++m_pictureCount);
    // Pictures Qt reads itself stay compressed until they are drawn: the view decodes a
    // byte-array resource when it first shows it. Their size comes from the header.
    bool stored = false;
    if (picture.format == "png" || picture.format == "jpeg" || picture.format == "bmp") {
        QBuffer buffer;
        buffer.setData(picture.data);
        buffer.open(QIODevice::ReadOnly);
        // Asked in the format the RTF names, the reader needs no guessing; other bytes are
        // drawn at once below, as they always were.
        QImageReader reader(&buffer, picture.format);
        reader.setDecideFormatFromContent(false);
        const QSize imageSize = reader.canRead() ? reader.size() : QSize();
        if (imageSize.isValid() && !imageSize.isEmpty()) {
            if (size.isEmpty())
                size = imageSize;
            m_document.addResource(QTextDocument::ImageResource, QUrl(name), picture.data);
            stored = true;
        }
    }
    if (!stored) {
        const QImage image = drawnPicture(picture.format, picture.data, size);
        if (size.isEmpty())
            size = image.size();
        m_document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    }
    QTextImageFormat f;
    // Merging adds the text's properties and keeps the image object type, which an assignment
    // would lose.
    f.merge(cachedFormat(format));
    f.setName(name);
    f.setWidth(size.width());
    f.setHeight(size.height());
    f.setProperty(kPictureFormatProperty, picture.format);
    f.setProperty(kPictureDataProperty, picture.data);
    if (picture.sourceWidth > 0 && picture.sourceHeight > 0)
        f.setProperty(kPictureSourceSizeProperty, QSize(picture.sourceWidth, picture.sourceHeight));
    m_cursor.insertImage(f);
    m_blockHasContent = true;
}

void RtfTextDocumentBuilder::object(const EmbeddedObject& object, const RtfCharFormat& format)
{
    flushRun();
    ensureBlock();
    // A copy, because the object's properties must not get into the cached format and from there
    // into ordinary text.
    QTextCharFormat f = cachedFormat(format);
    f.setObjectType(kEmbeddedObjectFormatType);
    f.setProperty(kEmbeddedObjectProperty, QVariant::fromValue(object));
    f.setProperty(kEmbeddedObjectSerialProperty, ++m_objectCount);
    m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
    m_blockHasContent = true;
}

void RtfTextDocumentBuilder::hyperlinkStart(const QString& target)
{
    flushRun();
    // In nested links the outermost target holds until its own end; inner ones only count the
    // depth.
    if (m_linkDepth++ == 0)
        m_href = target;
}

void RtfTextDocumentBuilder::hyperlinkEnd()
{
    flushRun();
    // An end without a start is ignored, so the depth cannot become negative.
    if (m_linkDepth > 0)
        --m_linkDepth;
}

void RtfTextDocumentBuilder::listDefined(int listIndex, const RtfList& list) { m_lists.define(listIndex, list); }

void RtfTextDocumentBuilder::listText(const QString& text, const RtfCharFormat& format)
{
    // Held until paragraphEnd(), as only the paragraph's format tells whether its list is known. A
    // second text before then replaces the first.
    m_pendingListText = text;
    m_pendingListTextFormat = format;
}

void RtfTextDocumentBuilder::tableStart()
{
    flushRun();
    // A table inserted at the end of the finished paragraph goes after it; no empty block
    // between them.
    if (!m_needBlock && m_blockHasContent)
        ensureBlock();
    QTextTableFormat f;
    f.setCellPadding(2);
    f.setCellSpacing(0);
    f.setBorder(1);
    f.setBorderCollapse(true);
    // This works on the cursor's block, so it must come before the cursor moves into the table.
    // The table starts with a single cell and grows as rows and cells arrive.
    leaveBlock();
    Table t;
    t.table = m_cursor.insertTable(1, 1, f);
    m_tables.push_back(t);
    m_needBlock = false;
}

void RtfTextDocumentBuilder::rowStart()
{
    flushRun();
    if (m_tables.empty())
        return;
    Table& t = m_tables.back();
    // The row starts at -1, so the first row uses the one the table was made with. After that the
    // table grows to 2, 4, 8 rows and so on, but by no more than about 4096 cells at once: with 4
    // columns, at most 1024 rows.
    ++t.row;
    // Rows and columns grow by doubling: QTextTable lays out its whole cell grid again after
    // each change, so a row at a time would be quadratic on long tables. The surplus goes at
    // the table's end.
    if (t.row >= t.table->rows())
        t.table->appendRows(std::clamp(t.table->rows(), 1, std::max(1, 4096 / std::max(1, t.table->columns()))));
    t.usedRows = std::max(t.usedRows, t.row + 1);
    t.column = -1;
}

void RtfTextDocumentBuilder::cellStart()
{
    flushRun();
    if (m_tables.empty())
        return;
    Table& t = m_tables.back();
    // A cell that comes before any row start opens the first row itself.
    if (t.row < 0)
        rowStart();
    ++t.column;
    if (t.column >= t.table->columns())
        t.table->appendColumns(1); // rows are many, columns few
    t.usedColumns = std::max(t.usedColumns, t.column + 1);
    // Rows passed over without a cell get a count of zero, which keeps the counts indexed by row.
    if (t.cellCounts.size() <= static_cast<std::size_t>(t.row))
        t.cellCounts.resize(static_cast<std::size_t>(t.row) + 1, 0);
    t.cellCounts[static_cast<std::size_t>(t.row)] = t.column + 1;
    leaveBlock();
    // Each cell already holds an empty block, so its first paragraph needs no new one.
    m_cursor = t.table->cellAt(t.row, t.column).firstCursorPosition();
    m_needBlock = false;
}

void RtfTextDocumentBuilder::cellEnd() { flushRun(); }

void RtfTextDocumentBuilder::rowEnd(const RtfRowFormat& format)
{
    flushRun();
    if (!m_tables.empty())
        m_tables.back().rows.push_back(format);
}

void RtfTextDocumentBuilder::tableEnd()
{
    flushRun();
    if (m_tables.empty())
        return;
    // Taken off the stack first, so that later events go to the enclosing table again, if there is
    // one.
    Table t = std::move(m_tables.back());
    m_tables.pop_back();
    QTextTable* table = t.table;
    // At least one row and one column stay, as a QTextTable that loses all of them is removed from
    // the document. With 5 rows used the table has grown to 8, and the last 3 go.
    const int keptRows = std::max(1, t.usedRows);
    if (table->rows() > keptRows) {
        // Removing the rows joins the block just before them with theirs: an empty last
        // paragraph of the last kept cell would take a removed cell's format.
        const int end = table->cellAt(keptRows - 1, table->columns() - 1).lastPosition();
        const QTextBlockFormat last = m_document.findBlock(end).blockFormat();
        table->removeRows(keptRows, table->rows() - keptRows);
        // The position is looked up anew, since the removal has changed the table's cells.
        QTextCursor lastBlock(m_document.findBlock(table->cellAt(keptRows - 1, table->columns() - 1).lastPosition()));
        if (lastBlock.blockFormat() != last)
            lastBlock.setBlockFormat(last);
    }
    if (table->columns() > std::max(1, t.usedColumns))
        table->removeColumns(std::max(1, t.usedColumns), table->columns() - std::max(1, t.usedColumns));
    // Called once the surplus is gone, so the cells are placed in a grid of the rows and columns
    // really used.
    placeTableCells(*table, t.rows, t.cellCounts);
    leaveBlock();
    // The block behind the table is there already and takes the text that follows, inside the
    // outer cell for a nested table.
    m_cursor.setPosition(table->lastPosition() + 1);
    m_needBlock = false;
    m_blockHasContent = false;
}
