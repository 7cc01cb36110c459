// The copy from the source editor into RE has two roads: the source document written as RTF
// and read back, and the document's events told straight to the rich document builder. Both
// must give the same RE content, style sheet included, for every document the program loads.
#include "platform/richedit/rich_edit.h"
#include "platform/richedit/source_document_reader.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rvf_writer.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_text_document_events.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/testsupport/test_paths.h"
#include "tools/task_document_generator.h"

#include <QDirIterator>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Where two RVF images first differ, for a message that says something.
std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + ", first difference at byte "
        + std::to_string(i) + ": ..." + a.mid(std::max<qsizetype>(0, i - 40), 80).toHex().toStdString() + " / ..."
        + b.mid(std::max<qsizetype>(0, i - 40), 80).toHex().toStdString();
}

void expectSameRoads(const QTextDocument& document, const std::string& what)
{
    for (const RVReaderStyleMode mode : {RVReaderStyleMode::rvrsAddIfNeeded, RVReaderStyleMode::rvrsUseClosest}) {
        RVStyle viaRtf;
        const RichDocument read = rtfToRichDocument(RtfTextDocumentWriter::write(document), viaRtf, mode);
        RVStyle direct;
        const RichDocument told = richDocumentFromRtfEvents(RtfTextDocumentEventSource(document), direct, mode);
        const QByteArray expected = RvfWriter::write(read, viaRtf, kDefaultRVFOptions);
        const QByteArray actual = RvfWriter::write(told, direct, kDefaultRVFOptions);
        EXPECT_TRUE(actual == expected) << what << " (mode " << int(mode) << "): " << firstDifference(actual, expected);
    }
}

// The whole document and a few parts of it, each copied as the source editor copies a range.
void expectSameRoadsWithParts(const QTextDocument& document, const std::string& what)
{
    expectSameRoads(document, what + ", whole");
    const int n = document.characterCount() - 1;
    const std::pair<int, int> ranges[] = {{0, n / 2}, {n / 3, n / 3}, {n / 2, n - n / 2}, {1, 1}, {std::max(0, n - 3), 3}};
    for (const auto& [from, length] : ranges) {
        if (from < 0 || length <= 0 || from + length > n)
            continue;
        QTextCursor cursor(const_cast<QTextDocument*>(&document));
        cursor.setPosition(from);
        cursor.setPosition(from + length, QTextCursor::KeepAnchor);
        QTextDocument part;
        QTextCursor(&part).insertFragment(cursor.selection());
        expectSameRoads(part, what + ", part " + std::to_string(from) + "+" + std::to_string(length));
    }
}

void expectSameRoadsForRtf(const QByteArray& rtf, const std::string& what)
{
    const std::unique_ptr<QTextDocument> document = SourceDocumentReader::readRtf(rtf);
    ASSERT_TRUE(document) << what;
    expectSameRoadsWithParts(*document, what);
}

QStringList rtfFilesUnder(const QString& folder, bool skipBuilds)
{
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.rtf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (skipBuilds && (path.contains(QStringLiteral("/build")) || path.contains(QStringLiteral("/.git/"))))
            continue;
        files << path;
    }
    files.sort();
    return files;
}

TEST(SourceCopyRoads, EveryRtfFileOfTheTreeGivesTheSameRichDocument)
{
    const QStringList files = rtfFilesUnder(testpaths::sourceDir(), true);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files)
        expectSameRoadsForRtf(testpaths::readAll(path), path.toStdString());
}

TEST(SourceCopyRoads, EveryRealWorldSampleGivesTheSameRichDocument)
{
    if (!testpaths::samplesAvailable())
        GTEST_SKIP() << "no samples beside this clone";
    const QStringList files = rtfFilesUnder(testpaths::samplesDir() + QStringLiteral("/rtf"), false);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files)
        expectSameRoadsForRtf(testpaths::readAll(path), path.toStdString());
}

TEST(SourceCopyRoads, AGeneratedTaskDocumentGivesTheSameRichDocument)
{
    TaskDocumentGenerator::Options options;
    options.tasks = 12;
    expectSameRoadsForRtf(TaskDocumentGenerator::generate(options), "generated task document");
}

// What the files above may lack: each line stresses one thing the two roads must agree on.
TEST(SourceCopyRoads, SmallDocumentsOfEveryKindGiveTheSameRichDocument)
{
    const char* const cases[] = {
        // fonts: symbol fonts by charset and by name, other code pages, names beyond ASCII
        R"({\rtf1\ansi{\fonttbl{\f0 Times;}{\f1\fcharset2 Symbol;}{\f2\fcharset0 Wingdings;}{\f3\fcharset204 \'d2\'e5\'f1\'f2;}{\f4\fcharset238 Arial CE;}{\f5\fcharset128 MS Mincho;}{\f6\fcharset0 A\'3bB;}}
\f1 a\'b1\u61472 ?b\'80\f2 x\'e0\'80\u8364 ?\f0 t\'e4st \'80\'81\u-10179 ?\u-8452 ?\par
\f3 \'cf\'f0\'e8 \u1046 ?\par\f4 \'e8\'9a\u269 ?\par\f5 \u26085 ?\'82\'a0 abc\par\f6 semi\par})",
        // a double-byte font whose name, as written, ends in a lead byte, then fonts of a
        // double-byte and a single-byte page after it
        R"({\rtf1{\fonttbl{\f0\fcharset128 X\u233 ?;}{\f1\fcharset128 Mincho;}{\f2 Times;}{\f3\fcharset134 Y\u233 ?;}{\f4 Arial;}{\f5\fcharset136 Ming;}}
\f0 a\f1 b\f2 c\f3 d\f4 e\f5 f\par})",
        // the same as the table's last entry, before text in a double-byte page
        R"({\rtf1{\fonttbl{\f0\fcharset128 Mincho;}{\f1\fcharset128 X\u233 ?;}}\f0 a\f1 b\par\f0 c\par})",
        // character formats
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1\b\i\ul\strike text\plain\caps\v hidden\plain\super\up3 s\plain\sub\dn2 u\plain\highlight2 h\plain\chcbpat1 c\plain\charscalex150\expndtw20 x\plain\uldb d\uld o\ulwave w\ulw words\ulth t\uldash a\plain\scaps small\plain\fs7 tiny\fs100 big\par})",
        // paragraph formats
        R"({\rtf1{\colortbl;\red10\green20\blue30;}\qc\li100\ri200\fi-50\sb10\sa20\sl360\slmult1\keep\keepn\pagebb\brdrt\brdrs\brdrw20\brdrcf1\brsp40\brdrb\brdrdb\cbpat1 p\par\pard\qr\sl-300 r\par\pard\qj\sl200\slmult0 j\par\pard\box\brdrdash\brdrw0 b\par})",
        // tab stops of every kind and leader, out of order, beyond the page and in a style; a
        // bar that is no stop, a hanging indent, \pard ending them, a default distance
        R"({\rtf1\deftab567{\stylesheet{\s1\tqc\tx4000 Mitte;}}\pard\tqr\tldot\tx9000\tx1440\tqdec\tlhyph\tx5000\tqc\tlul\tx3000\tlth\tx7000\tleq\tx8000 Name:\tab Klasse:\tab Datum:\par
\tb2000\tx20 b\tab c\par\pard\li720\fi-720\tx2000 1.\tab x\tab y\par\pard\s1 m\tab n\par\pard\tx99999 none\par\pard plain\tab t\par})",
        // breaks, tabs, controls, empty paragraphs with their marks
        R"({\rtf1 a\tab b\line c\line\line d\par\fs40\par\fs10\par\pard\plain\par\line\par\tab\par x\~y\-z\_w\emdash\bullet\par})",
        // hyperlinks with a backslash, a quote, a bookmark, a picture inside, and one after another
        R"({\rtf1{\field{\*\fldinst HYPERLINK "http://a.b/c\\\\d e" \\o "tip"}{\fldrslt link \'e4{\pict\pngblip\picw4\pich4 00}}} after {\field{\*\fldinst HYPERLINK \\l "mark"}{\fldrslt one}}{\field{\*\fldinst HYPERLINK "x"}{\fldrslt two}}\par})",
        // lists: numbered with prefix and suffix, bullets, old-style numbering, two equal lists
        R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc0\levelstartat3{\leveltext\'03(\'00);}{\levelnumbers\'02;}\li720\fi-360}{\listlevel\levelnfc4{\leveltext\'02\'01.;}{\levelnumbers\'01;}}\listid5}{\list{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}\li720}\listid6}{\list{\listlevel\levelnfc23{\leveltext\'01\u8226 ?;}\li720}\listid7}}{\*\listoverridetable{\listoverride\listid5\ls1}{\listoverride\listid6\ls2}{\listoverride\listid7\ls3}}
\pard\ls1 one\par\pard\ls1\ilvl1 sub\par\pard\ls1 two\par\pard\ls2 bullet\par\pard\ls3 again\par\pard{\*\pn\pnlvlbody\pndec\pnstart4{\pntxta .}}old\par\pard\par})",
        // a list whose number has a prefix that ends in a break, then another list
        R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc0{\leveltext\'02\tab\'00;}{\levelnumbers\'02;}}\listid1}{\list{\listlevel\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;}}\listid2}}{\*\listoverridetable{\listoverride\listid1\ls1}{\listoverride\listid2\ls2}}\pard\ls1 a\par\pard\ls2 b\par})",
        // tables: merged cells, shading, borders, a nested table, a cell ending with a table, lists in cells
        R"({\rtf1{\colortbl;\red200\green200\blue200;}\trowd\trgaph108\clbrdrt\brdrs\clcbpat1\cellx1000\clmgf\cellx2000\clmrg\cellx3000\pard\intbl a\cell b\cell c\cell\row
\trowd\clvmgf\cellx1000\cellx3000\pard\intbl x\par y\cell\pard\intbl\itap2 n1\nestcell n2\nestcell{\*\nesttableprops\trowd\cellx500\cellx1000\nestrow}{\nonesttables\par}\pard\intbl outer\cell\row
\trowd\clvmrg\cellx1000\cellx3000\pard\intbl\cell\pard\intbl\itap2 only\nestcell{\*\nesttableprops\trowd\cellx900\nestrow}{\nonesttables\par}\pard\intbl\cell\row\pard after\par})",
        // pictures of every kind, one of an unknown kind and one without size
        R"({\rtf1{\pict\pngblip\picw10\pich10 89504e470d0a1a0a}{\pict\jpegblip\picwgoal300\pichgoal150 ffd8}{\pict\wmetafile8\picw100\pich100\picwgoal300\pichgoal300 0100}{\pict\emfblip\picw2540\pich2540 01000000}{\pict\dibitmap0\picw2\pich2 28000000}{\pict\wbitmap0\picw2\pich2 00}{\pict\macpict\picw5\pich5 00}{\pict\pngblip 00}\par})",
        // objects: with and without a class name, stream, result picture and size
        R"({\rtf1 a{\object\objemb{\*\objclass Equation.3}\objw300\objh200{\*\objdata 01050000020000000b000000457175617469f66e2e3300000000000000000004000000aabbccdd}{\result{\pict\wmetafile8\picwgoal300\pichgoal200 0100}}}b{\object\objemb\objw150\objh150{\*\objdata 0105000002000000}}{\object\objlink{\*\objclass Word.Document.8}{\*\objdata 00}{\result{\pict\pngblip\picw3\pich3 00}}}c\par})",
    };
    int n = 0;
    for (const char* rtf : cases)
        expectSameRoadsForRtf(QByteArray(rtf), "case " + std::to_string(n++));
}

// A cell holds paragraphs, nested tables and, where a Qt application's HTML was pasted, frames
// with paragraphs and tables of their own: every one of them is copied, in its order, whatever
// part comes last.
TEST(SourceCopyRoads, EveryPartOfATableCellIsCopied)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable* outer = cursor.insertTable(1, 2);
    QTextCursor first = outer->cellAt(0, 0).firstCursorPosition();
    first.insertText(QStringLiteral("one"));
    first.insertBlock();
    first.insertText(QStringLiteral("two"));
    QTextTable* nested = first.insertTable(1, 1);
    nested->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("nested"));
    QTextCursor(outer->cellAt(0, 0).lastCursorPosition()).insertText(QStringLiteral("after"));
    QTextCursor second = outer->cellAt(0, 1).firstCursorPosition();
    second.insertText(QStringLiteral("three"));
    QTextFrame* frame = second.insertFrame(QTextFrameFormat());
    QTextCursor inFrame = frame->firstCursorPosition();
    inFrame.insertText(QStringLiteral("framed"));
    inFrame.insertBlock();
    inFrame.insertTable(1, 1)->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("deep"));
    QTextCursor(outer->cellAt(0, 1).lastCursorPosition()).insertText(QStringLiteral("last"));

    expectSameRoads(document, "cells of every kind of part");
    RVStyle viaRtf;
    RVStyle direct;
    const QString texts[] = {
        rtfToRichDocument(RtfTextDocumentWriter::write(document), viaRtf, RVReaderStyleMode::rvrsAddIfNeeded).plainText(),
        richDocumentFromRtfEvents(RtfTextDocumentEventSource(document), direct, RVReaderStyleMode::rvrsAddIfNeeded)
            .plainText(),
    };
    for (const QString& text : texts) {
        qsizetype at = 0;
        for (const char* word : {"one", "two", "nested", "after", "three", "framed", "deep", "last"}) {
            const qsizetype found = text.indexOf(QLatin1String(word), at);
            EXPECT_GE(found, at) << word << " missing or out of order in: " << text.toStdString();
            at = std::max(at, found);
        }
    }
}

// The paste of the source editor's copy into RE takes the events; RE must come out as it does
// from the copy's RTF, for the whole document (which the copy refers to) and for parts.
TEST(SourceCopyRoads, PastingACopyIntoReGivesWhatPastingItsRtfGives)
{
    TaskDocumentGenerator::Options options;
    options.tasks = 4;
    const QByteArray sources[] = {
        testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/platform/rtf/testdata/features.rtf")),
        TaskDocumentGenerator::generate(options),
    };
    for (const QByteArray& rtf : sources) {
        RichEdit editor;
        editor.setSourceDocument(SourceDocumentReader::readRtf(rtf));
        const int n = editor.positionCount();
        for (const auto& [from, length] : {std::pair{0, n}, std::pair{n / 4, n / 2}, std::pair{1, 1}}) {
            const std::unique_ptr<QMimeData> copy(editor.createMimeDataForRange(from, length));
            const auto* source = dynamic_cast<const RtfEventSource*>(copy.get());
            ASSERT_TRUE(source && source->canTell());
            RVStyle directStyle;
            RichViewEditor direct(directStyle);
            direct.pasteMimeData(*copy);

            QMimeData bytes;
            bytes.setData(QStringLiteral("text/rtf"), copy->data(QStringLiteral("text/rtf")));
            ASSERT_FALSE(bytes.data(QStringLiteral("text/rtf")).isEmpty());
            RVStyle readStyle;
            RichViewEditor read(readStyle);
            read.pasteMimeData(bytes);

            ASSERT_GT(direct.itemCount(), 0);
            EXPECT_TRUE(RvfWriter::write(direct.document(), directStyle, kDefaultRVFOptions)
                == RvfWriter::write(read.document(), readStyle, kDefaultRVFOptions))
                << "range " << from << "+" << length;
        }
    }
}

} // namespace
