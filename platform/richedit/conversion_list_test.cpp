/*
 * Tests ConversionList with fake converters and files written to temporary folders, so no
 * LibreOffice is needed. The helpers build entries, sources and files. The tests then cover the
 * filter text, registration, the choice of a conversion, and finally load with its error messages
 * and text decoding. A list shows its converters only after registerSystemConverters, so the tests
 * that use converters call it first.
 */
#include "platform/richedit/conversion_list.h"

#include "platform/ui/platform_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// A converter that records nothing and answers as told.
class FakeConverter : public TextConverter {
public:
    // Stands in for the check of the file's content; the fake never opens the file.
    bool accepts = true;
    QByteArray rtf = "{\\rtf1 converted}";
    QString failure; // thrown by importAsRtf when set

    bool acceptsFile(const QString&) const override { return accepts; }
    QByteArray importAsRtf(const QString&) const override
    {
        // Thrown as PlatformError, the type load documents for a converter that fails.
        if (!failure.isEmpty())
            throw PlatformError(failure);
        return rtf;
    }
    void exportFromRtf(const QByteArray&, const QString&) const override {}
};

TextConverterEntry entry(const QString& extensions, const QString& name, std::shared_ptr<FakeConverter> converter = {})
{
    // Without a converter argument the entry gets a fresh fake, never null, so whether it is
    // registered depends on its extensions alone. The name "Word" gives the path C:\conv\Word.cnv.
    return TextConverterEntry{extensions, name, QStringLiteral("C:\\conv\\") + name + QStringLiteral(".cnv"),
                              converter ? converter : std::make_shared<FakeConverter>()};
}

// The source is returned as a shared pointer, so a test can keep it and change its entries after
// the list was built.
std::shared_ptr<FixedTextConverterSource> source(QList<TextConverterEntry> imports, QList<TextConverterEntry> exports)
{
    auto fixed = std::make_shared<FixedTextConverterSource>();
    fixed->importConverters = std::move(imports);
    fixed->exportConverters = std::move(exports);
    return fixed;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    // The bytes are flushed and the file closed when this object goes out of scope, before the
    // path is used by the caller.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

TEST(ConversionListTest, FilterListsNameTheBuiltInReadersThenEachConverter)
{
    // The two directions get different converters, so a filter that turned up in the wrong
    // direction would be noticed.
    ConversionList list(source({entry(QStringLiteral("doc"), QStringLiteral("Word Import"))},
                               {entry(QStringLiteral("doc dot"), QStringLiteral("Word"))}));
    // Before registration only the built-in readers are named.
    EXPECT_EQ(list.filterList(ConversionDirection::Export),
              QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Plain text (*.txt)|*.txt"));
    list.registerSystemConverters();
    EXPECT_EQ(list.filterList(ConversionDirection::Export),
              QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Plain text (*.txt)|*.txt|Word (*.doc; *.dot)|*.doc;*.dot"));
    EXPECT_EQ(list.filterList(ConversionDirection::Import),
              QStringLiteral("Rich Text Format (*.rtf)|*.rtf|Plain text (*.txt)|*.txt|Word Import (*.doc)|*.doc"));
}

// Each case offers one export converter next to the two built-in readers, so the list has three
// entries when it is taken and two when it is not.
TEST(ConversionListTest, OnlyConvertersWithLowerCaseDocInTheirExtensionsAreRegisteredOnce)
{
    struct Case {
        QString extensions;
        bool registered;
    };
    const Case cases[] = {
        {QStringLiteral("doc"), true},
        {QStringLiteral("docx"), true},
        {QStringLiteral("wpd doc"), true},
        {QStringLiteral("xdocs"), true}, // "doc" anywhere
        {QStringLiteral("DOC"), false},
        {QStringLiteral("Doc"), false},
        {QStringLiteral("wri wpd"), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        auto fixed = source({}, {entry(c.extensions, QStringLiteral("Conv"))});
        ConversionList list(fixed);
        list.registerSystemConverters();
        // The extensions are printed on failure because all cases share this line.
        EXPECT_EQ(list.conversions().size(), c.registered ? 3u : 2u) << c.extensions.toStdString();
        // This entry would qualify. If the second call asked the source again, the size would grow
        // by at least one.
        fixed->exportConverters.append(entry(QStringLiteral("doc"), QStringLiteral("Late")));
        list.registerSystemConverters(); // a second call does nothing
        EXPECT_EQ(list.conversions().size(), c.registered ? 3u : 2u) << c.extensions.toStdString();
    }
    // A null source is allowed and leaves the two built-in readers.
    ConversionList none(nullptr);
    none.registerSystemConverters();
    EXPECT_EQ(none.conversions().size(), 2u);
}

TEST(ConversionListTest, ConversionIsChosenByExtensionInListOrder)
{
    const QTemporaryDir dir;
    // Upper case in both the name and the header; both comparisons have to ignore it.
    const QString rtf = writeFile(dir, QStringLiteral("a.RTF"), "{\\RTF1 x}");
    // Named .rtf but without the header, so the RTF reader does not claim it in its own step.
    const QString fakeRtf = writeFile(dir, QStringLiteral("b.rtf"), "plain words");
    // RTF code under a .txt name: the name decides.
    const QString text = writeFile(dir, QStringLiteral("c.txt"), "{\\rtf1 x}");
    const QString word = writeFile(dir, QStringLiteral("d.doc"), "\xD0\xCF\x11\xE0");
    const QString unknown = writeFile(dir, QStringLiteral("e.xyz"), "whatever");

    auto accepting = std::make_shared<FakeConverter>();
    auto refusing = std::make_shared<FakeConverter>();
    refusing->accepts = false;
    // The export converter also lists "rtf" and accepts everything. It would take b.rtf if
    // conversionFor forgot to check the direction.
    ConversionList list(source({entry(QStringLiteral("doc"), QStringLiteral("Word"), accepting)},
                               {entry(QStringLiteral("rtf doc"), QStringLiteral("WordOut"), accepting)}));
    list.registerSystemConverters();

    EXPECT_EQ(list.conversionFor(rtf).kind, ConversionList::Kind::RtfReader);
    EXPECT_EQ(list.conversionFor(fakeRtf).kind, ConversionList::Kind::RtfReader); // nobody claims it
    EXPECT_EQ(list.conversionFor(text).kind, ConversionList::Kind::PlainTextReader);
    EXPECT_EQ(list.conversionFor(word).kind, ConversionList::Kind::SystemConverter);
    // Both system entries list "doc"; the description proves that the import entry was taken.
    EXPECT_EQ(list.conversionFor(word).description, QStringLiteral("Word"));
    EXPECT_EQ(list.conversionFor(unknown).kind, ConversionList::Kind::RtfReader);

    // An import converter listing "rtf" takes an .rtf file without the RTF header.
    ConversionList rtfConverter(source({entry(QStringLiteral("rtf doc"), QStringLiteral("Any"), accepting)}, {}));
    rtfConverter.registerSystemConverters();
    EXPECT_EQ(rtfConverter.conversionFor(fakeRtf).kind, ConversionList::Kind::SystemConverter);
    // The RTF reader stands earlier in the list, so a genuine RTF file never reaches the
    // converter.
    EXPECT_EQ(rtfConverter.conversionFor(rtf).kind, ConversionList::Kind::RtfReader);

    // A converter that refuses the file leaves it to the RTF reader.
    ConversionList refused(source({entry(QStringLiteral("doc"), QStringLiteral("Word"), refusing)}, {}));
    refused.registerSystemConverters();
    EXPECT_EQ(refused.conversionFor(word).kind, ConversionList::Kind::RtfReader);
}

// Three files fail at three points: d.doc in the converter, g.rtf in the RTF reader, and
// bericht.doc when it is opened.
TEST(ConversionListTest, LoadReportsTheFailureOfEachStage)
{
    const QTemporaryDir dir;
    const QString word = writeFile(dir, QStringLiteral("d.doc"), "\xD0\xCF\x11\xE0");
    // The length is given because the data begins with a zero byte; without it QByteArray would
    // stop there and be empty.
    const QString garbage = writeFile(dir, QStringLiteral("g.rtf"), QByteArray("\x00\x01\x02 no rtf", 10));
    auto failing = std::make_shared<FakeConverter>();
    failing->failure = QStringLiteral("Der Konverter ist abgestürzt.");
    ConversionList list(source({entry(QStringLiteral("doc"), QStringLiteral("Word"), failing)}, {}));
    list.registerSystemConverters();

    // Returns a marker text when nothing is thrown, so an unexpected success shows up as a
    // readable difference.
    auto messageOf = [&list](const QString& path) -> QString {
        try {
            list.load(path);
        } catch (const PlatformError& error) {
            return error.message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(messageOf(word), QStringLiteral("Der Konverter ist abgestürzt."));
    // The extension "rtf" is not one that needs a converter, so the general stream message appears
    // and not the LibreOffice one.
    EXPECT_EQ(messageOf(garbage), QStringLiteral("Das Laden des Streams ist misslungen"));
    // This file is never written, so load stops at its first attempt to open it.
    const QString missing = messageOf(dir.filePath(QStringLiteral("bericht.doc")));
    EXPECT_TRUE(missing.contains(QStringLiteral("bericht.doc"))) << missing.toStdString();
    EXPECT_TRUE(missing.endsWith(QStringLiteral("Die Datei gibt es nicht."))) << missing.toStdString();
}

TEST(ConversionListTest, AWordOrOpenDocumentFileWithoutAConverterSaysThatLibreOfficeIsNeeded)
{
    const QTemporaryDir dir;
    // Made without a source, like a machine without LibreOffice.
    ConversionList none;
    none.registerSystemConverters();
    // The list is a parameter here because a second list, with a converter, is tested further
    // down.
    auto messageOf = [](const ConversionList& list, const QString& path) -> QString {
        try {
            list.load(path);
        } catch (const PlatformError& error) {
            return error.message();
        }
        return QStringLiteral("<no error>");
    };
    // "c.ODT" checks that the extension is lower-cased before it is looked up.
    for (const char* name : {"a.doc", "b.docx", "c.ODT", "d.fodt"}) {
        SCOPED_TRACE(name);
        // The blank after \x04 ends the hexadecimal escape.
        const QString path = writeFile(dir, QString::fromLatin1(name), "PK\x03\x04 zip");
        EXPECT_EQ(messageOf(none, path), ConversionList::converterMissingText(path));
        EXPECT_TRUE(ConversionList::converterMissingText(path).contains(QStringLiteral("LibreOffice")));
        EXPECT_TRUE(ConversionList::converterMissingText(path).contains(QDir::toNativeSeparators(path)));
    }
    // An RTF file named .doc still loads; damaged RTF and unknown kinds keep the stream message.
    EXPECT_EQ(messageOf(none, writeFile(dir, QStringLiteral("rtf.doc"), "{\\rtf1\\ansi Text\\par}")),
              QStringLiteral("<no error>"));
    // "xyz" is not a Word or OpenDocument extension, so installing LibreOffice is not suggested.
    EXPECT_EQ(messageOf(none, writeFile(dir, QStringLiteral("e.xyz"), "PK\x03\x04 zip")),
              QStringLiteral("Das Laden des Streams ist misslungen"));
    // A converter that lists the extension but refuses the file: the file is damaged, not the
    // machine lacking a converter.
    auto refusing = std::make_shared<FakeConverter>();
    refusing->accepts = false;
    ConversionList listed(source({entry(QStringLiteral("doc docx"), QStringLiteral("Word"), refusing)}, {}));
    listed.registerSystemConverters();
    // The converter lists "docx", so the file goes on to the RTF reader, which fails on its
    // content.
    EXPECT_EQ(messageOf(listed, writeFile(dir, QStringLiteral("f.docx"), "kaputt")),
              QStringLiteral("Das Laden des Streams ist misslungen"));
}

TEST(ConversionListTest, PlainTextIsReadAsUtf8OrWindows1252)
{
    const QTemporaryDir dir;
    // Holds all three kinds of line end, CR LF, a lone CR and a lone LF; each has to become one
    // line break.
    const QString utf8 = writeFile(dir, QStringLiteral("u.txt"), "Lösung\r\nzwei\rdrei\n");
    // The byte F6 followed by "s" is not valid UTF-8, so the text has to be read as Windows-1252,
    // where F6 is "ö" and 80 is the euro sign.
    const QString ansi = writeFile(dir, QStringLiteral("a.txt"), "L\xF6sung \x80");
    // No registration is needed, since the plain-text reader is built in.
    ConversionList list;
    EXPECT_EQ(list.load(utf8)->toPlainText(), QStringLiteral("Lösung\nzwei\ndrei\n"));
    EXPECT_EQ(list.load(ansi)->toPlainText(), QStringLiteral("Lösung €"));
}

} // namespace
