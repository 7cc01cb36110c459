#include "platform/rtf/rtf_text_document_writer.h"

#include "platform/rtf/embedded_object.h"
#include "platform/rtf/ole1_stream.h"
#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_writer.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>

namespace {

int twips(qreal pixels) { return static_cast<int>(std::lround(pixels * 15.0)); }

class Writer {
public:
    explicit Writer(const QTextDocument& document) : m_document(document) {}

    QByteArray run()
    {
        // Room for a text that needs some escaping, so that a long document's body is not
        // copied as it grows; what stays unused is never touched.
        m_out.body().reserve(qsizetype(m_document.characterCount()) * 2 + 4096);
        writeFrame(m_document.rootFrame(), 0);
        m_out.setExtraHeader(RtfTextDocumentWriter::listTable(m_listFormats));
        return m_out.takeDocument();
    }

private:
    void writeFrame(const QTextFrame* frame, int level);
    void writeTable(const QTextTable* table, int level);
    // ending: "par", "cell" or "nestcell"
    void writeBlock(const QTextBlock& block, int level, const char* ending);
    void writeParagraphFormat(const QTextBlockFormat& f);
    void writeCharFormat(const QTextCharFormat& f);
    void writePicture(const QByteArray& format, const QByteArray& data, QSize displaySize, QSize sourceSize);
    void writeImage(const QTextImageFormat& f);
    void writeObject(const EmbeddedObject& object);
    int listNumber(const QTextList* list);

    // What a fragment's character format writes, by the format's index in the document: the
    // same format always gives the same words, since fonts and colours keep the table index
    // they got when first used.
    struct FragmentStyle {
        enum class Kind { Text, Image, Object } kind = Kind::Text;
        QByteArray words;
        int charset = 0;
        QString href;
    };
    const FragmentStyle& fragmentStyle(int formatIndex, const QTextCharFormat& format);
    void writeFragment(const QTextFragment& fragment, const FragmentStyle& style);

    const QTextDocument& m_document;
    RtfWriter m_out;
    QHash<const QTextList*, int> m_lists;
    QList<QTextListFormat> m_listFormats;
    QHash<int, FragmentStyle> m_fragmentStyles;
    QHash<int, QByteArray> m_paragraphWords; // by block format index
};

void Writer::writeFrame(const QTextFrame* frame, int level)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child))
                writeTable(table, level + 1);
            else
                writeFrame(child, level);
        } else {
            const QTextBlock block = it.currentBlock();
            if (block.isValid())
                writeBlock(block, level, "par");
        }
    }
}

void Writer::writeTable(const QTextTable* table, int level)
{
    const int rows = table->rows();
    const int columns = table->columns();
    const QTextTableFormat format = table->format();
    const QList<QTextLength> widths = format.columnWidthConstraints();
    const bool borders = format.border() > 0;
    auto rowDefinition = [&](int r) {
        m_out.word("trowd");
        m_out.word("trgaph", 108);
        m_out.word("trleft", 0);
        int right = 0;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() == r && cell.rowSpan() > 1)
                m_out.word("clvmgf");
            else if (cell.row() != r)
                m_out.word("clvmrg");
            if (cell.column() == c && cell.columnSpan() > 1)
                m_out.word("clmgf");
            else if (cell.column() != c)
                m_out.word("clmrg");
            if (borders)
                for (const char* side : {"clbrdrt", "clbrdrl", "clbrdrb", "clbrdrr"}) {
                    m_out.word(side);
                    m_out.word("brdrs");
                    m_out.word("brdrw", 10);
                }
            const QBrush background = cell.format().background();
            if (background.style() != Qt::NoBrush)
                m_out.word("clcbpat", m_out.colorIndex(background.color()));
            int width = 1440;
            if (c < widths.size() && widths[c].type() == QTextLength::FixedLength)
                width = std::max(15, twips(widths[c].rawValue()));
            else if (c < widths.size() && widths[c].type() == QTextLength::PercentageLength)
                width = std::max(15, static_cast<int>(9000 * widths[c].rawValue() / 100));
            else if (columns > 0)
                width = std::max(150, 9000 / columns);
            right += width;
            m_out.word("cellx", right);
        }
    };
    for (int r = 0; r < rows; ++r) {
        m_out.newline();
        if (level == 1)
            rowDefinition(r);
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            const char* ending = level == 1 ? "cell" : "nestcell";
            if (cell.row() != r || cell.column() != c) {
                // covered by a merged cell: an empty cell of its own in RTF
                m_out.word("pard");
                m_out.word("intbl");
                if (level > 1)
                    m_out.word("itap", level);
                m_out.word(ending);
                continue;
            }
            // The cell's blocks and nested tables; its last block ends the cell.
            std::vector<std::pair<QTextBlock, QTextTable*>> parts;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (QTextFrame* child = it.currentFrame())
                    parts.emplace_back(QTextBlock(), qobject_cast<QTextTable*>(child));
                else
                    parts.emplace_back(it.currentBlock(), nullptr);
            }
            if (parts.empty() || parts.back().second) {
                for (auto& [block, nested] : parts)
                    if (nested)
                        writeTable(nested, level + 1);
                m_out.word("pard");
                m_out.word("intbl");
                if (level > 1)
                    m_out.word("itap", level);
                m_out.word(ending);
                continue;
            }
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (parts[i].second)
                    writeTable(parts[i].second, level + 1);
                else if (parts[i].first.isValid())
                    writeBlock(parts[i].first, level, i + 1 == parts.size() ? ending : "par");
            }
        }
        if (level == 1) {
            m_out.word("row");
        } else {
            m_out.raw("{\\*\\nesttableprops");
            rowDefinition(r);
            m_out.word("nestrow");
            m_out.groupEnd();
            m_out.raw("{\\nonesttables\\par}");
        }
    }
    m_out.newline();
}

void Writer::writeParagraphFormat(const QTextBlockFormat& f)
{
    switch (f.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight: m_out.word("qr"); break;
    case Qt::AlignHCenter: m_out.word("qc"); break;
    case Qt::AlignJustify: m_out.word("qj"); break;
    default: break;
    }
    if (f.leftMargin() != 0)
        m_out.word("li", twips(f.leftMargin()));
    if (f.rightMargin() != 0)
        m_out.word("ri", twips(f.rightMargin()));
    if (f.textIndent() != 0)
        m_out.word("fi", twips(f.textIndent()));
    if (f.topMargin() != 0)
        m_out.word("sb", twips(f.topMargin()));
    if (f.bottomMargin() != 0)
        m_out.word("sa", twips(f.bottomMargin()));
    if (f.hasProperty(QTextFormat::LineHeightType)) {
        switch (f.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            m_out.word("sl", static_cast<int>(std::lround(f.lineHeight() * 240.0 / 100.0)));
            m_out.word("slmult", 1);
            break;
        case QTextBlockFormat::MinimumHeight:
            m_out.word("sl", twips(f.lineHeight()));
            m_out.word("slmult", 0);
            break;
        case QTextBlockFormat::FixedHeight:
            m_out.word("sl", -twips(f.lineHeight()));
            m_out.word("slmult", 0);
            break;
        default: break;
        }
    }
    if (f.boolProperty(kKeepTogetherProperty))
        m_out.word("keep");
    if (f.boolProperty(kKeepWithNextProperty))
        m_out.word("keepn");
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        m_out.word("pagebb");
    const QVariantList borders = f.property(kParagraphBordersProperty).toList();
    static const char* const kSides[] = {"brdrl", "brdrt", "brdrr", "brdrb"};
    static const char* const kStyles[] = {"brdrnone", "brdrs", "brdrdb", "brdrth", "brdrdot", "brdrdash"};
    for (int i = 0; i < 4 && i < borders.size(); ++i) {
        const QVariantList b = borders[i].toList();
        if (b.size() < 4 || b[0].toInt() <= 0 || b[0].toInt() > 5)
            continue;
        m_out.word(kSides[i]);
        m_out.word(kStyles[b[0].toInt()]);
        m_out.word("brdrw", b[1].toInt());
        if (b[2].value<QColor>().isValid())
            m_out.word("brdrcf", m_out.colorIndex(b[2].value<QColor>()));
        if (b[3].toInt() > 0)
            m_out.word("brsp", b[3].toInt());
    }
    if (f.background().style() != Qt::NoBrush)
        m_out.word("cbpat", m_out.colorIndex(f.background().color()));
}

void Writer::writeCharFormat(const QTextCharFormat& f)
{
    const QStringList families = f.fontFamilies().toStringList();
    const int charset = f.intProperty(kFontCharsetProperty);
    m_out.word("f", m_out.fontIndex(families.isEmpty() ? QString() : families.first(), charset));
    const qreal size = f.fontPointSize();
    m_out.word("fs", size > 0 ? static_cast<int>(std::lround(size * 2)) : 24);
    if (f.fontWeight() >= QFont::DemiBold)
        m_out.word("b");
    if (f.fontItalic())
        m_out.word("i");
    if (f.hasProperty(kUnderlineKindProperty)) {
        switch (static_cast<RtfUnderline>(f.intProperty(kUnderlineKindProperty))) {
        case RtfUnderline::Double: m_out.word("uldb"); break;
        case RtfUnderline::Thick: m_out.word("ulth"); break;
        case RtfUnderline::Dotted: m_out.word("uld"); break;
        case RtfUnderline::Dashed: m_out.word("uldash"); break;
        case RtfUnderline::Wave: m_out.word("ulwave"); break;
        case RtfUnderline::Words: m_out.word("ulw"); break;
        default: m_out.word("ul"); break;
        }
    } else if (f.underlineStyle() != QTextCharFormat::NoUnderline || f.fontUnderline()) {
        switch (f.underlineStyle()) {
        case QTextCharFormat::DotLine: m_out.word("uld"); break;
        case QTextCharFormat::DashUnderline: m_out.word("uldash"); break;
        case QTextCharFormat::WaveUnderline: m_out.word("ulwave"); break;
        default: m_out.word("ul"); break;
        }
    }
    if (f.fontStrikeOut())
        m_out.word("strike");
    if (f.fontCapitalization() == QFont::AllUppercase)
        m_out.word("caps");
    else if (f.fontCapitalization() == QFont::SmallCaps)
        m_out.word("scaps");
    if (f.boolProperty(kHiddenTextProperty))
        m_out.word("v");
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        m_out.word("super");
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        m_out.word("sub");
    const int offset = f.intProperty(kVerticalOffsetProperty);
    if (offset > 0)
        m_out.word("up", offset);
    else if (offset < 0)
        m_out.word("dn", -offset);
    if (f.foreground().style() != Qt::NoBrush)
        m_out.word("cf", m_out.colorIndex(f.foreground().color()));
    if (f.background().style() != Qt::NoBrush)
        m_out.word(f.boolProperty(kHighlightProperty) ? "highlight" : "chcbpat", m_out.colorIndex(f.background().color()));
    if (f.hasProperty(QTextFormat::FontStretch) && f.fontStretch() != 100 && f.fontStretch() > 0)
        m_out.word("charscalex", f.fontStretch());
    if (f.hasProperty(QTextFormat::FontLetterSpacing) && f.fontLetterSpacingType() == QFont::AbsoluteSpacing
        && f.fontLetterSpacing() != 0)
        m_out.word("expndtw", static_cast<int>(std::lround(f.fontLetterSpacing() * 20)));
}

int Writer::listNumber(const QTextList* list)
{
    auto it = m_lists.constFind(list);
    if (it != m_lists.cend())
        return *it;
    m_listFormats.append(list->format());
    const int number = static_cast<int>(m_listFormats.size());
    m_lists.insert(list, number);
    return number;
}

} // namespace

QByteArray RtfTextDocumentWriter::listTable(const QList<QTextListFormat>& lists)
{
    if (lists.isEmpty())
        return {};
    // Each piece of a level text is escaped on its own: what comes before it ends in a hex
    // escape, which needs no space before plain text, and a space left over from a piece that
    // ended in a control word would become part of the level text.
    const auto escaped = [](const QString& piece) {
        RtfWriter text;
        text.text(piece);
        return text.body();
    };
    QByteArray out = "{\\*\\listtable";
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const QTextListFormat& f = lists[i];
        out += "{\\list\\listtemplateid" + QByteArray::number(i + 1) + "\\listsimple0";
        int nfc = 0;
        QString bullet;
        switch (f.style()) {
        case QTextListFormat::ListDecimal: nfc = 0; break;
        case QTextListFormat::ListUpperRoman: nfc = 1; break;
        case QTextListFormat::ListLowerRoman: nfc = 2; break;
        case QTextListFormat::ListUpperAlpha: nfc = 3; break;
        case QTextListFormat::ListLowerAlpha: nfc = 4; break;
        case QTextListFormat::ListCircle: nfc = 23; bullet = QStringLiteral("o"); break;
        case QTextListFormat::ListSquare: nfc = 23; bullet = QStringLiteral("\u25AA"); break;
        case QTextListFormat::ListStyleUndefined: nfc = 255; break;
        default: nfc = 23; bullet = QStringLiteral("\u2022"); break;
        }
        const int start = f.hasProperty(kListStartProperty) ? f.intProperty(kListStartProperty) : 1;
        for (int level = 0; level < 9; ++level) {
            out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" + QByteArray::number(nfc)
                + "\\leveljc0\\levelfollow0\\levelstartat" + QByteArray::number(start) + "{\\leveltext";
            if (nfc == 23) {
                out += "\\'" + QByteArray::number(bullet.size(), 16).rightJustified(2, '0') + escaped(bullet)
                    + ";}{\\levelnumbers;}";
            } else if (nfc == 255) {
                out += "\\'00;}{\\levelnumbers;}";
            } else {
                const QString prefix = f.numberPrefix();
                const QString suffix = f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : QStringLiteral(".");
                const int length = static_cast<int>(prefix.size() + 1 + suffix.size());
                out += "\\'" + QByteArray::number(length, 16).rightJustified(2, '0');
                out += escaped(prefix);
                out += "\\'" + QByteArray::number(level, 16).rightJustified(2, '0');
                out += escaped(suffix);
                out += ";}{\\levelnumbers\\'" + QByteArray::number(prefix.size() + 1, 16).rightJustified(2, '0') + ";}";
            }
            const int indent = 360 * (level + 1);
            out += "\\fi-360\\li" + QByteArray::number(indent) + "}";
        }
        out += "\\listid" + QByteArray::number(i + 1) + "}";
    }
    out += "}\r\n{\\*\\listoverridetable";
    for (qsizetype i = 0; i < lists.size(); ++i)
        out += "{\\listoverride\\listid" + QByteArray::number(i + 1) + "\\listoverridecount0\\ls" + QByteArray::number(i + 1) + "}";
    out += "}\r\n";
    return out;
}

namespace {

const Writer::FragmentStyle& Writer::fragmentStyle(int formatIndex, const QTextCharFormat& cf)
{
    auto it = m_fragmentStyles.constFind(formatIndex);
    if (it != m_fragmentStyles.cend())
        return *it;
    FragmentStyle style;
    if (cf.objectType() == kEmbeddedObjectFormatType) {
        style.kind = FragmentStyle::Kind::Object;
    } else if (cf.isImageFormat()) {
        style.kind = FragmentStyle::Kind::Image;
    } else {
        const qsizetype before = m_out.body().size();
        writeCharFormat(cf);
        style.words = m_out.body().sliced(before);
        m_out.body().truncate(before);
        style.charset = cf.intProperty(kFontCharsetProperty);
    }
    if (cf.isAnchor())
        style.href = cf.anchorHref();
    return *m_fragmentStyles.insert(formatIndex, std::move(style));
}

void Writer::writeBlock(const QTextBlock& block, int level, const char* ending)
{
    QTextList* list = block.textList();
    if (list) {
        // The number as text first, for readers without list tables.
        m_out.groupStart();
        m_out.word("listtext");
        m_out.text(list->itemText(block));
        m_out.word("tab");
        m_out.groupEnd();
    }
    m_out.word("pard");
    m_out.word("plain");
    if (level > 0) {
        m_out.word("intbl");
        if (level > 1)
            m_out.word("itap", level);
    }
    const int blockFormatIndex = block.blockFormatIndex();
    auto paragraph = m_paragraphWords.constFind(blockFormatIndex);
    if (paragraph == m_paragraphWords.cend()) {
        const qsizetype before = m_out.body().size();
        writeParagraphFormat(block.blockFormat());
        paragraph = m_paragraphWords.insert(blockFormatIndex, m_out.body().sliced(before));
        m_out.body().truncate(before);
    }
    m_out.words(*paragraph);
    if (list) {
        const QTextBlockFormat format = block.blockFormat();
        m_out.word("ls", listNumber(list));
        m_out.word("ilvl", std::clamp(list->format().indent() - 1, 0, 8));
        if (format.leftMargin() == 0)
            m_out.word("li", 360 * std::clamp(list->format().indent(), 1, 9));
        if (format.textIndent() == 0)
            m_out.word("fi", -360);
    }
    QString href;
    bool linkOpen = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        // Valid until the next style is added, which is not before the next fragment.
        const int formatIndex = fragment.charFormatIndex();
        const auto cached = m_fragmentStyles.constFind(formatIndex);
        const FragmentStyle& style
            = cached != m_fragmentStyles.cend() ? *cached : fragmentStyle(formatIndex, fragment.charFormat());
        const QString& fragmentHref = style.href;
        if (linkOpen && fragmentHref != href) {
            m_out.raw("}}}");
            linkOpen = false;
        }
        if (!linkOpen && !fragmentHref.isEmpty()) {
            href = fragmentHref;
            m_out.raw("{\\field{\\*\\fldinst HYPERLINK \"");
            QString escaped = href;
            escaped.replace(u'\\', QStringLiteral("\\\\"));
            escaped.replace(u'"', QStringLiteral("%22"));
            m_out.text(escaped);
            m_out.raw("\"}{\\fldrslt{");
            linkOpen = true;
        }
        writeFragment(fragment, style);
    }
    if (linkOpen)
        m_out.raw("}}}");
    // An empty paragraph keeps the font size of its mark.
    if (block.length() <= 1) {
        const QTextCharFormat mark = block.charFormat();
        if (mark.fontPointSize() > 0)
            m_out.word("fs", static_cast<int>(std::lround(mark.fontPointSize() * 2)));
    }
    m_out.word(ending);
    m_out.newline();
}

void Writer::writeFragment(const QTextFragment& fragment, const FragmentStyle& style)
{
    const QString text = fragment.text();
    switch (style.kind) {
    case FragmentStyle::Kind::Object: {
        const EmbeddedObject object = fragment.charFormat().property(kEmbeddedObjectProperty).value<EmbeddedObject>();
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == QChar::ObjectReplacementCharacter)
                writeObject(object);
        return;
    }
    case FragmentStyle::Kind::Image: {
        const QTextImageFormat image = fragment.charFormat().toImageFormat();
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i] == QChar::ObjectReplacementCharacter)
                writeImage(image);
        return;
    }
    case FragmentStyle::Kind::Text:
        break;
    }
    m_out.groupStart();
    m_out.words(style.words);
    m_out.text(text, style.charset);
    m_out.groupEnd();
}

void Writer::writePicture(const QByteArray& format, const QByteArray& data, QSize displaySize, QSize sourceSize)
{
    m_out.groupStart();
    m_out.word("pict");
    QByteArray bytes = data;
    QByteArray kind = format;
    if (kind == "png")
        m_out.word("pngblip");
    else if (kind == "jpeg")
        m_out.word("jpegblip");
    else if (kind == "emf")
        m_out.word("emfblip");
    else if (kind == "wmf")
        m_out.word("wmetafile", 8);
    else if (kind == "dib")
        m_out.word("dibitmap", 0);
    else if (kind == "bmp")
        m_out.word("wbitmap", 0);
    else
        m_out.word("pngblip");
    const bool metafile = kind == "wmf" || kind == "emf";
    QSize source = sourceSize;
    if (!source.isValid() || source.isEmpty()) {
        source = metafile ? QSize(displaySize.width() * 2540 / 96, displaySize.height() * 2540 / 96) : displaySize;
    }
    m_out.word("picw", source.width());
    m_out.word("pich", source.height());
    m_out.word("picwgoal", displaySize.width() * 15);
    m_out.word("pichgoal", displaySize.height() * 15);
    m_out.hex(bytes);
    m_out.groupEnd();
}

void Writer::writeImage(const QTextImageFormat& f)
{
    QSize size(static_cast<int>(std::lround(f.width())), static_cast<int>(std::lround(f.height())));
    QByteArray format = f.property(kPictureFormatProperty).toByteArray();
    QByteArray data = f.property(kPictureDataProperty).toByteArray();
    if (data.isEmpty()) {
        // A picture that came without its bytes (pasted, dropped): the drawn image as PNG.
        const QVariant resource = m_document.resource(QTextDocument::ImageResource, QUrl(f.name()));
        QImage image = resource.value<QImage>();
        if (image.isNull())
            image.loadFromData(resource.toByteArray());
        if (image.isNull())
            return;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        format = "png";
        if (size.isEmpty())
            size = image.size();
    }
    if (size.isEmpty())
        size = QSize(32, 32);
    writePicture(format, data, size, f.property(kPictureSourceSizeProperty).toSize());
}

void Writer::writeObject(const EmbeddedObject& object)
{
    m_out.groupStart();
    m_out.word("object");
    m_out.word(object.linked ? "objlink" : "objemb");
    if (!object.className.isEmpty()) {
        m_out.groupStart();
        m_out.starWord("objclass");
        m_out.text(object.className);
        m_out.groupEnd();
    }
    QSize twipsSize = object.sizeTwips;
    if (twipsSize.isEmpty())
        twipsSize = object.pictureSize * 15;
    if (!twipsSize.isEmpty()) {
        m_out.word("objw", twipsSize.width());
        m_out.word("objh", twipsSize.height());
    }
    QByteArray stream = object.oleStream;
    if (stream.isEmpty()) {
        Ole1Stream ole;
        ole.formatId = object.linked ? Ole1Stream::kFormatLinked : Ole1Stream::kFormatEmbedded;
        ole.className = object.className.toLatin1();
        ole.topic = object.topic.toLatin1();
        ole.item = object.item.toLatin1();
        ole.nativeData = object.nativeData;
        stream = ole.serialize();
    }
    m_out.groupStart();
    m_out.starWord("objdata");
    m_out.hex(stream);
    m_out.groupEnd();
    if (!object.pictureData.isEmpty()) {
        m_out.groupStart();
        m_out.word("result");
        QSize size = object.pictureSize;
        if (size.isEmpty())
            size = twipsSize / 15;
        if (size.isEmpty())
            size = QSize(32, 32);
        writePicture(object.pictureFormat, object.pictureData, size, QSize());
        m_out.groupEnd();
    }
    m_out.groupEnd();
}

} // namespace

QByteArray RtfTextDocumentWriter::write(const QTextDocument& document)
{
    Writer writer(document);
    return writer.run();
}
