/*
 * Checks the converter mostly without LibreOffice: small shell scripts take its place as the
 * program, so that slow, silent and missing programs can be produced at will. The scripts and the
 * input documents are written into a temporary folder, and a failure is compared by the text of
 * the PlatformError it raises. The last test needs a real soffice and is skipped where none is
 * found.
 */
#include "platform/richedit/libre_office_converter.h"
#include "platform/richedit/libre_office_converter_source.h"

#include "platform/ui/platform_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    // Scripts and documents share this helper; the scripts need the execute permission, or
    // QProcess could not start them.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// Returns the text of the PlatformError that run throws. A run that ends normally gives "<no
// error>", which then shows up in the failed expectation; other exceptions pass through.
QString failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const PlatformError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

TEST(LibreOfficeConverterTest, SourceGivesOneImportAndOneExportConverterForWordAndOpenDocument)
{
    // Passing an empty string picks the constructor that takes a program, so the PATH of the test
    // machine plays no part.
    const LibreOfficeConverterSource none{QString()};
    EXPECT_TRUE(none.converters(ConversionDirection::Import).isEmpty());
    const LibreOfficeConverterSource some{QStringLiteral("/opt/office/soffice")};
    for (const ConversionDirection direction : {ConversionDirection::Import, ConversionDirection::Export}) {
        const QList<TextConverterEntry> entries = some.converters(direction);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.front().extensions, QStringLiteral("doc docx odt fodt"));
        EXPECT_EQ(entries.front().path, QStringLiteral("/opt/office/soffice"));
    }
}

TEST(LibreOfficeConverterTest, AcceptsWordZipAndFlatOpenDocumentFilesOnly)
{
    const QTemporaryDir dir;
    const LibreOfficeConverter converter(QStringLiteral("soffice"));
    // The letter r is no hex digit, so the last escape before "rest" ends where it should and the
    // signature bytes stay exact.
    EXPECT_TRUE(converter.acceptsFile(writeFile(dir, QStringLiteral("a.doc"), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest")));
    EXPECT_TRUE(converter.acceptsFile(writeFile(dir, QStringLiteral("b.docx"), "PK\x03\x04rest")));
    EXPECT_FALSE(converter.acceptsFile(writeFile(dir, QStringLiteral("c.doc"), "{\\rtf1 }")));
    EXPECT_FALSE(converter.acceptsFile(writeFile(dir, QStringLiteral("d.doc"), "Hello")));
    // A file that cannot be opened yields no first bytes, which counts as not accepted rather than
    // as an error.
    EXPECT_FALSE(converter.acceptsFile(dir.filePath(QStringLiteral("missing.doc"))));
    EXPECT_TRUE(converter.acceptsFile(writeFile(dir, QStringLiteral("e.fodt"), "<?xml version=\"1.0\"?><office:document")));
    // The content begins like that of e.fodt; only the suffix makes the difference, because an XML
    // head alone does not tell the kind of document.
    EXPECT_FALSE(converter.acceptsFile(writeFile(dir, QStringLiteral("f.doc"), "<?xml version=\"1.0\"?>")));
}

TEST(LibreOfficeConverterTest, AConversionThatDoesNotEndInTimeIsStoppedWithItsText)
{
    const QTemporaryDir dir;
    const QString slow = writeFile(dir, QStringLiteral("slow-office"), "#!/bin/sh\nsleep 30\n");
    // Four bytes are enough here: importAsRtf does not ask acceptsFile, and the script never reads
    // the input.
    const QString input = writeFile(dir, QStringLiteral("a.doc"), "\xD0\xCF\x11\xE0");
    const LibreOfficeConverter converter(slow, QStringLiteral("doc"), std::chrono::milliseconds(300));
    const QString message = failureOf([&] { converter.importAsRtf(input); });
    // The limit is rounded up to whole seconds: (300 + 999) / 1000 gives 1, where plain division
    // would report 0.
    EXPECT_TRUE(message.contains(QStringLiteral("nicht innerhalb von 1 Sekunden"))) << message.toStdString();
}

TEST(LibreOfficeConverterTest, WindowsGoOnDrawingWhileLibreOfficeConverts)
{
    // A fake LibreOffice that takes its time and then writes the RTF where it was told to.
    const QTemporaryDir dir;
    // The script drops arguments until --outdir comes first, so $2 is the output folder. The file
    // must end in .rtf and be the only one, as convert looks for exactly that. The four
    // backslashes reach the shell as two, and printf writes one.
    const QString office = writeFile(dir, QStringLiteral("slow-office"),
                                      "#!/bin/sh\nsleep 0.5\n"
                                      "while [ \"$1\" != --outdir ]; do shift; done\n"
                                      "printf '{\\\\rtf1 ok}' > \"$2/a.rtf\"\n");
    const QString input = writeFile(dir, QStringLiteral("a.doc"), "\xD0\xCF\x11\xE0");
    const LibreOfficeConverter converter(office);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // Half a second has room for about 25 ticks of 20 ms. They are counted only if the wait runs
    // an event loop, and asking for more than 5 leaves slack for a busy machine.
    timer.start(20);
    EXPECT_EQ(converter.importAsRtf(input), QByteArray("{\\rtf1 ok}"));
    EXPECT_GT(ticks, 5);
}

TEST(LibreOfficeConverterTest, AConversionWithoutResultReportsLibreOfficesLastLine)
{
    const QTemporaryDir dir;
    // The exit code is 0, so the failure is recognised by the empty output folder alone. The
    // reason comes from the standard output.
    const QString failing = writeFile(dir, QStringLiteral("bad-office"),
                                      "#!/bin/sh\necho 'Error: source file could not be loaded'\nexit 0\n");
    const QString input = writeFile(dir, QStringLiteral("a.doc"), "\xD0\xCF\x11\xE0");
    const LibreOfficeConverter converter(failing);
    const QString message = failureOf([&] { converter.importAsRtf(input); });
    EXPECT_TRUE(message.endsWith(QStringLiteral(": Error: source file could not be loaded"))) << message.toStdString();
    // Here the program does not exist, so the error arises at the start of the process, before any
    // waiting for a result.
    const QString missing = failureOf([&] { LibreOfficeConverter(dir.filePath(QStringLiteral("none"))).importAsRtf(input); });
    EXPECT_TRUE(missing.startsWith(QStringLiteral("LibreOffice"))) << missing.toStdString();
}

TEST(LibreOfficeConverterTest, RoundTripsAWordDocumentThroughLibreOffice)
{
    const QString program = LibreOfficeConverterSource::findProgram();
    if (program.isEmpty())
        GTEST_SKIP() << "soffice is not on the PATH: LibreOffice conversions are not tested";
    const QTemporaryDir dir;
    const LibreOfficeConverter converter(program);
    const QString doc = dir.filePath(QStringLiteral("aufgaben.doc"));
    converter.exportFromRtf("{\\rtf1\\ansi aufgabe=1\\par L\\'f6sung=1 Zw\\'f6lf\\par}", doc);
    // For a .doc name only a compound file or a zip archive is accepted, so this shows that the
    // export did not simply leave RTF under that name.
    ASSERT_TRUE(converter.acceptsFile(doc));
    const QByteArray rtf = converter.importAsRtf(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.left(40).toStdString();
    EXPECT_TRUE(rtf.contains("aufgabe=1"));
}

} // namespace
