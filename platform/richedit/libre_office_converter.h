#pragma once

#include "platform/richedit/text_converter.h"

#include <QString>

#include <chrono>

// LibreOffice as a text converter: each conversion runs `soffice --headless --convert-to` with
// an argument list (never through a shell) in a private temporary folder with a private user
// profile, so that a LibreOffice the user has open is neither used nor disturbed. A conversion
// that does not end within the time limit is killed.
class LibreOfficeConverter : public TextConverter {
public:
    static constexpr std::chrono::seconds kDefaultTimeLimit{120};

    // program: the soffice executable; exportFormat: the target of exportFromRtf ("doc").
    explicit LibreOfficeConverter(QString program, QString exportFormat = QStringLiteral("doc"),
                                  std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    // Word documents (a compound file), Office Open XML and OpenDocument files (a zip
    // archive), flat OpenDocument text (XML, named .fodt); not RTF, which the built-in reader
    // takes.
    bool acceptsFile(const QString& fileName) const override;
    QByteArray importAsRtf(const QString& fileName) const override;
    void exportFromRtf(const QByteArray& rtf, const QString& fileName) const override;

    const QString& program() const { return m_program; }

private:
    // Converts input into the format named by filter inside a fresh private folder and returns
    // the bytes of the result. Throws PlatformError with the failure text.
    QByteArray convert(const QString& input, const QString& filter, const QString& targetSuffix) const;

    QString m_program;
    QString m_exportFormat;
    std::chrono::milliseconds m_timeLimit;
};
