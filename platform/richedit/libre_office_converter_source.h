#pragma once

#include "platform/richedit/text_converter_source.h"

#include <QString>

// The document converters of this machine: LibreOffice, when `soffice` is found on the PATH,
// gives one import and one export converter for "doc docx odt".
class LibreOfficeConverterSource : public TextConverterSource {
public:
    // The soffice found on the PATH; empty when there is none.
    static QString findProgram();

    LibreOfficeConverterSource() : m_program(findProgram()) {}
    explicit LibreOfficeConverterSource(QString program) : m_program(std::move(program)) {}

    QList<TextConverterEntry> converters(ConversionDirection direction) const override;

private:
    QString m_program;
};
