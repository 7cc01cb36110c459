/*
 * Walks a document recursively and appends a line for each item to one string that is handed down
 * by reference. dump writes the header and starts at the root frame; frame and frameItem call each
 * other through nested frames and table cells until block writes a text block and its fragments.
 * The indent grows with the depth, so the nesting can be read from the text. Formats at every
 * level go through format, which renders each property with value. A second pass over the blocks
 * then adds the image resources.
 */
#pragma once

#include "platform/rtf/embedded_object.h"

#include <QBrush>
#include <QColor>
#include <QCryptographicHash>
#include <QPen>
#include <QSize>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLength>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

// Everything a QTextDocument holds as one text, for tests and tools that check two ways of
// building a document give the same one: frames and tables with their formats and cell spans,
// per block its format, char format and list, per fragment its text and char format, the
// image resources. Binary data (pictures, objects) shows as size and digest.
namespace TextDocumentDump {

inline QString bytes(const QByteArray& data)
{
    return QStringLiteral("%1 bytes %2")
        .arg(data.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()));
}

// Types with a branch of their own get a fixed notation; the rest fall through to their type name
// and text. The name keeps equal texts of different types apart, as in int:1 and QString:1.
inline QString value(const QVariant& v)
{
    switch (v.metaType().id()) {
    // The alpha value is part of the text: opaque red gives #ffff0000.
    case QMetaType::QColor: return v.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QBrush: {
        const QBrush b = v.value<QBrush>();
        return QStringLiteral("brush(%1,%2)").arg(static_cast<int>(b.style())).arg(b.color().name(QColor::HexArgb));
    }
    case QMetaType::QPen: {
        const QPen p = v.value<QPen>();
        return QStringLiteral("pen(%1,%2,%3)").arg(static_cast<int>(p.style())).arg(p.widthF()).arg(p.color().name(QColor::HexArgb));
    }
    // Without this case the string conversion further down would put the raw bytes into the
    // output.
    case QMetaType::QByteArray: return bytes(v.toByteArray());
    case QMetaType::QSize: return QStringLiteral("%1x%2").arg(v.toSize().width()).arg(v.toSize().height());
    case QMetaType::QStringList: return u'[' + v.toStringList().join(u',') + u']';
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant& item : v.toList())
            parts << value(item);
        return u'(' + parts.join(u',') + u')';
    }
    // 17 significant digits tell any two different doubles apart; 0.1 shows as
    // 0.10000000000000001.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<QTextLength>()) {
        const QTextLength l = v.value<QTextLength>();
        // The raw value needs no maximum width to resolve a percentage: 50 percent shows as
        // len(2,50).
        return QStringLiteral("len(%1,%2)").arg(static_cast<int>(l.type())).arg(l.rawValue(), 0, 'g', 17);
    }
    if (v.metaType() == QMetaType::fromType<QList<QTextLength>>()) {
        QStringList parts;
        for (const QTextLength& l : v.value<QList<QTextLength>>())
            parts << value(QVariant::fromValue(l));
        return u'[' + parts.join(u',') + u']';
    }
    if (v.metaType() == QMetaType::fromType<EmbeddedObject>()) {
        const EmbeddedObject o = v.value<EmbeddedObject>();
        // Each arg call fills the lowest placeholders still open, so the calls must follow the
        // numbering: linked takes %1, the five texts %2 to %6, the aspect %7, and so on to the
        // picture height at %13.
        return QStringLiteral("object(%1,%2,%3,%4,native %5,stream %6,%7,%8x%9,%10,picture %11,%12x%13)")
            .arg(o.linked)
            .arg(o.className, o.topic, o.item, bytes(o.nativeData), bytes(o.oleStream))
            .arg(o.drawAspect)
            .arg(o.sizeTwips.width())
            .arg(o.sizeTwips.height())
            .arg(QString::fromLatin1(o.pictureFormat), bytes(o.pictureData))
            .arg(o.pictureSize.width())
            .arg(o.pictureSize.height());
    }
    if (v.canConvert<QString>())
        return QString::fromLatin1(v.metaType().name()) + u':' + v.toString();
    // Tells only that a value of this type is present, not what it holds. An invalid variant has
    // no type name and shows as :? alone.
    return QString::fromLatin1(v.metaType().name()) + QStringLiteral(":?");
}

inline QString format(const QTextFormat& f)
{
    QStringList parts{QString::number(f.type())};
    // The map is sorted by property key, so the order in which properties were set does not affect
    // the text. An italic char format gives {2 2004=bool:true}, with the key in hexadecimal.
    const QMap<int, QVariant> properties = f.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        parts << QStringLiteral("%1=%2").arg(it.key(), 0, 16).arg(value(it.value()));
    return u'{' + parts.join(u' ') + u'}';
}

inline QString escaped(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == u'\\')
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

inline void block(const QTextBlock& b, const QString& indent, QString& out)
{
    // The length counts the paragraph separator, so an empty block has length 1.
    out += indent + QStringLiteral("block @%1 len %2 %3 char %4").arg(b.position()).arg(b.length())
        .arg(format(b.blockFormat()), format(b.charFormat()));
    // The object index shows which blocks share a list, even where other lists have the same
    // format. Item numbers start at 0.
    if (const QTextList* list = b.textList())
        out += QStringLiteral(" list %1 item %2 %3").arg(list->objectIndex()).arg(list->itemNumber(b)).arg(format(list->format()));
    out += u'\n';
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        out += indent + QStringLiteral("  \"%1\" %2\n").arg(escaped(f.text()), format(f.charFormat()));
    }
}

// Declared ahead because frameItem and frame call each other.
inline void frame(const QTextFrame* f, const QString& indent, QString& out);

inline void frameItem(QTextFrame::iterator it, const QString& indent, QString& out)
{
    // The iterator stands either on a child frame or on a block; a null frame means a block.
    const QTextFrame* child = it.currentFrame();
    if (!child) {
        block(it.currentBlock(), indent, out);
        return;
    }
    // A table is a frame as well, so this test comes before the plain frame branch, which would
    // lose the rows, columns and spans.
    const auto* table = qobject_cast<const QTextTable*>(child);
    if (!table) {
        out += indent + QStringLiteral("frame %1\n").arg(format(child->frameFormat()));
        frame(child, indent + u' ', out);
        return;
    }
    out += indent + QStringLiteral("table %1x%2 %3\n").arg(table->rows()).arg(table->columns()).arg(format(table->format()));
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt returns the merged cell for every position it covers, and only its top left
            // position matches. With a cell at 0,0 spanning two columns, cellAt(0, 1) reports
            // column 0 and is skipped, so its content is written once.
            if (cell.row() != r || cell.column() != c)
                continue; // covered by a merged cell
            out += indent + QStringLiteral(" cell %1,%2 span %3x%4 %5\n").arg(r).arg(c).arg(cell.rowSpan())
                .arg(cell.columnSpan()).arg(format(cell.format()));
            // A cell can hold blocks, frames and further tables, so its items take the same path
            // as those of a frame.
            for (auto inner = cell.begin(); !inner.atEnd(); ++inner)
                frameItem(inner, indent + QStringLiteral("  "), out);
        }
    }
}

inline void frame(const QTextFrame* f, const QString& indent, QString& out)
{
    for (auto it = f->begin(); !it.atEnd(); ++it)
        frameItem(it, indent, out);
}

// The whole document, one line per item.
inline QString dump(const QTextDocument& document)
{
    QString out = QStringLiteral("document %1 blocks %2 characters root %3\n")
                      .arg(document.blockCount())
                      .arg(document.characterCount())
                      .arg(format(document.rootFrame()->frameFormat()));
    frame(document.rootFrame(), QString(), out);
    // The resources the images name, in document order.
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        // An image used several times is listed at each use.
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
            QString shown = value(resource);
            // The digest covers the pixel data as it lies in memory, so the same picture in
            // another pixel format shows differently.
            if (resource.metaType().id() == QMetaType::QImage) {
                const QImage image = resource.value<QImage>();
                shown = QStringLiteral("image %1x%2 %3").arg(image.width()).arg(image.height())
                    .arg(bytes(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes())));
            }
            out += QStringLiteral("resource %1 %2\n").arg(name, shown);
        }
    }
    return out;
}

} // namespace TextDocumentDump
