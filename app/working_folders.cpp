#include "app/working_folders.h"

#include "platform/system/same_file.h"

#include <QDir>
#include <QFile>

namespace {

// Only A to Z are lower-cased; umlauts and every other character stay, so the copy has the
// same length as the original.
QString lowerAsciiLetters(const QString& text)
{
    QString lowered = text;
    for (QChar& c : lowered) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lowered;
}

} // namespace

std::optional<WorkingFolders> WorkingFolders::fromCurrentFolder(const QString& p, QChar separator)
{
    const QString marker = QString(separator) + QStringLiteral("word_import");
    const qsizetype found = lowerAsciiLetters(p).indexOf(marker);
    if (found < 0)
        return std::nullopt;
    WorkingFolders folders;
    folders.baseFolder = p.left(found + 1);
    folders.dataFolder = folders.baseFolder + QStringLiteral("data") + separator;
    return folders;
}

QString currentFolderAsStarted(const QByteArray& pwd, const QString& resolved)
{
    // A shell keeps PWD as the user walked, through links; getcwd resolves them, so a link named
    // word_import would fail the folder rule. PWD is only taken when it is the same folder (it
    // may be stale, inherited from a parent that started us elsewhere).
    if (!pwd.startsWith('/'))
        return QDir::toNativeSeparators(resolved);
    const QString named = QDir::cleanPath(QFile::decodeName(pwd));
    if (!isSameFile(resolved, named))
        return QDir::toNativeSeparators(resolved);
    return QDir::toNativeSeparators(named);
}

QString currentFolderAsStarted()
{
    return currentFolderAsStarted(qgetenv("PWD"), QDir::currentPath());
}

QString invalidFolderMessage()
{
    return QStringLiteral("Dieser Ordner ist ungültig.\r"
                          "Das Programm muss im Unterordner\r"
                          "\"\\word_import\" ausgeführt werden.\r"
                          "Das Programm wird jetzt beendet.");
}
