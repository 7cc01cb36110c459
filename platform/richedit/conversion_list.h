#pragma once

#include "platform/richedit/text_converter.h"
#include "platform/richedit/text_converter_source.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTextDocument;

// The conversion list of the source editor: the built-in RTF reader, the built-in plain-text
// reader and the machine's text converters, in that order. The program has one list per
// process (global()), filled with the system's converters once; tests make lists of their own
// over a TextConverterSource of their own. Not thread-safe: used on the user-interface thread.
class ConversionList {
public:
    enum class Kind { RtfReader, PlainTextReader, SystemConverter };

    struct Conversion {
        Kind kind = Kind::RtfReader;
        bool imports = false;
        bool exports = false;
        QString description;
        QStringList extensions; // without the dot
        QString path;           // the converter's path; empty for the built-in readers
        std::shared_ptr<const TextConverter> converter; // only for system converters

        // "Description|pattern": the built-in readers have their fixed text; a converter
        // 'Word' with 'doc dot' gives 'Word (*.doc; *.dot)|*.doc;*.dot'.
        QString filter() const;
    };

    // systemSource lists the machine's converters for registerSystemConverters (may be null:
    // a machine without converters).
    explicit ConversionList(std::shared_ptr<const TextConverterSource> systemSource = {});

    // The process-wide list, over the document converters installed on this machine.
    static ConversionList& global();

    // Adds each listed converter whose "Extensions" contain the letters "doc" (lower case,
    // anywhere) for the direction it is listed under. Only the first call does anything.
    void registerSystemConverters();
    bool systemConvertersRegistered() const { return m_registered; }

    const std::vector<Conversion>& conversions() const { return m_conversions; }

    // The filters of every conversion that serves the direction, joined by vertical bars,
    // without a trailing bar.
    QString filterList(ConversionDirection direction) const;

    // The conversion that reads the file, chosen by its extension (lower-cased, without the
    // dot) in list order: "rtf" goes to the RTF reader when the file begins with "{\rtf"
    // (any case), "txt" to the plain-text reader, an extension an import converter lists to
    // that converter when it accepts the file; a file no conversion claims is read as RTF.
    const Conversion& conversionFor(const QString& fileName) const;

    // Reads the file through its conversion into a new document. Throws PlatformError: the
    // file cannot be opened (its message names the file and why), a converter fails (the
    // converter's own text), a Word or OpenDocument file that is no RTF finds no converter
    // listing its extension (converterMissingText), the content cannot be read ("Das Laden des
    // Streams ist misslungen").
    std::unique_ptr<QTextDocument> load(const QString& fileName) const;

    // The one line naming the file and saying that LibreOffice is needed to open it.
    static QString converterMissingText(const QString& fileName);

private:
    bool importConverterLists(const QString& extension) const;

    std::shared_ptr<const TextConverterSource> m_systemSource;
    std::vector<Conversion> m_conversions;
    bool m_registered = false;
};
