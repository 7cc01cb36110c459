/*
 * Pins down which rule answers for a paragraph and which paragraphs get no finding. Everything
 * goes through inspect(), so the early exit, the order of the rules and the patterns are tested
 * together. One test feeds each rule its own example, one holds a table of slips with the expected
 * id and number, and one lists ordinary text and correct markers.
 */
#include "tools/near_miss_rules.h"

#include <gtest/gtest.h>

namespace {

using NearMissRules::Paragraph;

// Turns "no finding" into "-", so that a failed comparison prints which rule spoke up. No rule may
// use "-" as its id.
QString ruleOf(const Paragraph& paragraph)
{
    const auto finding = NearMissRules::inspect(paragraph);
    return finding ? finding->rule : QStringLiteral("-");
}

Paragraph text(const QString& single)
{
    return Paragraph { { single }, false };
}

} // namespace

// Also guards the order of the table: the example "  aufgabe=12" would be reported as task_word if
// that rule were tried before marker_too_far_back.
TEST(NearMissRulesTest, EachRuleReportsItsOwnExample)
{
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(NearMissRules::rules().empty());
    for (const NearMissRules::Rule& rule : NearMissRules::rules()) {
        EXPECT_EQ(ruleOf(rule.example), QString::fromLatin1(rule.id)) << rule.id;
        EXPECT_FALSE(QString::fromUtf8(rule.meaning).isEmpty()) << rule.id;
    }
}

TEST(NearMissRulesTest, MarkersWrittenWronglyAreFound)
{
    const struct {
        Paragraph paragraph;
        const char* rule;
        const char* number; // what the paragraph seems to mean, for the word rules
    } cases[] = {
        { text(QStringLiteral("Aufgabe 3")), "task_word", "3" },
        { text(QStringLiteral("Aufgabe: 3")), "task_word", "3" },
        { text(QStringLiteral("  AUFGABE =12 ")), "task_word", "12" },
        { text(QStringLiteral("Aufgabe Nr. 4a:")), "task_word", "4" },
        { text(QStringLiteral("Aufgabe7")), "task_word", "7" },
        { text(QStringLiteral("L\u00f6sung = 3")), "solution_word", "3" },
        { text(QStringLiteral("Loesung=3")), "solution_word", "3" },
        { text(QStringLiteral("L\u00f6sung3")), "solution_word", "3" },
        { text(QStringLiteral("L\u00d6SUNG=3")), "solution_word", "3" }, // a capital \u00d6 is no marker
        { text(QStringLiteral("L\u00f6sung: 3")), "solution_word", "3" },
        { Paragraph { { QStringLiteral("L\u00f6sung"), QStringLiteral(" 3") }, false }, "solution_word",
            "3" },
        { text(QStringLiteral("  aufgabe=12")), "marker_too_far_back", "" },
        { text(QStringLiteral("1. aufgabe=12")), "marker_too_far_back", "" },
        { text(QStringLiteral("\t\taufgabe= 5")), "marker_too_far_back", "" },
        { Paragraph { { QStringLiteral("aufgabe="), QStringLiteral("3") }, false },
            "task_number_in_other_run", "" },
        { Paragraph { { QStringLiteral("aufgabe=1"), QStringLiteral("2") }, false },
            "task_number_in_other_run", "" },
        { Paragraph { { QStringLiteral("l\u00f6sung="), QStringLiteral("3") }, false },
            "solution_number_in_other_run", "" },
        { Paragraph { { QStringLiteral("Auf"), QStringLiteral("gabe=3") }, false },
            "marker_split_across_runs", "" },
        { Paragraph { { QStringLiteral("l\u00f6"), QStringLiteral("sung=3") }, false },
            "marker_split_across_runs", "" },
        { Paragraph { { QStringLiteral("l\u00f6sung=2") }, true }, "marker_in_table", "" },
    };
    for (const auto& c : cases) {
        const auto finding = NearMissRules::inspect(c.paragraph);
        // The bar shows where one run ends, as in "lö|sung=3"; the joined text alone would look
        // like a correct marker.
        const QString shown = c.paragraph.runs.join(QLatin1Char('|'));
        // Has to be an ASSERT, because the lines below dereference finding.
        ASSERT_TRUE(finding) << shown.toStdString();
        EXPECT_EQ(finding->rule, QString::fromLatin1(c.rule)) << shown.toStdString();
        // Rules other than the word rules leave number empty, even where their message quotes one.
        EXPECT_EQ(finding->number, QString::fromLatin1(c.number)) << shown.toStdString();
        EXPECT_FALSE(finding->message.isEmpty());
    }
}

TEST(NearMissRulesTest, OrdinaryTextAndRealMarkersStaySilent)
{
    // The entries fall silent at different points. "Aufgaben" has no number for the pattern, and
    // "Aufgabe 3: Berechne ..." has 43 characters, over the limit of 40. "In Aufgabe 3 ..." and
    // the table cell without "=" leave at the early exit, and the paragraph without runs before
    // that.
    const Paragraph silent[] = {
        text(QStringLiteral("Aufgabe 3: Berechne die Fl\u00e4che des Kreises.")),
        text(QStringLiteral("In Aufgabe 3 siehst du, wie es geht.")),
        text(QStringLiteral("Aufgaben")),
        text(QStringLiteral("Aufgabe")),
        text(QStringLiteral("Die L\u00f6sung ist 3.")),
        text(QStringLiteral("L\u00f6sungen")),
        text(QStringLiteral("L\u00f6sung")),
        text(QStringLiteral("Losung des Tages: 3 Punkte")),
        text(QStringLiteral("Siehe aufgabe=3 weiter oben")), // letters before it: prose, not a slip
        text(QStringLiteral("aufgabe=3")),
        text(QStringLiteral(" aufgabe=3")),
        text(QStringLiteral("xaufgabe=12")),
        text(QStringLiteral("L\u00f6sung=3")),
        text(QStringLiteral("Die l\u00f6sung=3 folgt")),
        Paragraph { { QStringLiteral("aufgabe=12"), QStringLiteral(" Punkte") }, false },
        Paragraph {
            { QStringLiteral("aufgabe=1"), QStringLiteral(" 2 Punkte") }, false }, // the number ends before
        Paragraph { { QStringLiteral("Aufgabe 3") }, true }, // in a table: only real markers count there
        Paragraph { {}, false },
    };
    for (const Paragraph& paragraph : silent)
        EXPECT_EQ(ruleOf(paragraph), QStringLiteral("-"))
            << paragraph.runs.join(QLatin1Char('|')).toStdString();
}
