#pragma once

#include "platform/htmlhelp/chm_library.h"
#include "platform/htmlhelp/chm_system_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One open help file (.chm). Paths inside it are absolute ("/Pultimp.htm"); chmlib compares them
// without regard to case. The archive keeps the library loaded while it is open.
class ChmArchive {
public:
    // Objects larger than this are not read (a damaged directory can claim any length).
    static constexpr qint64 kMaxObjectSize = 64 * 1024 * 1024;

    // nullptr when the file cannot be opened as a help file.
    static std::unique_ptr<ChmArchive> open(std::shared_ptr<ChmLibrary> library, const QString& fileName);

    ~ChmArchive();
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    const QString& fileName() const { return m_fileName; }
    bool contains(const QString& path) const;
    // The object's bytes; nullopt when it is missing, larger than kMaxObjectSize or unreadable.
    std::optional<QByteArray> read(const QString& path) const;
    // The paths of all ordinary files, in the archive's order.
    QStringList files() const;
    const ChmSystemInfo& systemInfo() const { return m_systemInfo; }

private:
    ChmArchive(std::shared_ptr<ChmLibrary> library, chmFile* file, QString fileName);

    std::shared_ptr<ChmLibrary> m_library;
    chmFile* m_file = nullptr;
    QString m_fileName;
    ChmSystemInfo m_systemInfo;
};
