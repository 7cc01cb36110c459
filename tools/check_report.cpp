/*
 * Turns a finished check report into its two printed forms, German lines for a reader and one JSON
 * object for programs. Both go through the pairs, the warnings and the optional stop, and both
 * take their closing counts from summary(), so the two forms agree. The helpers at the top phrase
 * counts, places and actions. A paragraph number of 0 or less means that there is no place to
 * name: the text leaves it out and the JSON has null.
 */
#include "tools/check_report.h"

#include <QJsonArray>

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\u201e%1\u201c").arg(text);
}

// Only 1 takes the singular, so 0 gives "0 Bilder". The words are read as UTF-8.
QString counted(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromUtf8(count == 1 ? one : many));
}

QString countsText(const CheckReport::Counts& counts)
{
    return QStringList { counted(counts.pictures, "Bild", "Bilder"),
        counted(counts.objects, "Objekt", "Objekte"),
        counted(counts.objectPictures, "Objekt als Bild", "Objekte als Bild"),
        counted(counts.tables, "Tabelle", "Tabellen") }
        .join(QStringLiteral(", "));
}

QString place(int line, const QString& text)
{
    if (line <= 0)
        return {};
    return text.isEmpty() ? QStringLiteral("Absatz %1").arg(line)
                          : QStringLiteral("Absatz %1 %2").arg(line).arg(quoted(text));
}

// Any action other than the two tested here reads as a new lesson, so a new kind of action needs
// its own branch. updatesLine is used only for "update".
QString actionText(const CheckReport::Pair& pair)
{
    if (pair.action == QLatin1String("update"))
        return QStringLiteral("ersetzt die Lektion aus Absatz %1").arg(pair.updatesLine);
    if (pair.action == QLatin1String("empty_solution"))
        return QStringLiteral("neue Lektion mit leerer L\u00f6sung");
    return QStringLiteral("neue Lektion");
}

QJsonObject countsJson(const CheckReport::Counts& counts)
{
    return QJsonObject { { QStringLiteral("pictures"), counts.pictures },
        { QStringLiteral("objects"), counts.objects },
        { QStringLiteral("object_pictures"), counts.objectPictures },
        { QStringLiteral("tables"), counts.tables } };
}

// Null keeps a missing place from looking like a paragraph number.
QJsonValue lineJson(int line)
{
    return line > 0 ? QJsonValue(line) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString CheckReport::summary() const
{
    // Counts pairs and warnings only; a stop does not show in these numbers.
    return QStringLiteral("%1 Aufgaben, %2 Warnungen").arg(pairs.size()).arg(warnings.size());
}

QStringList CheckReport::textLines() const
{
    QStringList lines;
    lines.append(QStringLiteral("Pr\u00fcfung von %1").arg(quoted(document)));
    for (const Pair& pair : pairs) {
        const auto range = [](const QString& text, const CheckReport::Counts& counts) {
            return text.isEmpty() ? QStringLiteral("leer")
                                  : QStringLiteral("%1 (%2)").arg(quoted(text), countsText(counts));
        };
        const QString solution = pair.solutionLine > 0
            ? QStringLiteral("L\u00f6sung (Absatz %1) %2")
                  .arg(pair.solutionLine)
                  .arg(range(pair.solutionText, pair.solutionCounts))
            : QStringLiteral("keine L\u00f6sung");
        // The last three texts go into a single arg() call, which fills them in one pass. In
        // chained calls, a "%5" typed in the document would be taken for a placeholder.
        lines.append(QStringLiteral("Aufgabe %1, Absatz %2: %3; Aufgabe %4; %5")
                         .arg(pair.task)
                         .arg(pair.line)
                         .arg(actionText(pair), range(pair.taskText, pair.taskCounts), solution));
    }
    for (const Warning& warning : warnings) {
        const QString where = place(warning.line, warning.text);
        lines.append(QStringLiteral("Warnung%1: %2")
                         .arg(where.isEmpty() ? QString() : QStringLiteral(", ") + where, warning.message));
    }
    if (stop) {
        const QString where = place(stop->line, stop->text);
        lines.append(QStringLiteral("Der Export h\u00e4lt an%1 mit der Meldung:")
                         .arg(where.isEmpty() ? QString() : QStringLiteral(", ") + where));
        // Messages of the program separate their lines by \r; each part becomes an indented line
        // of its own, with the reason after them.
        for (const QString& part : stop->message.split(QLatin1Char('\r')))
            lines.append(QStringLiteral("  ") + part);
        lines.append(QStringLiteral("  ") + stop->reason);
    }
    lines.append(summary());
    return lines;
}

QJsonObject CheckReport::json() const
{
    QJsonArray pairList;
    for (const Pair& pair : pairs) {
        QJsonObject object { { QStringLiteral("task"), pair.task }, { QStringLiteral("line"), pair.line },
            { QStringLiteral("task_text"), pair.taskText },
            { QStringLiteral("solution_line"), lineJson(pair.solutionLine) },
            { QStringLiteral("solution_text"), pair.solutionText },
            { QStringLiteral("task_counts"), countsJson(pair.taskCounts) },
            { QStringLiteral("solution_counts"), countsJson(pair.solutionCounts) },
            { QStringLiteral("action"), pair.action } };
        // The key is present only for updates, so readers must not expect it in the other pairs.
        if (pair.action == QLatin1String("update"))
            object.insert(QStringLiteral("updates_line"), pair.updatesLine);
        pairList.append(object);
    }
    QJsonArray warningList;
    for (const Warning& warning : warnings)
        warningList.append(QJsonObject { { QStringLiteral("kind"), warning.kind },
            { QStringLiteral("line"), lineJson(warning.line) }, { QStringLiteral("text"), warning.text },
            { QStringLiteral("message"), warning.message } });
    // Stays null when the export would run through, so the "stop" key is always there to be
    // tested.
    QJsonValue stopValue(QJsonValue::Null);
    if (stop)
        stopValue = QJsonObject { { QStringLiteral("message"), stop->message },
            { QStringLiteral("line"), lineJson(stop->line) }, { QStringLiteral("text"), stop->text },
            { QStringLiteral("reason"), stop->reason } };
    // QJsonObject keeps its keys sorted, so the order written here does not decide the order of
    // the output.
    return QJsonObject { { QStringLiteral("document"), document }, { QStringLiteral("pairs"), pairList },
        { QStringLiteral("warnings"), warningList }, { QStringLiteral("stop"), stopValue },
        { QStringLiteral("summary"), summary() } };
}
