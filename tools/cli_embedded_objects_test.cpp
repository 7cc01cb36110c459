// pultimp-cli over a task document with formula objects: OLE1 "Equation.3" objects whose
// native data is a compound file, shown by a metafile. The export file carries each object as
// a container whose storage holds every stream of the source's native data byte for byte, and
// the metafile as its presentation stream.
#include "tools/cli_command.h"

#include "platform/ole/ole_test_objects.h"
#include "platform/rtf/ole1_stream.h"
#include "platform/testsupport/test_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray objectRtf(const QByteArray& storage)
{
    Ole1Stream stream;
    stream.className = "Equation.3";
    stream.nativeData = storage;
    return "{\\object\\objemb{\\*\\objclass Equation.3}\\objw720\\objh300{\\*\\objdata " + stream.serialize().toHex()
        + "}{\\result{\\pict\\wmetafile8\\picw1270\\pich529\\picwgoal720\\pichgoal300 "
        + oletest::formulaMetafile().toHex() + "}}}";
}

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(CliEmbeddedObjectsTest, InspectListsEveryContainerWithTheStreamsOfTheSourcesNativeData)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString previous = QDir::currentPath();
    const QString base = root.filePath(QStringLiteral("Lehrpult"));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/word_import")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/data/system")));
    ASSERT_TRUE(QFile::copy(testpaths::sourceDir() + QStringLiteral("/data/qdx.xml"),
        base + QStringLiteral("/data/system/qdx.xml")));
    ASSERT_TRUE(QDir::setCurrent(base + QStringLiteral("/word_import")));

    const QByteArray natives[] = {oletest::equationStorage("a^2+b^2=c^2"), oletest::equationStorage("x=-b/2a"),
        oletest::equationStorage(QByteArray(9000, 'm')), oletest::equationStorage("\\int f")};
    QFile document(QStringLiteral("formeln.rtf"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}aufgabe=1\\par Zeige " + objectRtf(natives[0])
        + "\\par l\\'f6sung=1\\par Nach " + objectRtf(natives[1]) + "\\par aufgabe=2\\par " + objectRtf(natives[2])
        + objectRtf(natives[3]) + "\\par l\\'f6sung=2\\par fertig\\par}");
    document.close();

    QStringList out, err;
    const auto run = [&](const QStringList& arguments) {
        out.clear();
        err.clear();
        CliCommand command([&](const QString& line) { out.append(line); }, [&](const QString& line) { err.append(line); });
        return command.run(arguments);
    };
    const QString target = base + QStringLiteral("/export_import/formeln.xml");
    EXPECT_EQ(run({QStringLiteral("export"), QStringLiteral("formeln.rtf"), QStringLiteral("--user"), QStringLiteral("Anna"),
                  QStringLiteral("--subject"), QStringLiteral("Mathe"), QStringLiteral("--out"), target}),
        0)
        << err.join(u'\n').toStdString();
    EXPECT_EQ(run({QStringLiteral("inspect"), target}), 0) << err.join(u'\n').toStdString();
    QDir::setCurrent(previous);

    // Per object its streams, in the order of the objects: lesson 1 task, solution; lesson 2
    // task with two objects.
    QStringList listed;
    QStringList expected;
    for (const QString& line : out) {
        if (line.contains(QStringLiteral("Klasse Equation.3, Ansicht 1")))
            listed.append(QStringLiteral("Objekt"));
        else if (line.startsWith(QStringLiteral("      Strom ")) || line.startsWith(QStringLiteral("      Darstellung")))
            listed.append(line.trimmed());
    }
    for (const QByteArray& native : natives) {
        expected.append(QStringLiteral("Objekt"));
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
    EXPECT_EQ(listed, expected) << out.join(u'\n').toStdString();
}
