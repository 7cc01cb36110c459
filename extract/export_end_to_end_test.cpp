/*
 * Runs the export command once with the real splitter, record writer and file writer, and compares
 * the XML file it leaves on disk with text written by hand. Only the answers of the UI and the
 * clock are scripted, so that the time stamps are fixed. The expected file is put together from
 * expectedMetadata and three calls of expectedRow. The body attributes are first taken out of the
 * real file, decoded back into documents and compared as text dumps; the rest is then compared as
 * bytes.
 */
#include "extract/export_run.h"

#include "platform/richview/rich_view_editor.h"
#include "platform/ui/scripted_ui.h"
#include "store/export_file_writer.h"
#include "store/lesson_record_writer.h"
#include "store/lesson_table.h"
#include "store/test_document.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FixedClock : public Clock {
public:
    // The 400 ms must not reach the file: the rows expect 10:17:02000 in Datetimenew and
    // Datetimeupd.
    QDateTime now() const override { return QDateTime(QDate(2024, 3, 5), QTime(10, 17, 2, 400)); }
};

// The metadata of the lesson table, written out by hand from the export file's tables.
QByteArray expectedMetadata()
{
    const QByteArray provFlags = R"(<PARAM Name="PROVFLAGS" Value="7" Type="i4" Roundtrip="True"/>)";
    QByteArray fields;
    // Appends one FIELD element. The text in more goes into the tag as it is, so it brings its own
    // leading space; content becomes a child element, and without content the tag closes itself.
    // The order of the calls is the order of the fields in the file.
    const auto field = [&fields](const char* name, const char* type, const QByteArray& more = {},
                           const QByteArray& content = {}) {
        fields += QByteArray("<FIELD attrname=\"") + name + "\" fieldtype=\"" + type + "\"" + more;
        fields += content.isEmpty() ? QByteArray("/>") : ">" + content + "</FIELD>";
    };
    field("Clausur", "dateTime", {}, provFlags);
    field("Lesson", "dateTime", {}, provFlags);
    field("Indent", "string.uni", R"( WIDTH="2")", provFlags);
    field("Position", "i4");
    field("Autornew", "string.uni", R"( WIDTH="50")");
    field("Autorupd", "string.uni", R"( WIDTH="50")");
    for (const char* name :
        { "Datetimenew", "Datetimeupd", "Datefirstused", "Datelastused", "Clausurfirst", "Clausurlast" })
        field(name, "dateTime");
    field("Subject", "string.uni", R"( WIDTH="100")");
    for (const char* name : { "Desc1", "Desc2", "Desc3", "Desc4", "Desc5" })
        field(name, "string.uni", R"( WIDTH="60")");
    for (const char* name : { "Int1", "Int2", "Int3", "Int4", "Int5" })
        field(name, "i4");
    field("Body1", "bin.hex", R"( SUBTYPE="Binary")");
    field("Body2", "bin.hex", R"( SUBTYPE="Binary")");
    return "<METADATA><FIELDS>" + fields
        + R"(</FIELDS><PARAMS DEFAULT_ORDER="1 2 3" PRIMARY_KEY="1 2 3" UNIQUE_KEY="1 3 4 2"/></METADATA>)";
}

// Without body2 the row has no Body2 attribute at all, as for a task with an empty solution. The
// bodies stand as "#", the mark the test also puts into the real file.
QByteArray expectedRow(const char* lesson, bool body2)
{
    QByteArray row = QByteArray(R"(<ROW Clausur="18991230" Lesson=")") + lesson
        + R"(" Indent="L" Position="0" Autornew="Anna &quot;A&quot; &amp; B&#092;" Autorupd="Anna &quot;A&quot; &amp; B&#092;")"
          R"( Datetimenew="20240305T10:17:02000" Datetimeupd="20240305T10:17:02000" Datefirstused="18991230")"
          R"( Datelastused="18991230" Clausurfirst="18991230" Clausurlast="18991230" Desc1=")"
        + QByteArray("\xC3\x83\xC5\x93") + R"(bung" Int1="0" Int2="0" Int3="0" Int4="0" Int5="0" Body1="#")";
    if (body2)
        row += R"( Body2="#")";
    return row + "/>";
}

// Loads a body into a fresh editor and returns its dump, where | separates the items and an empty
// paragraph shows as ||.
QString decode(const QByteArray& base64)
{
    RVStyle style;
    RichViewEditor editor(style);
    QBuffer buffer;
    // With this option a wrong character gives an empty array; by default it would be skipped and
    // the rest decoded.
    buffer.setData(QByteArray::fromBase64(base64, QByteArray::AbortOnBase64DecodingErrors));
    buffer.open(QIODevice::ReadOnly);
    editor.loadRVF(buffer);
    return testdoc::dump(editor);
}

TEST(ExportEndToEnd, WorkingDocumentBecomesTheImportFile)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // The separator at the end is part of the value, since folder names are appended to it
    // directly.
    const QString BaseFolder = base.path() + QDir::separator();

    RVStyle RS, RSL, RSR;
    RichViewEditor RE(RS), REL(RSL), RER(RSR);
    QWidget EUser, EFach;
    LessonTable table;
    table.QDX.setLogChanges(false);
    ScriptedUi ui;
    const DateTimeFormats formats { QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss") };
    FixedClock clock;
    LessonRecordWriter writer(table.QDX, ui, formats, clock);
    FileDialog SaveDialog1;
    ExportFileWriter fileWriter(table.QDX, ui, SaveDialog1, BaseFolder);
    SplitterState state;
    const QString user = QStringLiteral("Anna \"A\" & B\\");
    const QString subject = QStringLiteral("\u00dcbung");
    const TDateTime StartTime = toTDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30)));

    // Tasks out of order; the third has an empty solution.
    testdoc::load(RE,
        { "Klassenarbeit", "", "aufgabe=3", "Dritte", "[pic]", "l\u00f6sung=3", "drei", "aufgabe=1", "Erste",
            "", "zweiter Absatz", "l\u00f6sung=1", "eins", "aufgabe=2", "Zweite", "l\u00f6sung=2" });
    ui.confirmAnswers = { true };
    // A name typed without its extension.
    ui.saveAnswers
        = { BaseFolder + QStringLiteral("export_import") + QDir::separator() + QStringLiteral("lehrpult") };
    // storeLesson reads state.TaskNumber when it is called and so gets the number of the pair just
    // split; StartTime, user and subject are the same for each pair.
    ExportRunComponents components {
        .RE = RE,
        .REL = REL,
        .RER = RER,
        .setPanel1Caption = [](const QString&) {},
        .userText = user,
        .EUser = &EUser,
        .subjectText = subject,
        .EFach = &EFach,
        .QDX = table.QDX,
        .ui = ui,
        .storeLesson = [&]() { return writer.StoreLesson(StartTime, state.TaskNumber, user, subject, REL, RER); },
        .writeExportFile = [&]() { return fileWriter.WriteExportFile(); },
    };
    ExportRun(std::move(components), state).ExportBtnClick();

    EXPECT_EQ(ui.messages(), QStringList());
    EXPECT_EQ(SaveDialog1.initialDir, BaseFolder + QStringLiteral("export_import") + QDir::separator());
    const QString path
        = BaseFolder + QStringLiteral("export_import") + QDir::separator() + QStringLiteral("lehrpult.xml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();

    // The bodies are checked as documents, the rest byte for byte.
    static const QRegularExpression body(QStringLiteral(R"re( (Body[12])="([^"]*)")re"));
    QStringList bodies;
    // Latin-1 maps each byte to one character and back, so the file's UTF-8 bytes survive the way
    // to masked.toLatin1().
    QString masked = QString::fromLatin1(bytes);
    for (auto it = body.globalMatch(masked); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        bodies.append(match.captured(1) + QLatin1Char('=') + decode(match.captured(2).toLatin1()));
    }
    // This has to follow the loop, as the real body values are gone from masked afterwards.
    masked.replace(body, QStringLiteral(R"( \1="#")"));

    // The document has the tasks in the order 3, 1, 2, the rows come as 1, 2, 3. Their times lie
    // 8, 17 and 25 s after StartTime, which agrees with 8.64 s per task number (8.64, 17.28,
    // 25.92) cut to whole seconds.
    const QByteArray expected
        = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0">)"
        + expectedMetadata() + "<ROWDATA>" + expectedRow("20240305T10:15:38000", true)
        + expectedRow("20240305T10:15:47000", false) + expectedRow("20240305T10:15:55000", true)
        + "</ROWDATA></DATAPACKET>";
    EXPECT_EQ(masked.toLatin1(), expected);
    const QStringList expectedBodies
        = { "Body1=Erste||zweiter Absatz", "Body2=eins", "Body1=Zweite", "Body1=Dritte|[pic]", "Body2=drei" };
    EXPECT_EQ(bodies, expectedBodies);
}

} // namespace
