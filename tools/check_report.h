#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What `pultimp-cli check` finds in a document: the pairs the export would make, the warnings
// and where the export would stop. Paragraph numbers count the paragraphs of the prepared
// document from 1 (a table is one paragraph there); 0 means no particular paragraph.
struct CheckReport {
    struct Counts {
        int pictures = 0; // pictures that are no embedded object
        int objects = 0; // live embedded objects
        int objectPictures = 0; // embedded objects that stay pictures
        int tables = 0;
    };
    struct Pair {
        QString task; // the task number as the marker writes it
        int line = 0; // paragraph of the task marker
        QString taskText; // the first 60 characters of the task
        int solutionLine = 0; // paragraph of the solution marker; 0: none
        QString solutionText;
        Counts taskCounts;
        Counts solutionCounts;
        QString action; // "new", "update" or "empty_solution"
        int updatesLine = 0; // for "update": the paragraph of the earlier pair's task marker
    };
    struct Warning {
        QString kind;
        int line = 0;
        QString text; // the paragraph's first words
        QString message; // German
    };
    struct Stop {
        QString message; // the export's own message, lines separated by "\r"
        int line = 0;
        QString text;
        QString reason; // German: why, and what the export then writes
    };

    QString document;
    std::vector<Pair> pairs;
    std::vector<Warning> warnings;
    std::optional<Stop> stop;

    // 0 nothing to warn about, 1 warnings or a stop.
    int exitStatus() const { return warnings.empty() && !stop ? 0 : 1; }
    // "N Aufgaben, M Warnungen"
    QString summary() const;
    // The German report, one line per entry.
    QStringList textLines() const;
    QJsonObject json() const;
};
