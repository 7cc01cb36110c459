/*
 * Offers LibreOffice to the conversion list as one entry per direction, or nothing when no program
 * is known.
 */
#include "platform/richedit/libre_office_converter_source.h"

#include "platform/richedit/libre_office_converter.h"

#include <QStandardPaths>

QString LibreOfficeConverterSource::findProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QList<TextConverterEntry> LibreOfficeConverterSource::converters(ConversionDirection direction) const
{
    if (m_program.isEmpty())
        return {};
    TextConverterEntry entry;
    // Contains "doc", which registerSystemConverters requires before it takes an entry.
    entry.extensions = QStringLiteral("doc docx odt fodt");
    entry.name = direction == ConversionDirection::Import ? QStringLiteral("Word-Dokument über LibreOffice")
                                                          : QStringLiteral("Word 97-2003 über LibreOffice");
    entry.path = m_program;
    // A new converter for each call, with the default export format "doc" and the default time
    // limit.
    entry.converter = std::make_shared<LibreOfficeConverter>(m_program);
    return {entry};
}
