/*
 * Finds paragraphs that look like a marker but will not be read as one, and words a German message
 * about each. inspect() drops ordinary paragraphs after a cheap look at their characters, then
 * walks table() and returns the first finding. The checks are free functions that see one
 * paragraph and share no state; they leave the rule id empty and inspect() fills it in. rules()
 * hands out the descriptions from the same table, so an id, its example and its check stay
 * together.
 */
#include "tools/near_miss_rules.h"

#include "extract/marker_text.h"

#include <QRegularExpression>

namespace {

using NearMissRules::Finding;
using NearMissRules::Paragraph;

// Passes over leading spaces and accepts ASCII digits only, so " 3" is true. An empty text or one
// of spaces alone gives false; a true result therefore also tells the caller that the text is not
// empty.
bool startsWithDigit(const QString& text)
{
    for (const QChar c : text) {
        if (c == u' ')
            continue;
        return c >= u'0' && c <= u'9';
    }
    return false;
}

// Spaces are skipped only before the first digit; a later one ends the number, so " 12 3" gives
// "12". The result is empty when anything else comes first.
QString leadingDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c == u' ' && digits.isEmpty())
            continue;
        if (c < u'0' || c > u'9')
            break;
        digits.append(c);
    }
    return digits;
}

// The digits right after the first "lösung=" of the text (spaces passed over), or empty.
QString solutionDigits(const QString& text)
{
    // The position is found in the lowered copy but used on the original text, so lowering must
    // not move any character. 7 is the length of "lösung=".
    const qsizetype at = MarkerText::lowerAToZ(text).indexOf(QStringLiteral("l\u00f6sung="));
    return at < 0 ? QString() : leadingDigits(text.mid(at + 7));
}

QString joined(const Paragraph& paragraph)
{
    return paragraph.runs.join(QString());
}

// Looks at each run alone. The checks use it both ways: a marker in a table cell needs such a run,
// while the split and word rules step back when there is one.
bool anyRunIsMarker(const Paragraph& paragraph)
{
    for (const QString& run : paragraph.runs) {
        if (MarkerText::isTaskMarker(run) || MarkerText::isSolutionMarker(run))
            return true;
    }
    return false;
}

// Only a run that is a marker by itself counts; one split over several runs of a cell stays
// silent, because markerSplitAcrossRuns() declines cells too.
std::optional<Finding> markerInTableCell(const Paragraph& p)
{
    if (!p.inTableCell || !anyRunIsMarker(p))
        return std::nullopt;
    return Finding { {},
        QStringLiteral("Die Markierung steht in einer Tabellenzelle und wird dort nicht erkannt."), {} };
}

// Compares the runs with their joined text: no run is a marker, yet together they make one, as
// "auf" and "gabe=3" do.
std::optional<Finding> markerSplitAcrossRuns(const Paragraph& p)
{
    if (p.inTableCell || p.runs.size() < 2 || anyRunIsMarker(p))
        return std::nullopt;
    const QString text = joined(p);
    // A task marker counts only with a readable number, so "auf" and "gabe=" without digits do not
    // pass here. A solution marker needs none.
    const bool task = MarkerText::isTaskMarker(text) && !MarkerText::readTaskNumber(text).isEmpty();
    if (!task && !MarkerText::isSolutionMarker(text))
        return std::nullopt;
    return Finding { {},
        QStringLiteral(
            "Die Markierung ist uneinheitlich formatiert (mehrere Formatabschnitte) und wird nicht "
            "erkannt: schreiben Sie sie in einer Schrift und Formatierung."),
        {} };
}

// Walks neighbouring pairs of runs and tells two cases apart: "aufgabe=" then "3" has no number at
// all, "aufgabe=1" then "2" is read as 1 instead of 12. It does not ask about table cells, since
// markerInTableCell() comes earlier in table() and has already reported a marker run there.
std::optional<Finding> taskNumberInOtherRun(const Paragraph& p)
{
    for (qsizetype i = 0; i + 1 < p.runs.size(); ++i) {
        const QString& run = p.runs[i];
        // startsWithDigit() also ensures that the next run is not empty, which the calls of
        // front() below rely on.
        if (!MarkerText::isTaskMarker(run) || !startsWithDigit(p.runs[i + 1]))
            continue;
        const QString digits = MarkerText::readTaskNumber(run);
        if (digits.isEmpty()) // "aufgabe=" then " 3" in one run would read 3: the spaces do not matter
            return Finding { {},
                QStringLiteral(
                    "Die Nummer \u201e%1\u201c ist anders formatiert als \u201eaufgabe=\u201c und wird "
                    "nicht gelesen: der Export h\u00e4lt hier an.")
                    .arg(leadingDigits(p.runs[i + 1])),
                {} };
        // Cut short only where the digits run on: in one run a space would end the number too.
        if (run.endsWith(digits) && p.runs[i + 1].front() >= u'0' && p.runs[i + 1].front() <= u'9')
            return Finding { {},
                QStringLiteral(
                    "Nur \u201e%1\u201c wird als Nummer gelesen; \u201e%2\u201c ist anders formatiert "
                    "und geh\u00f6rt nicht mehr zur Nummer.")
                    .arg(digits, leadingDigits(p.runs[i + 1])),
                {} };
    }
    return std::nullopt;
}

std::optional<Finding> solutionNumberInOtherRun(const Paragraph& p)
{
    for (qsizetype i = 0; i + 1 < p.runs.size(); ++i) {
        const QString& run = p.runs[i];
        // A solution marker with digits of its own is complete, whatever the next run holds, so
        // "lösung=2" followed by "5" is no finding.
        if (MarkerText::isTaskMarker(run) || !MarkerText::isSolutionMarker(run)
            || !solutionDigits(run).isEmpty() || !startsWithDigit(p.runs[i + 1]))
            continue;
        return Finding { {},
            QStringLiteral("Die Nummer \u201e%1\u201c ist anders formatiert als \u201el\u00f6sung=\u201c und "
                           "z\u00e4hlt nicht: die Markierung tr\u00e4gt f\u00fcr den Export keine Nummer.")
                .arg(leadingDigits(p.runs[i + 1])),
            {} };
    }
    return std::nullopt;
}

std::optional<Finding> markerTooFarBack(const Paragraph& p)
{
    // The group takes at least two characters from the start of the run, none of them a letter, so
    // "Siehe aufgabe=3" cannot match. Its length goes into the message: "1. aufgabe=12" gives 3.
    static const QRegularExpression kLate(QStringLiteral("^([^\\p{L}]{2,}?)aufgabe= *\\d"));
    if (p.inTableCell)
        return std::nullopt;
    for (const QString& run : p.runs) {
        if (MarkerText::isTaskMarker(run) || MarkerText::isSolutionMarker(run))
            continue;
        const QRegularExpressionMatch match = kLate.match(MarkerText::lowerAToZ(run));
        if (match.hasMatch())
            return Finding { {},
                QStringLiteral(
                    "\u201eaufgabe=\u201c steht nach %1 Zeichen; erkannt wird es nur ganz am Anfang "
                    "(h\u00f6chstens ein Zeichen davor).")
                    .arg(match.capturedLength(1)),
                {} };
    }
    return std::nullopt;
}

// Only the paragraph as a whole: the word, a separator or none, a number, maybe a closing mark.
std::optional<Finding> wordWithNumber(
    const Paragraph& p, const QRegularExpression& pattern, const QString& marker, const QString& what)
{
    // Without the marker test a correct "aufgabe=3" would be reported, because the patterns accept
    // "=" as a separator.
    if (p.inTableCell || anyRunIsMarker(p))
        return std::nullopt;
    // Outer whitespace goes and inner whitespace shrinks to single spaces, so "  AUFGABE =12 "
    // becomes "AUFGABE =12" before the length is measured.
    const QString text = joined(p).simplified();
    if (text.size() > 40)
        return std::nullopt;
    // toLower() also turns "Ö" into "ö", so "LÖSUNG=3" reaches the pattern as "lösung=3".
    const QRegularExpressionMatch match = pattern.match(text.toLower());
    if (!match.hasMatch())
        return std::nullopt;
    const QString number = match.captured(1);
    return Finding { {},
        QStringLiteral("Sieht aus wie eine %1, ist aber keine; gemeint ist wohl \u201e%2%3\u201c.")
            .arg(what, marker, number),
        number };
}

std::optional<Finding> taskWord(const Paragraph& p)
{
    // "aufgabe nr. 4a:" captures 4: "nr. " is optional, and one letter and one closing mark may
    // follow the digits. The "$" rejects a paragraph that goes on with text.
    static const QRegularExpression kPattern(
        QStringLiteral("^aufgabe *(?:[:.=-] *)?(?:nr\\.? *)?(\\d+)[a-z]? *[:.)]?$"));
    return wordWithNumber(p, kPattern, QStringLiteral("aufgabe="), QStringLiteral("Aufgabenmarkierung"));
}

std::optional<Finding> solutionWord(const Paragraph& p)
{
    static const QRegularExpression kPattern(
        QStringLiteral("^(?:l\u00f6sung|loesung|losung) *(?:[:.=-] *)?(?:nr\\.? *)?(\\d+)[a-z]? *[:.)]?$"));
    return wordWithNumber(
        p, kPattern, QStringLiteral("l\u00f6sung="), QStringLiteral("L\u00f6sungsmarkierung"));
}

struct RuleEntry {
    NearMissRules::Rule rule;
    std::optional<Finding> (*check)(const Paragraph&);
};

// The order matters, since the first finding wins. The table cell rule must precede the two number
// rules, which do not check for cells. The split and too-far-back rules must precede the word
// rules: "auf" + "gabe=3" and "  aufgabe=12" both simplify to text that the task word pattern
// matches as well.
const std::vector<RuleEntry>& table()
{
    static const std::vector<RuleEntry> kTable = {
        { { "marker_in_table", { { QStringLiteral("aufgabe=3") }, true },
              "A marker inside a table cell: the splitter sees the table as one item and never looks into "
              "it." },
            markerInTableCell },
        { { "marker_split_across_runs", { { QStringLiteral("auf"), QStringLiteral("gabe=3") }, false },
              "A marker whose letters change format midway: no single item holds the whole marker." },
            markerSplitAcrossRuns },
        { { "task_number_in_other_run", { { QStringLiteral("aufgabe="), QStringLiteral("3") }, false },
              "The task number, or the end of it, is formatted differently from \"aufgabe=\": only the "
              "marker's "
              "own item is read, so the number is missing (the export stops) or cut short." },
            taskNumberInOtherRun },
        { { "solution_number_in_other_run",
              { { QStringLiteral("l\u00f6sung="), QStringLiteral("3") }, false },
              "The solution number is formatted differently from \"l\u00f6sung=\": the marker's own item "
              "holds no "
              "number, so it matches no task." },
            solutionNumberInOtherRun },
        { { "marker_too_far_back", { { QStringLiteral("  aufgabe=12") }, false },
              "\"aufgabe=\" and a number behind two or more characters that are no letters (spaces, a list "
              "number): a task marker allows at most one character before it." },
            markerTooFarBack },
        { { "task_word", { { QStringLiteral("Aufgabe: 3") }, false },
              "A paragraph that is only \"Aufgabe\" and a number, without the \"=\" right after the word." },
            taskWord },
        { { "solution_word", { { QStringLiteral("L\u00f6sung = 3") }, false },
              "A paragraph that is only \"L\u00f6sung\" (also \"Loesung\", \"Losung\", a capital \u00d6) and "
              "a "
              "number, not written as \"l\u00f6sung=\"." },
            solutionWord },
    };
    return kTable;
}

} // namespace

namespace NearMissRules {

// Copies the public half of the table once, on the first call, and keeps its order. A rule added
// to table() shows up here by itself.
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> kRules = [] {
        std::vector<Rule> list;
        for (const RuleEntry& entry : table())
            list.push_back(entry.rule);
        return list;
    }();
    return kRules;
}

std::optional<Finding> inspect(const Paragraph& paragraph)
{
    if (paragraph.runs.isEmpty())
        return std::nullopt;
    // Most paragraphs can match no rule: every marker has its "=", and the word rules want a
    // short paragraph that begins with the word. This is looked at first, without copies.
    bool hasEquals = false;
    // Counts raw characters, spaces included, while wordWithNumber() measures the simplified text
    // against 40. The wider limit of 60 leaves room for extra spaces.
    qsizetype length = 0;
    QChar first;
    for (const QString& run : paragraph.runs) {
        hasEquals = hasEquals || run.contains(u'=');
        // A null first means that no visible character has been found yet, so the search carries
        // on into the next run and stops for good once one is set.
        for (qsizetype i = 0; first.isNull() && i < run.size(); ++i) {
            if (!run[i].isSpace())
                first = run[i];
        }
        length += run.size();
    }
    // The letters are the initials of the words that taskWord() and solutionWord() look for. A new
    // word with another initial must be added here, or it is found only in paragraphs with a "=".
    const bool wordRulesMayMatch
        = length <= 60 && (first == u'a' || first == u'A' || first == u'l' || first == u'L');
    // "In Aufgabe 3 siehst du" ends here: no "=" and first is "I". "Aufgabe 3" goes on, but not in
    // a table cell, where the word rules decline anyway.
    if (!hasEquals && (paragraph.inTableCell || !wordRulesMayMatch))
        return std::nullopt;
    for (const RuleEntry& entry : table()) {
        if (std::optional<Finding> finding = entry.check(paragraph)) {
            finding->rule = QString::fromLatin1(entry.rule.id);
            return finding;
        }
    }
    return std::nullopt;
}

} // namespace NearMissRules
