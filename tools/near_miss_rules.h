#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Paragraphs a teacher most likely meant as task or solution markers but that the splitter does
// not take as they are meant. The rules only look; they never change what the export does. They
// err toward silence: ordinary text that merely contains "Aufgabe" or "Lösung" is no finding,
// only a paragraph that is nothing but a marker written wrongly, or a marker whose number or
// words the splitter reads differently from how they look.
namespace NearMissRules {

// One paragraph as the splitter sees it: the texts of its text items (format runs) in order.
struct Paragraph {
    QStringList runs;
    bool inTableCell = false;
};

struct Finding {
    QString rule; // the rule's id
    QString message; // German: what was found and what the splitter makes of it
    // The number the paragraph seems to mean (task_word, solution_word), else empty.
    QString number;
};

struct Rule {
    const char* id;
    Paragraph example; // a paragraph the rule reports
    const char* meaning;
};

// The rules, in the order they are tried; the first that matches gives the finding.
const std::vector<Rule>& rules();

std::optional<Finding> inspect(const Paragraph& paragraph);

} // namespace NearMissRules
