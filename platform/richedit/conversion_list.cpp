/*
 * Chooses a conversion for a file and produces a QTextDocument from it. The constructor puts in
 * the two built-in readers, registerSystemConverters appends what the source lists, and everything
 * else only reads that list. load first proves that the file opens, then asks conversionFor for an
 * entry, and either lets the entry's converter turn the file into RTF or reads the bytes itself.
 * Converted and plain RTF both end in SourceDocumentReader::readRtf. Until
 * registerSystemConverters has run, Word and OpenDocument files find no converter.
 */
#include "platform/richedit/conversion_list.h"

#include "platform/richedit/libre_office_converter_source.h"
#include "platform/richedit/source_document_reader.h"
#include "platform/ui/file_reason.h"
#include "platform/ui/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <algorithm>

namespace {

// A built-in entry serves both directions and keeps an empty path and a null converter, so code
// must check kind before using converter.
ConversionList::Conversion builtIn(ConversionList::Kind kind, const QString& description, const QString& extension)
{
    ConversionList::Conversion conversion;
    conversion.kind = kind;
    conversion.imports = true;
    conversion.exports = true;
    conversion.description = description;
    conversion.extensions = QStringList{extension};
    return conversion;
}

QString cannotOpenText(const QString& fileName, const QString& systemText)
{
    // Both values go into one arg call, so a file name that itself contains "%2" is not filled in
    // a second time.
    return QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
        .arg(QDir::toNativeSeparators(fileName), unreadableFileReason(fileName, systemText));
}

// Word and OpenDocument files, which only a converter reads.
bool needsConverter(const QString& extension)
{
    // The comparison is case-sensitive, so the caller has to pass the extension in lower case and
    // without the dot.
    static const QStringList kExtensions{QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("dot"),
                                         QStringLiteral("dotx"), QStringLiteral("odt"), QStringLiteral("fodt")};
    return kExtensions.contains(extension);
}

} // namespace

QString ConversionList::Conversion::filter() const
{
    switch (kind) {
    case Kind::RtfReader:
        return QStringLiteral("Rich Text Format (*.rtf)|*.rtf");
    case Kind::PlainTextReader:
        return QStringLiteral("Plain text (*.txt)|*.txt");
    case Kind::SystemConverter:
        break;
    }
    // The visible half separates patterns with "; ", the half the dialog matches against with ";"
    // alone.
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return description + QStringLiteral(" (") + patterns.join(QStringLiteral("; ")) + QStringLiteral(")|")
        + patterns.join(QLatin1Char(';'));
}

ConversionList::ConversionList(std::shared_ptr<const TextConverterSource> systemSource)
    : m_systemSource(std::move(systemSource))
{
    // The RTF reader has to stay first: conversionFor takes the front entry as its fallback.
    m_conversions.push_back(builtIn(Kind::RtfReader, QStringLiteral("Rich Text Format"), QStringLiteral("rtf")));
    m_conversions.push_back(builtIn(Kind::PlainTextReader, QStringLiteral("Plain text"), QStringLiteral("txt")));
}

ConversionList& ConversionList::global()
{
    // Built on the first call, which is also when the PATH is searched for soffice, once for the
    // whole process.
    static ConversionList list(std::make_shared<LibreOfficeConverterSource>());
    return list;
}

void ConversionList::registerSystemConverters()
{
    if (m_registered)
        return;
    // Set before the source is looked at, so a list without a source also counts as registered.
    m_registered = true;
    if (!m_systemSource)
        return;
    // Imports come before exports, and a converter offered for both directions becomes two
    // entries, each serving one direction.
    for (const ConversionDirection direction : {ConversionDirection::Import, ConversionDirection::Export}) {
        for (const TextConverterEntry& entry : m_systemSource->converters(direction)) {
            // The test runs over the whole string, before it is split. An entry without a
            // converter is dropped here, which lets load call the converter of a system entry
            // without a check.
            if (!entry.extensions.contains(QStringLiteral("doc"), Qt::CaseSensitive) || !entry.converter)
                continue;
            Conversion conversion;
            conversion.kind = Kind::SystemConverter;
            conversion.imports = direction == ConversionDirection::Import;
            conversion.exports = direction == ConversionDirection::Export;
            conversion.description = entry.name;
            // Doubled blanks leave no empty extension: "doc  dot" gives "doc" and "dot".
            conversion.extensions = entry.extensions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            conversion.path = entry.path;
            conversion.converter = entry.converter;
            // Growing the vector can move its elements, so a reference obtained from conversionFor
            // or conversions before registration must not be kept.
            m_conversions.push_back(std::move(conversion));
        }
    }
}

QString ConversionList::filterList(ConversionDirection direction) const
{
    QStringList filters;
    for (const Conversion& conversion : m_conversions) {
        if (direction == ConversionDirection::Import ? conversion.imports : conversion.exports)
            filters.append(conversion.filter());
    }
    return filters.join(QLatin1Char('|'));
}

const ConversionList::Conversion& ConversionList::conversionFor(const QString& fileName) const
{
    // Only the part after the last dot counts: "a.b.DOC" gives "doc", a name without a dot gives
    // an empty string.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const Conversion* rtfReader = &m_conversions.front();
    for (const Conversion& conversion : m_conversions) {
        // A break leaves only the switch, so a file that one entry declines is offered to the
        // next.
        switch (conversion.kind) {
        case Kind::RtfReader: {
            if (extension != QLatin1String("rtf"))
                break;
            QFile file(fileName);
            if (file.open(QIODevice::ReadOnly) && file.read(5).toLower() == "{\\rtf")
                return conversion;
            break;
        }
        case Kind::PlainTextReader:
            // The content is not looked at: a .txt file holding RTF code is shown as plain text.
            if (extension == QLatin1String("txt"))
                return conversion;
            break;
        case Kind::SystemConverter:
            // The file is handed to acceptsFile last, after the cheap tests. Entries made for
            // export are passed over even when they list the extension.
            if (conversion.imports && conversion.converter
                && conversion.extensions.contains(extension, Qt::CaseInsensitive)
                && conversion.converter->acceptsFile(fileName))
                return conversion;
            break;
        }
    }
    return *rtfReader;
}

QString ConversionList::converterMissingText(const QString& fileName)
{
    return QStringLiteral("Die Datei \"%1\" ist ein Word- oder OpenDocument-Dokument: zum Öffnen wird LibreOffice "
                          "benötigt, das auf diesem Rechner nicht installiert ist.")
        .arg(QDir::toNativeSeparators(fileName));
}

bool ConversionList::importConverterLists(const QString& extension) const
{
    // Asks only whether the extension is listed, not whether the file is accepted. That lets load
    // tell a missing converter from a converter that refused a damaged file.
    return std::any_of(m_conversions.begin(), m_conversions.end(), [&extension](const Conversion& conversion) {
        return conversion.kind == Kind::SystemConverter && conversion.imports
            && conversion.extensions.contains(extension, Qt::CaseInsensitive);
    });
}

std::unique_ptr<QTextDocument> ConversionList::load(const QString& fileName) const
{
    // This first opening only serves the error message. conversionFor treats a file it cannot open
    // as unclaimed and would give no reason.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(cannotOpenText(fileName, file.errorString()));
    file.close();

    const Conversion& conversion = conversionFor(fileName);
    // The converter gets the path, not the bytes, and its PlatformError passes through unchanged.
    if (conversion.kind == Kind::SystemConverter)
        return SourceDocumentReader::readRtf(conversion.converter->importAsRtf(fileName));

    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(cannotOpenText(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll reports no failure itself; without this test a read error would look like an empty
    // or short file.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(SourceDocumentReader::loadFailedText());
    // A Word or OpenDocument file that no converter of this machine even lists would only fail
    // in the RTF reader; the user is told what is missing instead. (Such a file in RTF, as Word
    // saves it on request, is read as before.)
    const QString extension = QFileInfo(fileName).suffix().toLower();
    // conversionFor checks the header only for names ending in .rtf, so it is checked here for the
    // others. Example: "a.docx" starting with "PK" and no converter listing "docx" gives the
    // LibreOffice message.
    if (conversion.kind == Kind::RtfReader && needsConverter(extension) && !bytes.left(5).toLower().startsWith("{\\rtf")
        && !importConverterLists(extension))
        throw PlatformError(converterMissingText(fileName));
    if (conversion.kind == Kind::PlainTextReader)
        return SourceDocumentReader::readPlainText(bytes);
    return SourceDocumentReader::readRtf(bytes);
}
