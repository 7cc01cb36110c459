/*
 * Feeds hand-written markup to ChmSitemap::parse and compares the entries, flattened to strings by
 * describe(), with the expected levels, names and targets.
 */
#include "platform/htmlhelp/chm_sitemap.h"

#include <gtest/gtest.h>

namespace {

QByteArray object(const char* name, const char* local)
{
    return QByteArray("<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"") + name
        + "\"><param name=\"Local\" value=\"" + local + "\"></OBJECT>\n";
}

// One line per entry in the form "level name|local", so that a failed comparison prints readable
// text.
QStringList describe(const ChmSitemap& sitemap)
{
    QStringList lines;
    for (const ChmSitemap::Entry& entry : sitemap.entries)
        lines.append(QString::number(entry.level) + u' ' + entry.name + u'|' + entry.local);
    return lines;
}

} // namespace

TEST(ChmSitemap, ReadsNestedListsWithTheirLevels)
{
    // The leading object has another type and yields no entry. "Tief" sits in three open lists and
    // gets level 2; two end tags later one list is open, so "Meldungen" is back at 0.
    const QByteArray hhc = "<HTML><BODY><OBJECT type=\"text/site properties\"><param name=\"Window Styles\" value=\"0x800025\"></OBJECT>"
                           "<UL>" + object("Start", "Pultimp.htm") + "<UL>" + object("Markierungen", "marken.htm#aufgabe")
        + object("L&ouml;sung", "marken.htm#loesung") + "<UL>" + object("Tief", "tief.htm") + "</UL></UL>"
        + object("Meldungen", "meldungen.htm") + "</UL></BODY></HTML>";
    EXPECT_EQ(describe(ChmSitemap::parse(hhc)),
              QStringList({"0 Start|Pultimp.htm", "1 Markierungen|marken.htm#aufgabe", QString::fromUtf8("1 Lösung|marken.htm#loesung"),
                           "2 Tief|tief.htm", "0 Meldungen|meldungen.htm"}));
}

TEST(ChmSitemap, ToleratesSloppyMarkup)
{
    // Unquoted and single-quoted values, parameters in any order and case, a second Name (the
    // index's topic title) ignored, comments, unclosed lists, objects of other types.
    const QByteArray hhk = "<ul><li><object type=text/sitemap><PARAM value='seite.htm' NAME=local>"
                           "<param name=name value=Export><param name=\"Name\" value=\"Titel\"></object>"
                           "<!-- <object type=\"text/sitemap\"><param name=\"Name\" value=\"comment\"></object> -->"
                           "<object type=\"other\"><param name=\"Name\" value=\"not a sitemap\"></object>"
                           "<ul><ul><ul>" + object("Sprung", "b.htm") + "<li><object type=\"text/sitemap\"></object>"
        + "<object type=\"text/sitemap\"><param name=\"Name\" value=\"unfinished";
    // "Sprung" stands in four open lists but follows an entry at level 0, so it gets 1. The object
    // without parameters adds nothing, and the last one never reaches its end tag.
    EXPECT_EQ(describe(ChmSitemap::parse(hhk)), QStringList({"0 Export|seite.htm", "1 Sprung|b.htm"}));
}

TEST(ChmSitemap, DeepNestingStaysAtTheLimit)
{
    QByteArray hhc;
    // No list is closed, so entry i has level i up to i = 32 and every later one stays there.
    for (int i = 0; i < 5000; ++i)
        hhc += "<ul>" + object("x", "x.htm");
    const ChmSitemap sitemap = ChmSitemap::parse(hhc);
    ASSERT_EQ(sitemap.entries.size(), 5000);
    EXPECT_EQ(sitemap.entries.constLast().level, ChmSitemap::kMaxLevel);
}
