#include "platform/richedit/libre_office_converter.h"

#include "platform/ui/platform_error.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace {

// Waits up to limit milliseconds for the process to end. A large document takes LibreOffice
// many seconds: the windows go on drawing themselves meanwhile, while the user's input waits,
// as it does behind the busy cursor of any other long step.
bool waitDrawingWindows(QProcess& process, int limit)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return process.state() == QProcess::NotRunning;
}

QByteArray firstBytes(const QString& fileName, int count)
{
    QFile file(fileName);
    // An unreadable file gives the same empty result as an empty one; acceptsFile refuses both.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(count);
}

// The last non-empty line LibreOffice wrote, which names the cause ("Error: source file could
// not be loaded").
QString lastLine(const QByteArray& output)
{
    const QList<QByteArray> lines = output.split('\n');
    // Searched from the end, since the output usually closes with a line break and thus an empty
    // last piece.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray line = it->trimmed();
        if (!line.isEmpty())
            return QString::fromLocal8Bit(line);
    }
    return {};
}

} // namespace

LibreOfficeConverter::LibreOfficeConverter(QString program, QString exportFormat,
                                           std::chrono::milliseconds timeLimit)
    : m_program(std::move(program)), m_exportFormat(std::move(exportFormat)), m_timeLimit(timeLimit)
{
}

bool LibreOfficeConverter::acceptsFile(const QString& fileName) const
{
    // Eight bytes cover the longest signatures tested below: the compound file header, and a byte
    // order mark of three bytes followed by the five of "<?xml".
    const QByteArray head = firstBytes(fileName, 8);
    if (head.isEmpty())
        return false;
    static const QByteArray compoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // RTF named .doc (as Word saves it on request) is left to the built-in RTF reader, which
    // keeps its embedded objects exactly as they are.
    if (head.startsWith(compoundFile) || head.startsWith("PK\x03\x04"))
        return true;
    // A flat OpenDocument file is XML; its name says which kind of document it holds.
    return QFileInfo(fileName).suffix().compare(QLatin1String("fodt"), Qt::CaseInsensitive) == 0
        && (head.startsWith("<?xml") || head.startsWith("\xEF\xBB\xBF<?xml") || head.startsWith("<office"));
}

QByteArray LibreOfficeConverter::importAsRtf(const QString& fileName) const
{
    // The path must be absolute because the process runs in another working directory, where a
    // relative one would point nowhere.
    return convert(QFileInfo(fileName).absoluteFilePath(), QStringLiteral("rtf"), QStringLiteral("rtf"));
}

void LibreOfficeConverter::exportFromRtf(const QByteArray& rtf, const QString& fileName) const
{
    // A folder separate from the one convert makes; it has to live until convert returns, as the
    // input lies in it.
    QTemporaryDir source;
    if (!source.isValid())
        throw PlatformError(QStringLiteral("Kein temporärer Ordner für die Umwandlung: %1").arg(source.errorString()));
    const QString input = source.filePath(QStringLiteral("dokument.rtf"));
    QFile file(input);
    // flush brings a write error, such as a full disk, to light before LibreOffice reads the file.
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size() || !file.flush())
        throw PlatformError(QStringLiteral("Kein temporärer Ordner für die Umwandlung: %1").arg(file.errorString()));
    file.close();

    // The format serves as filter and as suffix of the result, so it must be a bare suffix such as
    // "doc". With "doc:Name" the search for the result would find nothing.
    const QByteArray converted = convert(input, m_exportFormat, m_exportFormat);
    // QSaveFile replaces the target only on commit, so a failed export leaves an existing file as
    // it was.
    QSaveFile target(fileName);
    if (!target.open(QIODevice::WriteOnly) || target.write(converted) != converted.size() || !target.commit())
        throw PlatformError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                .arg(QDir::toNativeSeparators(fileName), target.errorString()));
}

QByteArray LibreOfficeConverter::convert(const QString& input, const QString& filter, const QString& targetSuffix) const
{
    const QString shownName = QDir::toNativeSeparators(input);
    QTemporaryDir work;
    if (!work.isValid())
        throw PlatformError(QStringLiteral("Kein temporärer Ordner für die Umwandlung: %1").arg(work.errorString()));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);

    // The input is an absolute path, so it can never be taken for an option.
    const QStringList arguments{
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"),
        filter,
        QStringLiteral("--outdir"),
        outDir,
        input,
    };

    QProcess process;
    process.setWorkingDirectory(work.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program, arguments);
    if (!process.waitForStarted(30000))
        throw PlatformError(QStringLiteral("LibreOffice (%1) kann nicht gestartet werden: %2")
                                .arg(QDir::toNativeSeparators(m_program), process.errorString()));
    const int limit = static_cast<int>(m_timeLimit.count());
    if (!waitDrawingWindows(process, limit)) {
        process.kill();
        process.waitForFinished(5000);
        throw PlatformError(QStringLiteral("LibreOffice hat \"%1\" nicht innerhalb von %2 Sekunden umgewandelt.")
                                .arg(shownName)
                                .arg((limit + 999) / 1000));
    }
    const QByteArray output = process.readAll();

    // LibreOffice names the result after the input; take the one file it made.
    const QFileInfoList results = QDir(outDir).entryInfoList(
        QStringList{QStringLiteral("*.") + targetSuffix}, QDir::Files);
    if (process.exitStatus() != QProcess::NormalExit || results.size() != 1) {
        const QString reason = lastLine(output);
        throw PlatformError(reason.isEmpty()
                                ? QStringLiteral("LibreOffice konnte \"%1\" nicht umwandeln.").arg(shownName)
                                : QStringLiteral("LibreOffice konnte \"%1\" nicht umwandeln: %2").arg(shownName, reason));
    }
    QFile result(results.front().absoluteFilePath());
    if (!result.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("LibreOffice konnte \"%1\" nicht umwandeln: %2").arg(shownName, result.errorString()));
    return result.readAll();
}
