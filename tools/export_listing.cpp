#include "tools/export_listing.h"

#include "olecontainer/tolecontainer.h"
#include "platform/dataset/xml_datapacket.h"
#include "platform/dataset/xml_value_forms.h"
#include "platform/ole/compound_file.h"
#include "platform/richview/rich_list_marker.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/platform_error.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {

struct BodyCounts {
    int pictures = 0;
    int containers = 0;
    int tables = 0;
    QStringList objects; // one line per object container
};

void count(const RichDocument& document, BodyCounts& counts)
{
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if (item.styleNo == rvsPicture || item.styleNo == rvsHotPicture)
            ++counts.pictures;
        if (const auto* container = dynamic_cast<const TOleContainer*>(item.control.get())) {
            ++counts.containers;
            const QByteArray storage = container->storageImage();
            const QString progId = CompoundFile::progId(storage);
            counts.objects.append(QStringLiteral("Objekt %1: Klasse %2, Ansicht %3, Speicher %4 Bytes, SHA-256 %5")
                                      .arg(counts.containers)
                                      .arg(progId.isEmpty() ? QStringLiteral("?") : progId)
                                      .arg(container->DrawAspect())
                                      .arg(storage.size())
                                      .arg(QString::fromLatin1(
                                          QCryptographicHash::hash(storage, QCryptographicHash::Sha256).toHex())));
        }
        if (item.table) {
            ++counts.tables;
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
    return document.plainText([&style](const RichDocument& in, int index) -> QString {
        const RichItem& item = in.item(index);
        if (item.styleNo == rvsListMarker)
            return listMarkerText(in, style, index) + QLatin1Char('\t');
        if (item.styleNo == rvsPicture || item.styleNo == rvsHotPicture)
            return QStringLiteral("[Bild]");
        if (dynamic_cast<const TOleContainer*>(item.control.get()))
            return QStringLiteral("[Objekt]");
        return {};
    });
}

QString dateTimeText(const DataValue& value)
{
    if (const double* number = std::get_if<double>(&value); number && XmlValueForms::isValidDateTime(*number))
        return QString::fromLatin1(XmlValueForms::dateTimeText(*number));
    return QStringLiteral("-");
}

QString text(const DataValue& value)
{
    if (const QString* string = std::get_if<QString>(&value))
        return *string;
    return {};
}

void listBody(const QString& name, const DataValue& value, QStringList& lines)
{
    const QByteArray* bytes = std::get_if<QByteArray>(&value);
    if (!bytes) {
        lines.append(QStringLiteral("  %1: leer").arg(name));
        return;
    }
    RVStyle style;
    RichViewEditor editor(style);
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        editor.loadRVF(buffer);
    } catch (const PlatformError& error) {
        lines.append(QStringLiteral("  %1: nicht lesbar: %2").arg(name, error.message()));
        return;
    }
    BodyCounts counts;
    count(editor.document(), counts);
    lines.append(QStringLiteral("  %1: %2 Bilder, %3 Objekte, %4 Tabellen")
                     .arg(name)
                     .arg(counts.pictures)
                     .arg(counts.containers)
                     .arg(counts.tables));
    for (const QString& line : readerText(editor.document(), style).split(QLatin1Char('\n')))
        lines.append(QStringLiteral("    | ") + line);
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
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const QByteArray bytes = file.readAll();
    const Datapacket packet = XmlDatapacket::read(bytes);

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
