/*
 * Reads an export file whole, parses it into records and turns each record into indented German
 * text lines; the file is only read. The positions of the needed fields are looked up once, before
 * the first record, so a missing field stops the listing with an exception. Each body is loaded
 * into a temporary editor and walked twice: count gathers the totals and the prepared table and
 * object lines in one shared BodyCounts, then readerText makes the visible text. A body that fails
 * to load with a PlatformError costs only its own lines, and the listing goes on.
 */
#include "tools/export_listing.h"

#include "platform/ui/file_reason.h"

#include "olecontainer/tolecontainer.h"
#include "platform/dataset/xml_datapacket.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ole/compound_file.h"
#include "platform/ole/ole_class_ids.h"
#include "platform/ole/ole_presentation_stream.h"
#include "platform/richview/rich_list_marker.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <map>

namespace {

// One instance is passed by reference through the whole recursion of count, so numbering runs on
// across nested tables instead of restarting in each cell.
struct BodyCounts {
    int pictures = 0;
    int containers = 0;
    int tables = 0;
    QStringList objects; // one line per object container
    QStringList tableLooks; // one line per look of a table row
};

// The looks of a table: its indent, then for each row that has any one line a look: the least
// height, each cell's background ("-" for none), each cell's vertical alignment.
void listTableLooks(const RichTable& table, int number, QStringList& lines)
{
    // Indexed by the numeric value of RichCellAlignment, so the order must follow that enum; a
    // value without an entry here would read past the array.
    static const QString kAlignments[] = {QStringLiteral("oben"), QStringLiteral("Mitte"), QStringLiteral("unten")};
    if (table.leftIndent > 0)
        lines.append(QStringLiteral("Tabelle %1, Einzug: %2 Pixel").arg(number).arg(table.leftIndent));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const QString row = QStringLiteral("Tabelle %1, Zeile %2, ").arg(number).arg(r + 1);
        if (table.rowHeight(r) > 0)
            lines.append(row + QStringLiteral("Höhe: mindestens %1 Pixel").arg(table.rowHeight(r)));
        // Every cell adds an entry, even one without a background, so that the position in the
        // line tells the column: three cells with only the middle one red give "- #ff0000 -". The
        // flags below then drop the line when no cell in the row differs from the default.
        QStringList colors;
        QStringList alignments;
        bool shaded = false;
        bool aligned = false;
        for (const RichTableCell& cell : table.rows[r]) {
            shaded = shaded || cell.background.isValid();
            aligned = aligned || cell.verticalAlignment != RichCellAlignment::Top;
            colors.append(cell.background.isValid() ? cell.background.name() : QStringLiteral("-"));
            alignments.append(kAlignments[int(cell.verticalAlignment)]);
        }
        if (shaded)
            lines.append(row + QStringLiteral("Hintergrund: ") + colors.join(u' '));
        if (aligned)
            lines.append(row + QStringLiteral("senkrecht: ") + alignments.join(u' '));
    }
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The class the storage names: its "\1CompObj" ProgID, else the class its root's id stands
// for, else the id itself; "?" when it names none.
QString classText(const QByteArray& storage)
{
    if (const QString progId = CompoundFile::progId(storage); !progId.isEmpty())
        return progId;
    // A root id that cannot be had becomes an empty array, so both lookups below must accept an
    // empty id.
    const QByteArray id = CompoundFile::rootClassId(storage).value_or(QByteArray());
    if (const QString progId = OleClassIds::progIdOf(id); !progId.isEmpty())
        return progId;
    // The text form swaps the bytes of the first three groups: an id stored as 00 11 22 33 44 55
    // 66 77 and so on reads {33221100-5544-7766-...}.
    return OleClassIds::isNull(id) ? QStringLiteral("?") : OleClassIds::text(id);
}

// A stream name as it can be read: control characters (as in "\1CompObj") as a backslash and
// their number.
QString readableName(const QString& name)
{
    QString out;
    // The number is decimal and unpadded: U+0001 becomes "\1" and U+001F becomes "\31".
    for (const QChar c : name)
        out += c.unicode() < 0x20 ? u'\\' + QString::number(c.unicode()) : QString(c);
    return out;
}

// The lines under an object: each stream of its storage, and the presentation a reader
// without the object's server draws.
QStringList storageLines(const QByteArray& storage)
{
    QStringList lines;
    const auto streams = CompoundFile::streams(storage);
    // Without a stream list this one line stands for the whole storage, and no presentation is
    // looked for.
    if (!streams) {
        lines.append(QStringLiteral("  Speicher nicht lesbar"));
        return lines;
    }
    for (const CompoundFile::Stream& stream : *streams)
        lines.append(QStringLiteral("  Strom %1: %2 Bytes, SHA-256 %3")
                         .arg(readableName(stream.path))
                         .arg(stream.data.size())
                         .arg(sha256(stream.data)));
    // Any picture format other than "wmf" is labelled a bitmap here, so a further format would
    // need its own case.
    if (const auto presentation = OlePresentationStream::fromStorage(storage))
        lines.append(QStringLiteral("  Darstellung: %1, %2 x %3 HIMETRIC, Ansicht %4")
                         .arg(presentation->picture.format == "wmf" ? QStringLiteral("Metadatei") : QStringLiteral("Bitmap (DIB)"))
                         .arg(presentation->extentHimetric.width())
                         .arg(presentation->extentHimetric.height())
                         .arg(presentation->aspect));
    else
        lines.append(QStringLiteral("  Darstellung: keine"));
    return lines;
}

// Walks the items in order and goes down into table cells where they occur. A table gets its
// number before its cells are visited: an outer table is 1, one nested in it 2, and the next outer
// one 3. Each cell must have a document, because the pointer is followed unchecked.
void count(const RichDocument& document, BodyCounts& counts)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if (item.styleNo == rvsPicture || item.styleNo == rvsHotPicture)
            ++counts.pictures;
        // An item without a control gives a null pointer here and is passed over.
        if (const auto* container = dynamic_cast<const TOleContainer*>(item.control.get())) {
            ++counts.containers;
            const QByteArray storage = container->storageImage();
            counts.objects.append(QStringLiteral("Objekt %1: Klasse %2, Ansicht %3, Speicher %4 Bytes, SHA-256 %5")
                                      .arg(counts.containers)
                                      .arg(classText(storage))
                                      .arg(container->DrawAspect())
                                      .arg(storage.size())
                                      .arg(sha256(storage)));
            // These lines bring two spaces of their own and listBody adds four, so streams stand
            // six deep, the indent the embedded object test searches for.
            counts.objects.append(storageLines(storage));
        }
        if (item.table) {
            listTableLooks(*item.table, ++counts.tables, counts.tableLooks);
            for (const auto& row : item.table->rows)
                for (const RichTableCell& cell : row)
                    count(*cell.document, counts);
        }
    }
}

// The document's text as a reader sees it: list paragraphs begin with their label and a tab,
// pictures and object containers stand as "[Bild]" and "[Objekt]" where they stand.
QString readerText(const RichDocument& document, const RVStyle& style)
{
    // Counted forward once per document (the lesson's own and each table cell's).
    std::map<const RichDocument*, RichListNumbers> numbers;
    return document.plainText([&style, &numbers](const RichDocument& in, int index) -> QString {
        const RichItem& item = in.item(index);
        // The list numbers are built at the first marker met in a document and reused for its
        // later ones. The document's address is the key because an index only has meaning within
        // its own document, and cells have theirs.
        if (item.styleNo == rvsListMarker)
            return numbers.try_emplace(&in, in, style).first->second.markerText(index) + QLatin1Char('\t');
        if (item.styleNo == rvsPicture || item.styleNo == rvsHotPicture)
            return QStringLiteral("[Bild]");
        if (dynamic_cast<const TOleContainer*>(item.control.get()))
            return QStringLiteral("[Objekt]");
        return {};
    });
}

QString dateTimeText(const DataValue& value)
{
    // The type is tested first, so the range check never follows a null pointer; a value of
    // another type and an invalid number both end as "-".
    if (const double* number = std::get_if<double>(&value); number && XmlValueForms::isValidDateTime(*number))
        return QString::fromLatin1(XmlValueForms::dateTimeText(*number));
    return QStringLiteral("-");
}

// A value that holds no string gives an empty text, so its label still appears with nothing behind
// it.
QString text(const DataValue& value)
{
    if (const QString* string = std::get_if<QString>(&value))
        return *string;
    return {};
}

void listBody(const QString& name, const DataValue& value, QStringList& lines)
{
    // Only a value of another type counts as "leer"; a byte array of length zero still goes to the
    // loader.
    const QByteArray* bytes = std::get_if<QByteArray>(&value);
    if (!bytes) {
        lines.append(QStringLiteral("  %1: leer").arg(name));
        return;
    }
    // Declared before the editor that is built on it, so it is destroyed after it.
    RVStyle style;
    RichViewEditor editor(style);
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        editor.loadRVF(buffer);
    } catch (const PlatformError& error) {
        // Both texts go in with one arg call, so a "%1" inside the error message is not taken for
        // a placeholder.
        lines.append(QStringLiteral("  %1: nicht lesbar: %2").arg(name, error.message()));
        return;
    }
    BodyCounts counts;
    // Must run before the heading line is made, since that line already shows the totals.
    count(editor.document(), counts);
    lines.append(QStringLiteral("  %1: %2 Bilder, %3 Objekte, %4 Tabellen")
                     .arg(name)
                     .arg(counts.pictures)
                     .arg(counts.containers)
                     .arg(counts.tables));
    // An empty document still gives one line with the bare bar, because splitting an empty string
    // yields one empty part.
    for (const QString& line : readerText(editor.document(), style).split(QLatin1Char('\n')))
        lines.append(QStringLiteral("    | ") + line);
    for (const QString& look : counts.tableLooks)
        lines.append(QStringLiteral("    ") + look);
    for (const QString& object : counts.objects)
        lines.append(QStringLiteral("    ") + object);
}

} // namespace

namespace ExportListing {

QStringList inspect(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                                .arg(QDir::toNativeSeparators(fileName), unreadableFileReason(fileName, file.errorString())));
    const QByteArray bytes = file.readAll();
    const Datapacket packet = XmlDatapacket::read(bytes);

    // The positions in this list are the numbers passed to value() below, so a new name belongs at
    // the end or those calls must change too.
    const QStringList names{QStringLiteral("Clausur"), QStringLiteral("Lesson"), QStringLiteral("Indent"),
                            QStringLiteral("Autornew"), QStringLiteral("Desc1"), QStringLiteral("Body1"),
                            QStringLiteral("Body2")};
    std::vector<int> index;
    for (const QString& name : names) {
        index.push_back(packet.definition.indexOf(name));
        if (index.back() < 0)
            throw PlatformError(QStringLiteral("\"%1\" ist keine Exportdatei für Lehrpult: das Feld %2 fehlt.")
                                    .arg(QDir::toNativeSeparators(fileName), name));
    }
    // Stored documents recreate their object containers by class name.
    TOleContainer::registerClass();

    QStringList lines;
    lines.append(QStringLiteral("%1 Lektionen in %2").arg(packet.records.size()).arg(QDir::toNativeSeparators(fileName)));
    int number = 0;
    for (const DataRecord& record : packet.records) {
        // Goes from list position to column to value: if "Indent" was found in column 5, value(2)
        // reads column 5 of the record. The return type is spelled out because a plain lambda
        // would return a copy, whole body included.
        auto value = [&](int field) -> const DataValue& { return record.values.at(std::size_t(index[std::size_t(field)])); };
        lines.append(QStringLiteral("Lektion %1: Clausur=%2 Lesson=%3 Indent=%4")
                         .arg(++number)
                         .arg(dateTimeText(value(0)), dateTimeText(value(1)), text(value(2))));
        lines.append(QStringLiteral("  Benutzer: ") + text(value(3)));
        lines.append(QStringLiteral("  Fach: ") + text(value(4)));
        listBody(QStringLiteral("Body1"), value(5), lines);
        listBody(QStringLiteral("Body2"), value(6), lines);
    }
    return lines;
}

} // namespace ExportListing
