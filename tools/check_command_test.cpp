/*
 * Runs the `check` command in the test's own process on small RTF documents built in code and
 * compares its report and exit status with the expected ones. Texts pass through rtf(), which
 * makes a paragraph of each line, into a scratch folder that is the current directory; run() then
 * fills out and err, and report() parses the JSON found in out. Line numbers in the expectations
 * count these paragraphs from 1, so a line added to a test text shifts the numbers behind it.
 * Marker layouts are rows of one table, while separate tests look at the German text, exit status
 * 2, the unchanged folder and the reasons given for objects. One test leaves the command aside and
 * compares the working documents of two forms.
 */
#include "tools/check_command.h"

#include "app/tform1.h"
#include "app/tform2.h"

#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/ui/scripted_ui.h"
#include "tools/captured_cli_run.h"
#include "tools/cli_command.h"
#include "tools/document_check.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// An RTF document of the paragraphs, one per line; RTF groups may be written into a line (for a
// change of format or a table). Letters beyond ASCII are written as Windows-1252 escapes.
QByteArray rtf(const QString& paragraphs)
{
    QByteArray body;
    for (const QString& line : paragraphs.split(QLatin1Char('\n'))) {
        for (const QChar c : line) {
            // ASCII goes in unescaped, which is what lets a line carry control words and groups; a
            // backslash or brace is therefore never plain text here. Other letters become two hex
            // digits: "ü" is U+00FC and gives \'fc. RTF reads exactly two digits, and Windows-1252
            // agrees with Unicode only from U+00A0 to U+00FF, so test texts must keep to that
            // range.
            if (c.unicode() < 0x80)
                body.append(char(c.unicode()));
            else
                body.append("\\'" + QByteArray::number(c.unicode(), 16));
        }
        // A table row closes its own paragraph. A \par after it would add an empty paragraph and
        // move the number of each line that follows.
        if (!line.endsWith(QLatin1String("\\row")))
            body.append("\\par\n");
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\n" + body + "}";
}

// A formula object as Word writes it: OLE1 stream around a compound file, a metafile as its picture.
QString objectRtf(const QByteArray& native)
{
    return QString::fromLatin1(oletest::objectRtf(native));
}

// An object whose OLE1 stream is cut off: the preparation cannot make an object of it.
QString brokenObjectRtf()
{
    // The class name given here comes back in the warning's message, where
    // ThePairsCarryTheirTextsAndCounts looks for it. The picture in the group is what stays in the
    // document, so the report counts an object_picture.
    return QString::fromLatin1(oletest::objectGroupRtf("Equation.3", QByteArray::fromHex("0105000002000000"),
        "{\\pict\\wmetafile8\\picw1270\\pich529 " + oletest::formulaMetafile(Qt::green).toHex() + "}"));
}

// Compared character by character with the report's stop message, the carriage return included.
const QString kOrder = QStringLiteral("Fehler: Die Reihenfolge von Aufgabe und L\u00f6sung ist falsch \r"
                                      "Bitte pr\u00fcfen und neu starten.");

// Runs the check in a plain scratch folder (no Lehrpult installation: the check needs none).
class CheckCommandTest : public ::testing::Test, protected CapturedCliRun {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Taken before the change of folder, so that TearDown can go back to it.
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_root.path()));
    }
    // Runs before m_root is destroyed, so the process has left the scratch folder when
    // QTemporaryDir removes it; some platforms refuse to delete a current directory.
    void TearDown() override { QDir::setCurrent(m_previous); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(m_root.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The bare name is enough because SetUp made the folder current, and the German report's
        // heading shows it in this form. The file is closed when the function returns, so its
        // bytes are on disk before the check opens it.
        return name;
    }

    // A run that fails prints nothing to out, which parses to an empty object; callers that assert
    // on the content first show err instead. The exit status comes back through the second
    // parameter.
    QJsonObject report(const QString& document, int& status)
    {
        status = run({ QStringLiteral("check"), document, QStringLiteral("--json") });
        return QJsonDocument::fromJson(out.join(QLatin1Char('\n')).toUtf8()).object();
    }

    // Folders are listed too, so a newly created empty one would also be noticed. The iterator
    // promises no order, hence the sort before two listings are compared.
    QStringList files() const
    {
        QStringList names;
        for (QDirIterator it(m_root.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                 QDirIterator::Subdirectories);
             it.hasNext();)
            names.append(it.next());
        names.sort();
        return names;
    }

private:
    QTemporaryDir m_root;
    QString m_previous;
};

// The report of a document in short: pairs as "task@line:action", warnings as "kind@line",
// the stop as its line and message.
struct Expected {
    QStringList pairs;
    QStringList warnings;
    // Zero is a stop as well, one that names no paragraph: TooShortToExport expects it. Only a
    // negative value means that the export runs through.
    int stopLine = -1; // -1: no stop
    QString stopMessage = {};
};

struct DocumentCase {
    // Serves as the trace label and, with ".rtf" added, as the file name, so it must hold only
    // characters a file name may have.
    const char* name;
    QString paragraphs;
    Expected expected;
};

QStringList pairsOf(const QJsonObject& report)
{
    // The task is read as a string, so "01" and "1" stay different in the expectations even though
    // both mean lesson number 1.
    QStringList pairs;
    for (const QJsonValue& pair : report.value(QStringLiteral("pairs")).toArray())
        pairs.append(QStringLiteral("%1@%2:%3")
                         .arg(pair[QStringLiteral("task")].toString())
                         .arg(pair[QStringLiteral("line")].toInt())
                         .arg(pair[QStringLiteral("action")].toString()));
    return pairs;
}

QStringList warningsOf(const QJsonObject& report)
{
    // The order of the report is kept, so a test fails on warnings in the wrong order too.
    QStringList warnings;
    for (const QJsonValue& warning : report.value(QStringLiteral("warnings")).toArray())
        warnings.append(QStringLiteral("%1@%2")
                            .arg(warning[QStringLiteral("kind")].toString())
                            .arg(warning[QStringLiteral("line")].toInt()));
    return warnings;
}

// Must stand before kDocuments, as kOrder does: objects of one source file are initialized in the
// order of their definition, and the table copies both strings while it is built.
const QString kBroken = brokenObjectRtf();

const std::vector<DocumentCase> kDocuments = {
    { "EachTaskFollowedByItsSolution",
        "Klassenarbeit\naufgabe=1\nK\u00fcrze 12/18.\nl\u00f6sung=1\nL\u00f6sung 1\n2/3\naufgabe=2\nAufgabe "
        "2\nBerechne "
        "1/2 + 1/3.\nl\u00f6sung=2\n5/6",
        { { "1@2:new", "2@7:new" }, {} } },
    { "AllTasksFirstThenAllSolutions",
        "aufgabe=1\nK\u00fcrze 12/18.\naufgabe=2\nBerechne 1/2 + "
        "1/3.\nl\u00f6sung=1\n2/3\nl\u00f6sung=2\n5/6",
        { { "1@1:new", "2@3:new" }, {} } },
    { "NoMarkersAtAll", "Ein Brief\nohne jede Markierung\nGru\u00df", { {}, {}, 1, kOrder } },
    { "NearMissesSayWhatBecomesOfThem",
        "aufgabe=1\nA\nAufgabe 2\nL\u00f6sung: 1\n  aufgabe=3\nl\u00f6sung=1\nL\u00f6sung 1\nC\nLoesung=2",
        { { "1@1:new" }, { "near_miss@3", "near_miss@4", "near_miss@5", "near_miss@9" } } },
    { "MarkerFormattedApartFromItsNumber",
        "aufgabe=1\nA\nl\u00f6sung=1\nC\n{\\b aufgabe=}2\nB\nl\u00f6sung=2\nD",
        { { "1@1:new" }, { "near_miss@5" }, 5, "'' ist kein g\u00fcltiger Integerwert" } },
    { "NumberTooLargeStops", "aufgabe=99999999999\nA\nl\u00f6sung=99999999999\nC",
        { {}, {}, 1, "'99999999999' ist kein g\u00fcltiger Integerwert" } },
    { "NumberCutShortByItsFormat", "aufgabe=1{\\b 2}\nA\nl\u00f6sung=12\nC",
        { { "1@1:new" }, { "near_miss@1", "solution_number@3" } } },
    { "MarkerInATableCell",
        "aufgabe=1\nA\n\\trowd\\cellx2000\\intbl aufgabe=2\\cell\\row\n\\pard l\u00f6sung=1\nC",
        { { "1@1:new" }, { "near_miss@3" } } },
    { "TaskNumberUsedTwice", "aufgabe=1\nA\nl\u00f6sung=1\nC\naufgabe=01\nB\nl\u00f6sung=01\nD",
        { { "1@1:new", "01@5:update" }, { "duplicate_task@5" } } },
    { "StraySolutionMarkerAfterTheLastSolution", "aufgabe=1\nA\nl\u00f6sung=1\nC\nl\u00f6sung=1\nE",
        { { "1@1:new" }, { "solution_without_task@5", "no_lesson@6" }, 5, kOrder } },
    { "SolutionMarkerBeforeTheFirstTask", "l\u00f6sung=0\naufgabe=1\nA\nl\u00f6sung=1\nC",
        { {}, { "solution_without_task@1" }, 1,
            QStringLiteral("Hinweis: Keine L\u00f6sung zur Aufgabe 1") } },
    { "MissingSolutionStopsAfterTheFirstPair",
        "aufgabe=1\nA\nl\u00f6sung=1\nC\naufgabe=2\nB\nl\u00f6sung=3\nD",
        { { "1@1:new" }, { "solution_without_task@7" }, 7,
            QStringLiteral("Hinweis: Keine L\u00f6sung zur Aufgabe 2") } },
    { "GroupedLayoutEndsBeforeTheLastTask",
        "aufgabe=1\nA\naufgabe=2\nB\naufgabe=3\nG\nl\u00f6sung=1\nC\nl\u00f6sung=2\nD",
        { { "1@1:new", "2@3:new" }, { "no_lesson@5" } } },
    { "EmptySolutionAndEmptyTask", "aufgabe=1\nA\nl\u00f6sung=1\naufgabe=2\nl\u00f6sung=2\nD",
        { { "1@1:empty_solution", "2@4:new" }, { "empty_solution@3", "empty_task@4" } } },
    { "TasksWithoutAnySolution", "aufgabe=1\nA\naufgabe=2\nB",
        { { "1@1:empty_solution", "2@3:empty_solution" }, { "empty_solution@1", "empty_solution@3" } } },
    { "ReservedNumberCountsAsNoTask", "aufgabe=9876543\nA\nl\u00f6sung=9876543\nC", { {}, {}, 1, kOrder } },
    { "TooShortToExport", "aufgabe=1", { {}, {}, 0, QStringLiteral("Zuerst Texte erzeugen") } },
    { "ObjectsLiveAndBroken",
        "aufgabe=1\nZeige " + objectRtf(oletest::equationStorage("a^2+b^2=c^2"))
            + " hier\nl\u00f6sung=1\nKaputt " + kBroken + " da\nEnde",
        { { "1@1:new" }, { "object_picture@4" } } },
    // The plain picture shows the same metafile as the formula: it is no object left behind.
    { "PlainPictureLikeAnObject",
        "aufgabe=1\nBild {\\pict\\wmetafile8\\picw1270\\pich529 "
            + QString::fromLatin1(oletest::formulaMetafile().toHex()) + "}\nl\u00f6sung=1\nFormel "
            + objectRtf(oletest::equationStorage()) + " hier\nEnde",
        { { "1@1:new" }, {} } },
};

} // namespace

TEST_F(CheckCommandTest, EachDocumentGivesItsExpectedReport)
{
    for (const DocumentCase& c : kDocuments) {
        // Names the document in each failure below, since one test runs through the whole table.
        SCOPED_TRACE(c.name);
        const QString document
            = write(QString::fromLatin1(c.name) + QStringLiteral(".rtf"), rtf(c.paragraphs));
        int status = -1;
        const QJsonObject json = report(document, status);
        // Without a JSON report the comparisons below would say nothing useful, so the test ends
        // here and shows the error line.
        ASSERT_FALSE(json.isEmpty()) << err.join(QLatin1Char('\n')).toStdString();
        // Compared as std::string because GoogleTest prints that as readable text, which it does
        // not do for a QString.
        EXPECT_EQ(pairsOf(json).join(u' ').toStdString(), c.expected.pairs.join(u' ').toStdString());
        EXPECT_EQ(warningsOf(json).join(u' ').toStdString(), c.expected.warnings.join(u' ').toStdString())
            << out.join(QLatin1Char('\n')).toStdString();
        const QJsonValue stop = json.value(QStringLiteral("stop"));
        if (c.expected.stopLine < 0) {
            // The key has to be present with the value null: for a missing key QJsonValue is
            // undefined, and isNull() is false.
            EXPECT_TRUE(stop.isNull()) << stop[QStringLiteral("message")].toString().toStdString();
        } else {
            EXPECT_EQ(stop[QStringLiteral("message")].toString().toStdString(),
                c.expected.stopMessage.toStdString());
            EXPECT_EQ(stop[QStringLiteral("line")].toInt(), c.expected.stopLine);
            // Only the presence of a reason is required here;
            // TheGermanReportNamesPairsWarningsAndTheStop compares the wording of one.
            EXPECT_FALSE(stop[QStringLiteral("reason")].toString().isEmpty());
        }
        // A stop alone is enough for status 1: NoMarkersAtAll has no warning, yet it is not clean.
        const bool clean = c.expected.warnings.isEmpty() && c.expected.stopLine < 0;
        EXPECT_EQ(status, clean ? 0 : 1);
        // Pairs without a solution and repeated numbers count as tasks, while a stop is not
        // counted as a warning. EmptySolutionAndEmptyTask gives "2 Aufgaben, 2 Warnungen",
        // NoMarkersAtAll "0 Aufgaben, 0 Warnungen".
        EXPECT_EQ(json.value(QStringLiteral("summary")).toString().toStdString(),
            QStringLiteral("%1 Aufgaben, %2 Warnungen")
                .arg(c.expected.pairs.size())
                .arg(c.expected.warnings.size())
                .toStdString());
    }
}

TEST_F(CheckCommandTest, ThePairsCarryTheirTextsAndCounts)
{
    const QString document = write(QStringLiteral("zaehlen.rtf"),
        rtf("aufgabe=007\nEin sehr langer Aufgabentext, der weit mehr als sechzig Zeichen hat, damit man ihn "
            "abschneidet.\n"
            + objectRtf(oletest::equationStorage())
            + "\n\\trowd\\cellx2000\\intbl Zelle\\cell\\row\n\\pard "
              "l\u00f6sung=007\nKaputt "
            + kBroken + "\n{\\pict\\wmetafile8\\picw1270\\pich529 "
            + QString::fromLatin1(oletest::formulaMetafile(Qt::red).toHex()) + "}"));
    int status = -1;
    const QJsonObject json = report(document, status);
    const QJsonArray pairs = json.value(QStringLiteral("pairs")).toArray();
    ASSERT_EQ(pairs.size(), 1) << err.join(QLatin1Char('\n')).toStdString();
    const QJsonObject pair = pairs[0].toObject();
    // The number is reported as written, with its leading zeros.
    EXPECT_EQ(pair[QStringLiteral("task")].toString(), QStringLiteral("007"));
    // The text is cut after 60 characters, here in the middle of "Zeichen", with no sign of the
    // cut.
    EXPECT_EQ(pair[QStringLiteral("task_text")].toString(),
        QStringLiteral("Ein sehr langer Aufgabentext, der weit mehr als sechzig Zeic"));
    // Neither the broken object nor the plain picture adds text, and the blank after the word is
    // gone.
    EXPECT_EQ(pair[QStringLiteral("solution_text")].toString(), QStringLiteral("Kaputt"));
    EXPECT_EQ(pair[QStringLiteral("solution_line")].toInt(), 5);
    // Puts the four counts in the order pictures, objects, objects left as pictures, tables. A
    // missing key reads as 0.
    const auto counts = [](const QJsonValue& value) {
        return QStringLiteral("%1 %2 %3 %4")
            .arg(value[QStringLiteral("pictures")].toInt())
            .arg(value[QStringLiteral("objects")].toInt())
            .arg(value[QStringLiteral("object_pictures")].toInt())
            .arg(value[QStringLiteral("tables")].toInt());
    };
    EXPECT_EQ(counts(pair[QStringLiteral("task_counts")]), QStringLiteral("0 1 0 1"));
    // The broken object counts only as an object picture, so the 1 under pictures is the plain
    // metafile on the last line.
    EXPECT_EQ(counts(pair[QStringLiteral("solution_counts")]), QStringLiteral("1 0 1 0"));
    const QJsonArray warnings = json.value(QStringLiteral("warnings")).toArray();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0][QStringLiteral("kind")].toString(), QStringLiteral("object_picture"));
    EXPECT_TRUE(warnings[0][QStringLiteral("message")].toString().contains(QStringLiteral("Equation.3")));
    EXPECT_EQ(status, 1);
}

TEST_F(CheckCommandTest, TheGermanReportNamesPairsWarningsAndTheStop)
{
    const QString document = write(QStringLiteral("bericht.rtf"),
        rtf("Bruchrechnung\naufgabe=1\nK\u00fcrze 12/18.\nl\u00f6sung=1\n2/3\nAufgabe "
            "2\naufgabe=2\nBerechne 1/2 + 1/3.\nl\u00f6sung=3\n5/6"));
    EXPECT_EQ(run({ QStringLiteral("check"), document }), 1);
    const QStringList expected {
        QStringLiteral("Pr\u00fcfung von \u201ebericht.rtf\u201c"),
        QStringLiteral(
            "Aufgabe 1, Absatz 2: neue Lektion; Aufgabe \u201eK\u00fcrze 12/18.\u201c (0 Bilder, 0 "
            "Objekte, 0 Objekte als Bild, 0 Tabellen); L\u00f6sung (Absatz 4) \u201e2/3 Aufgabe 2\u201c "
            "(0 Bilder, 0 Objekte, 0 Objekte als Bild, 0 Tabellen)"),
        QStringLiteral(
            "Warnung, Absatz 6 \u201eAufgabe 2\u201c: Sieht aus wie eine Aufgabenmarkierung, ist aber "
            "keine; gemeint ist wohl \u201eaufgabe=2\u201c. Der Absatz wird Teil der L\u00f6sung zu "
            "Aufgabe 1 (Absatz 4)."),
        QStringLiteral(
            "Warnung, Absatz 9 \u201el\u00f6sung=3\u201c: Zu dieser L\u00f6sungsmarkierung gibt es keine "
            "Aufgabe: kein \u201eaufgabe=3\u201c steht im Dokument."),
        QStringLiteral("Der Export h\u00e4lt an, Absatz 9 \u201el\u00f6sung=3\u201c mit der Meldung:"),
        QStringLiteral("  Hinweis: Keine L\u00f6sung zur Aufgabe 2"),
        QStringLiteral(
            "  Die erste L\u00f6sungsmarkierung nach Aufgabe 2 (Absatz 7) enth\u00e4lt die Nummer 2 "
            "nicht. Die Exportdatei enth\u00e4lt nur die eine Lektion davor."),
        QStringLiteral("1 Aufgaben, 2 Warnungen"),
    };
    EXPECT_EQ(out.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(CheckCommandTest, NothingIsWrittenAndNoInstallationIsNeeded)
{
    const QString document = write(QStringLiteral("ok.rtf"), rtf("aufgabe=1\nA\nl\u00f6sung=1\nC"));
    // Listed after the document is written, so the input itself belongs to both listings.
    const QStringList before = files();
    EXPECT_EQ(run({ QStringLiteral("check"), document }), 0) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(out.last(), QStringLiteral("1 Aufgaben, 0 Warnungen"));
    EXPECT_TRUE(err.isEmpty()) << err.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(files(), before);
}

TEST_F(CheckCommandTest, BadUsageAndUnreadableInputExitWithTwo)
{
    // The length is passed because the data starts with a zero byte, at which a plain C string
    // would end.
    const QString garbage = write(QStringLiteral("kaputt.rtf"), QByteArray("\x00\x01\x02 kein RTF", 11));
    const QString good = write(QStringLiteral("gut.rtf"), rtf("aufgabe=1\nA\nl\u00f6sung=1\nC"));
    // In order: no document, two documents, an unknown option, a missing file, and a file that is
    // not RTF.
    const QStringList cases[] = {
        { QStringLiteral("check") },
        { QStringLiteral("check"), good, good },
        { QStringLiteral("check"), good, QStringLiteral("--yaml") },
        { QStringLiteral("check"), QStringLiteral("fehlt.rtf") },
        { QStringLiteral("check"), garbage },
    };
    for (const QStringList& arguments : cases) {
        EXPECT_EQ(run(arguments), 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(out.isEmpty());
        // An assertion rather than an expectation, since front() on an empty list is undefined.
        // run() clears both lists first, so the one line belongs to this case.
        ASSERT_EQ(err.size(), 1) << err.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(err.front().startsWith(QStringLiteral("pultimp-cli: ")));
    }
}

// The check prepares the document with the program's own pass, wired as the preparation
// button wires it: the working document comes out byte for byte the same.
TEST_F(CheckCommandTest, PreparesTheWorkingDocumentAsThePreparationButtonDoes)
{
    const QString document = write(QStringLiteral("objekte.rtf"),
        rtf("aufgabe=1\nZeige " + objectRtf(oletest::equationStorage("a^2")) + " hier\nl\u00f6sung=1\nKaputt "
            + kBroken + " da\n" + objectRtf(oletest::equationStorage("b^2"))
            + objectRtf(oletest::equationStorage("c^2")) + "\nEnde"));
    // Each call builds its own forms, so nothing carries over from one way to the other. The ui
    // and the clock are declared before the forms that are constructed with them and thus outlive
    // them.
    const auto prepared = [&](bool byCheck) {
        ScriptedUi ui;
        const SystemClock clock;
        TForm1 form1(ui, clock);
        TForm2 form2;
        // The scripted answer has to be queued before WordBtnClick, which asks for the file to
        // open.
        ui.openAnswers.push_back(QDir::current().absoluteFilePath(document));
        form1.WordBtnClick();
        if (byCheck)
            DocumentCheck(form1, form2, ui).prepare();
        else
            form1.RunBtnClick();
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.messages().join(u'\n').toStdString();
        return form1.RE->saveRVFBytes();
    };
    const QByteArray byButton = prepared(false);
    // Two empty results would also be equal, so the comparison needs a document that is really
    // there.
    EXPECT_FALSE(byButton.isEmpty());
    EXPECT_EQ(prepared(true), byButton);
}

// Each object left a picture names its reason: data that cannot be read, or a place the
// preparation does not put objects into (a table cell). A live object is no warning, also as
// the document's last item.
TEST_F(CheckCommandTest, ObjectsThatStayPicturesSayWhy)
{
    const QString document = write(QStringLiteral("gruende.rtf"),
        rtf("aufgabe=1\nKaputt " + kBroken + " da\n\\trowd\\cellx3000\\intbl "
            + objectRtf(oletest::equationStorage("in der Zelle")) + "\\cell\\row\n\\pard l\u00f6sung=1\nLebt "
            + objectRtf(oletest::equationStorage("lebt")) + " hier\nZuletzt "
            + objectRtf(oletest::equationStorage("zuletzt"))));
    int status = -1;
    const QJsonObject json = report(document, status);
    QStringList reasons;
    for (const QJsonValue& warning : json.value(QStringLiteral("warnings")).toArray()) {
        EXPECT_EQ(warning[QStringLiteral("kind")].toString(), QStringLiteral("object_picture"));
        // section() drops the text up to the first ": " and keeps the rest, so only the reason is
        // compared, behind its line number.
        reasons.append(
            QStringLiteral("%1: %2")
                .arg(warning[QStringLiteral("line")].toInt())
                .arg(warning[QStringLiteral("message")].toString().section(QStringLiteral(": "), 1)));
    }
    EXPECT_EQ(reasons.join(u'\n').toStdString(),
        QStringLiteral("2: seine Daten lassen sich nicht lesen (besch\u00e4digt oder unbekannt).\n"
                       "3: es steht in einer Tabelle, wo die Aufbereitung keine Objekte einsetzt.")
            .toStdString());
    const QJsonObject pair = json.value(QStringLiteral("pairs")).toArray().at(0).toObject();
    // Both the broken object and the one in the table cell belong to the task; the two live ones
    // follow the solution marker.
    EXPECT_EQ(pair[QStringLiteral("task_counts")][QStringLiteral("object_pictures")].toInt(), 2);
    EXPECT_EQ(pair[QStringLiteral("solution_counts")][QStringLiteral("objects")].toInt(), 2);
    EXPECT_EQ(status, 1);
}
