/*
 * Checks the writer by comparing its output byte for byte with expected RTF, since a missing or
 * extra space after a control word changes what a reader sees. Escaping and table words are tested
 * on the bare body, the assembled document through finish() and takeDocument().
 */
#include "platform/rtf/rtf_writer.h"

#include <gtest/gtest.h>

namespace {

// A fresh writer has no space pending, so the result depends on the text and charset alone; the
// header is not part of it.
QByteArray written(const QString& text, int charset = 0)
{
    RtfWriter writer;
    writer.text(text, charset);
    return writer.body();
}

} // namespace

TEST(RtfWriter, TextIsEscapedByItsCharactersAndItsFontsCharset)
{
    struct Case {
        const char* name;
        QString text;
        int charset;
        QByteArray rtf;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Text 1."), 0, "Text 1."},
        {"specials", QStringLiteral("a\\b{c}"), 0, "a\\\\b\\{c\\}"},
        {"Latin-1", QStringLiteral("Gr\u00fc\u00dfe"), 0, "Gr\\'fc\\'dfe"},
        {"Windows-1252 only", QStringLiteral("\u20ac\u201e"), 0, "\\'80\\'84"},
        {"no byte in the page", QStringLiteral("\u4e2d"), 0, "\\u20013 ?"},
        {"spaces and hyphens", QStringLiteral("a\u00a0b\u00adc\u2011d"), 0, "a\\~b\\-c\\_d"},
        {"tab and line", QStringLiteral("a\tb\u2028c"), 0, "a\\tab b\\line c"},
        {"control characters dropped", QStringLiteral("a\u0001b"), 0, "ab"},
        {"Central European font", QStringLiteral("\u00e4x"), 238, "\\u228 ?x"},
        {"Symbol font", QStringLiteral("a\uf061\u00b0"), 2, "aa\\'b0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.text, c.charset), c.rtf);
    }
}

TEST(RtfWriter, LongTextIsEscapedAlikeThroughout)
{
    // Longer than any buffer of the writer, with every kind of character at every offset.
    const QString piece = QStringLiteral("a{\u00e4\u20ac\u4e2d\t");
    const QByteArray expected = "a\\{\\'e4\\'80\\u20013 ?\\tab";
    QString text;
    QByteArray rtf;
    for (int i = 0; i < 700; ++i) {
        text += piece;
        // The space belongs to the \tab that ended the piece before: it appears once the next a
        // follows, so there is none at the start or after the last \tab.
        rtf += (i > 0 ? " " : "") + expected;
    }
    EXPECT_EQ(written(text), rtf);
}

TEST(RtfWriter, DocumentTakenIsTheFinishedDocument)
{
    RtfWriter writer;
    writer.word("pard");
    writer.fontIndex(QStringLiteral("Times New Roman"));
    writer.colorIndex(Qt::red);
    // Makes the body much longer than the header, so the ranges overlap when takeDocument() shifts
    // it, and the text fills the buffer of text() several times.
    writer.text(QString(5000, QLatin1Char('x')));
    writer.word("par");
    // finish() must come first: it leaves the writer as it is, while takeDocument() empties the
    // body.
    const QByteArray finished = writer.finish();
    EXPECT_TRUE(finished.startsWith("{\\rtf1"));
    // The closing brace follows \par directly, as a pending space is written for plain text only.
    EXPECT_TRUE(finished.endsWith("\\par}\r\n"));
    EXPECT_EQ(writer.takeDocument(), finished);
    EXPECT_TRUE(writer.body().isEmpty());
}

// Both document writers write their tables with these words: the importing product and the
// reader's nesting rules rely on them, level by level.
TEST(RtfWriter, TableWordsFollowTheTableLevel)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the outer lambdas capture nothing.
        void (*write)(RtfWriter&);
        QByteArray rtf;
    };
    // At level 1 rowEnd() never calls the definition callback, so \trowd is absent from the
    // expected bytes; at level 2 the definition stands between \nesttableprops and \nestrow.
    const Case cases[] = {
        {"paragraph outside tables", [](RtfWriter& w) { w.paragraphStart(0); }, "\\pard\\plain"},
        {"paragraph in a table", [](RtfWriter& w) { w.paragraphStart(1); }, "\\pard\\plain\\intbl"},
        {"paragraph in a nested table", [](RtfWriter& w) { w.paragraphStart(3); }, "\\pard\\plain\\intbl\\itap3"},
        {"empty cell", [](RtfWriter& w) { w.emptyCell(1); }, "\\pard\\intbl\\cell"},
        {"empty nested cell", [](RtfWriter& w) { w.emptyCell(2); }, "\\pard\\intbl\\itap2\\nestcell"},
        {"cell borders", [](RtfWriter& w) { w.cellBorders(15); },
         "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clbrdrb\\brdrs\\brdrw15\\clbrdrr\\brdrs\\brdrw15"},
        {"row end", [](RtfWriter& w) { w.rowEnd(1, [&] { w.word("trowd"); }); }, "\\row"},
        {"nested row end", [](RtfWriter& w) { w.rowEnd(2, [&] { w.word("trowd"); w.word("cellx", 900); }); },
         "{\\*\\nesttableprops\\trowd\\cellx900\\nestrow}{\\nonesttables\\par}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtfWriter writer;
        c.write(writer);
        EXPECT_EQ(writer.body(), c.rtf);
    }
}
