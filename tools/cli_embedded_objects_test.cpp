// pultimp-cli over a task document with formula objects: OLE1 "Equation.3" objects whose
// native data is a compound file, shown by a metafile. The export file carries each object as
// a container whose storage holds every stream of the source's native data byte for byte, and
// the metafile as its presentation stream.
#include "tools/captured_cli_run.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/testsupport/test_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using oletest::objectRtf;

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Exports a task document of the body through pultimp-cli and returns what inspect lists.
QStringList exportAndInspect(const QByteArray& body)
{
    QTemporaryDir root;
    EXPECT_TRUE(root.isValid());
    const QString previous = QDir::currentPath();
    const QString base = root.filePath(QStringLiteral("Lehrpult"));
    QDir().mkpath(base + QStringLiteral("/word_import"));
    QDir().mkpath(base + QStringLiteral("/data/system"));
    EXPECT_TRUE(QFile::copy(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"),
        base + QStringLiteral("/data/system/qdx.xml")));
    QDir::setCurrent(base + QStringLiteral("/word_import"));

    QFile document(QStringLiteral("formeln.rtf"));
    EXPECT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + body + "}");
    document.close();

    CapturedCliRun cli;
    const QString target = base + QStringLiteral("/export_import/formeln.xml");
    EXPECT_EQ(cli.run({QStringLiteral("export"), QStringLiteral("formeln.rtf"), QStringLiteral("--user"), QStringLiteral("Anna"),
                  QStringLiteral("--subject"), QStringLiteral("Mathe"), QStringLiteral("--out"), target}),
        0)
        << cli.err.join(u'\n').toStdString();
    EXPECT_EQ(cli.run({QStringLiteral("inspect"), target}), 0) << cli.err.join(u'\n').toStdString();
    QDir::setCurrent(previous);
    return cli.out;
}

} // namespace

TEST(CliEmbeddedObjectsTest, InspectListsEveryContainerWithTheStreamsOfTheSourcesNativeData)
{
    // The contents differ, so swapped objects show up as different hashes. The 9000 characters lie
    // above 4096 bytes, the usual limit below which a compound file packs streams into its mini
    // stream.
    const QByteArray natives[] = {oletest::equationStorage("a^2+b^2=c^2"), oletest::equationStorage("x=-b/2a"),
        oletest::equationStorage(QByteArray(9000, 'm')), oletest::equationStorage("\\int f")};
    // "\'f6" is "ö" in the ANSI code page, which gives "lösung=". Objects stand in a task, in a
    // solution and side by side in one task, and natives is in document order.
    const QStringList out = exportAndInspect("aufgabe=1\\par Zeige " + objectRtf(natives[0]) + "\\par l\\'f6sung=1\\par Nach "
        + objectRtf(natives[1]) + "\\par aufgabe=2\\par " + objectRtf(natives[2]) + objectRtf(natives[3])
        + "\\par l\\'f6sung=2\\par fertig\\par");

    // Per object its streams, in the order of the objects: lesson 1 task, solution; lesson 2
    // task with two objects.
    QStringList listed;
    QStringList expected;
    for (const QString& line : out) {
        // One "Objekt" entry per object ties the stream lines behind it to that object; without it
        // a stream listed under the wrong neighbour could go unnoticed.
        if (line.contains(QStringLiteral("Klasse Equation.3, Ansicht 1")))
            listed.append(QStringLiteral("Objekt"));
        else if (line.startsWith(QStringLiteral("      Strom ")) || line.startsWith(QStringLiteral("      Darstellung")))
            listed.append(line.trimmed());
    }
    for (const QByteArray& native : natives) {
        expected.append(QStringLiteral("Objekt"));
        // The expected lines come from the input storage itself, in the order
        // CompoundFile::streams gives, so a reordered stream fails the test as well as a changed
        // byte.
        const auto streams = CompoundFile::streams(native);
        ASSERT_TRUE(streams);
        for (const CompoundFile::Stream& stream : *streams)
            expected.append(QStringLiteral("Strom %1: %2 Bytes, SHA-256 %3")
                                .arg(stream.path == QStringLiteral("\001CompObj") ? QStringLiteral("\\1CompObj") : stream.path)
                                .arg(stream.data.size())
                                .arg(sha256(stream.data)));
        expected.append(QStringLiteral("Darstellung: Metadatei, 1270 x 529 HIMETRIC, Ansicht 1"));
    }
    // Beside them the presentation stream the container added, one per object.
    EXPECT_EQ(listed.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("Strom \\2OlePres000: ")); }), 4);
    // removeIf above both counted and took out the added presentation streams, so this comparison
    // sees just the source's streams.
    EXPECT_EQ(listed, expected) << out.join(u'\n').toStdString();
}

TEST(CliEmbeddedObjectsTest, InspectNamesTheClassFromTheClassIdWhenCompObjNamesNone)
{
    // Current Office objects name no ProgID in "\1CompObj"; their class id tells the class.
    const auto storage = [](const QString& userType, const QByteArray& classId) {
        return CompoundFile::build({{QStringLiteral("\001CompObj"), CompoundFile::compObjStream(userType, QString(), QString())},
                                       {QStringLiteral("Package"), QByteArray("PK\x03\x04 Inhalt")}},
            classId);
    };
    const QByteArray excel = storage(QStringLiteral("Microsoft Excel Worksheet"), QByteArray::fromHex("3008020000000000C000000000000046"));
    const QByteArray powerPoint = storage(QStringLiteral("Microsoft PowerPoint Presentation"),
        QByteArray::fromHex("F4554FCF878F474D80BB5808164BB3F8"));
    const QByteArray unknown = storage(QStringLiteral("Etwas"), QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    const QByteArray packageNative = QByteArray::fromHex("0200") + "datei.txt" + '\0' + QByteArray(20, 'p');
    const QByteArray packageRtf = objectRtf(packageNative, "Package");
    const QStringList out = exportAndInspect("aufgabe=1\\par " + objectRtf(excel) + objectRtf(powerPoint) + objectRtf(unknown)
        + packageRtf + "\\par l\\'f6sung=1\\par fertig\\par");
    QStringList classes;
    for (const QString& line : out) {
        const qsizetype at = line.indexOf(QStringLiteral("Klasse "));
        if (at >= 0)
            classes.append(line.mid(at + 7).section(u',', 0, 0));
    }
    EXPECT_EQ(classes, (QStringList{QStringLiteral("Excel.Sheet.12"), QStringLiteral("PowerPoint.Show.12"),
                           QStringLiteral("{33221100-5544-7766-8899-AABBCCDDEEFF}"), QStringLiteral("Package")}))
        << out.join(u'\n').toStdString();
    // The Package's native data behind its length, byte for byte.
    QByteArray native(4, '\0');
    qToLittleEndian<quint32>(quint32(packageNative.size()), native.data());
    native += packageNative;
    EXPECT_TRUE(out.contains(QStringLiteral("      Strom \\1Ole10Native: %1 Bytes, SHA-256 %2").arg(native.size()).arg(sha256(native))))
        << out.join(u'\n').toStdString();
}
