// The look of paragraphs from RTF into the rich document, on each road it takes there (the RTF
// read at once, the source editor's RTF, the source editor's events), and kept by the rich
// document's own RTF and its own format.
#include "platform/richview/rich_document_rtf.h"
#include "platform/richview/rvf_reader.h"
#include "platform/richview/rvf_writer.h"
#include "platform/rtf/rtf_text_document_builder.h"
#include "platform/rtf/rtf_text_document_events.h"
#include "platform/rtf/rtf_text_document_writer.h"
#include "platform/testsupport/test_paths.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace {

// The look of the paragraph style of the document's first item, the properties the cases set.
QString look(const RichDocument& document, const RVStyle& style)
{
    if (document.itemCount() == 0)
        return QStringLiteral("(empty)");
    const ParaStyle& p = style.paraStyles.value(document.item(0).paraNo);
    return QStringLiteral("align %1 li %2 ri %3 fi %4 sb %5 sa %6 ls %7% lh %8 border %9/%10 bg %11")
        .arg(int(p.alignment))
        .arg(p.leftIndent)
        .arg(p.rightIndent)
        .arg(p.firstIndent)
        .arg(p.spaceBefore)
        .arg(p.spaceAfter)
        .arg(p.lineSpacing)
        .arg(p.lineHeight)
        .arg(p.border.style)
        .arg(p.border.sides)
        .arg(p.background.isValid() ? p.background.name() : QStringLiteral("-"));
}

struct Road {
    const char* name;
    RichDocument (*read)(const QByteArray& rtf, RVStyle& style);
};

const Road kRoads[] = {
    {"RTF", [](const QByteArray& rtf, RVStyle& style) { return rtfToRichDocument(rtf, style); }},
    {"source editor's RTF",
     [](const QByteArray& rtf, RVStyle& style) {
         QTextDocument source;
         RtfTextDocumentBuilder::read(rtf, source);
         return rtfToRichDocument(RtfTextDocumentWriter::write(source), style);
     }},
    {"source editor's events",
     [](const QByteArray& rtf, RVStyle& style) {
         QTextDocument source;
         RtfTextDocumentBuilder::read(rtf, source);
         return richDocumentFromRtfEvents(RtfTextDocumentEventSource(source), style);
     }},
    {"rich document's own RTF",
     [](const QByteArray& rtf, RVStyle& style) {
         RVStyle first;
         const RichDocument document = rtfToRichDocument(rtf, first);
         return rtfToRichDocument(richDocumentToRtf(document, first), style);
     }},
    {"own format",
     [](const QByteArray& rtf, RVStyle& style) {
         RVStyle first;
         const RichDocument document = rtfToRichDocument(rtf, first);
         RvfContent content = RvfReader::read(RvfWriter::write(document, first, kDefaultRVFOptions), kDefaultRVFOptions);
         style = content.style;
         return std::move(content.document);
     }},
};

} // namespace

TEST(RichDocumentParagraphs, EveryRoadKeepsTheParagraphsLook)
{
    const struct {
        const char* what;
        const char* properties; // of the paragraph, after \pard
        const char* expected;
    } cases[] = {
        {"space before and after", "\\sb170\\sa340", "align 0 li 0 ri 0 fi 0 sb 11 sa 23 ls 100% lh 0 border 0/0 bg -"},
        {"space from the paragraph style", "\\s1", "align 0 li 0 ri 0 fi 0 sb 16 sa 19 ls 100% lh 0 border 0/0 bg -"},
        {"double line spacing", "\\sl480\\slmult1", "align 0 li 0 ri 0 fi 0 sb 0 sa 0 ls 200% lh 0 border 0/0 bg -"},
        {"line height at least 28 points", "\\sl560\\slmult0", "align 0 li 0 ri 0 fi 0 sb 0 sa 0 ls 100% lh 37 border 0/0 bg -"},
        {"line height exactly 12 points", "\\sl-240\\slmult0", "align 0 li 0 ri 0 fi 0 sb 0 sa 0 ls 100% lh -16 border 0/0 bg -"},
        {"indents, justified", "\\qj\\li1134\\ri567\\fi567", "align 3 li 76 ri 38 fi 38 sb 0 sa 0 ls 100% lh 0 border 0/0 bg -"},
        {"hanging indent, centred", "\\qc\\li720\\fi-360", "align 2 li 48 ri 0 fi -24 sb 0 sa 0 ls 100% lh 0 border 0/0 bg -"},
        {"right aligned", "\\qr", "align 1 li 0 ri 0 fi 0 sb 0 sa 0 ls 100% lh 0 border 0/0 bg -"},
        {"box and shading", "\\box\\brdrs\\brdrw20\\brdrcf1\\cbpat2",
         "align 0 li 0 ri 0 fi 0 sb 0 sa 0 ls 100% lh 0 border 1/15 bg #ffff99"},
    };
    const QByteArray head = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;\red255\green255\blue153;})"
                            R"({\stylesheet{\s0 Normal;}{\s1\sb240\sa283 Heading;}})";
    for (const auto& c : cases) {
        const QByteArray rtf = head + "\\pard " + c.properties + " Absatz\\par}";
        for (const Road& road : kRoads) {
            RVStyle style;
            const RichDocument document = road.read(rtf, style);
            EXPECT_EQ(look(document, style).toStdString(), std::string(c.expected)) << c.what << ", " << road.name;
        }
    }
}

TEST(RichDocumentParagraphs, AStyleWithoutALineHeightKeepsItsOwnFormatBytes)
{
    // A style as styles were before line heights: its block ends after the options.
    RVStyle style;
    ParaStyle para;
    para.spaceAfter = 19;
    style.paraStyles.append(para);
    RichDocument document;
    document.append(RichItem{});
    const QByteArray plain = RvfWriter::write(document, style, kDefaultRVFOptions);
    style.paraStyles[1].lineHeight = 37;
    const QByteArray high = RvfWriter::write(document, style, kDefaultRVFOptions);
    // count 0 of tab stops and the height: 8 bytes more, in the one style that has it
    EXPECT_EQ(high.size(), plain.size() + 8);
    EXPECT_EQ(RvfReader::read(high, kDefaultRVFOptions).style.paraStyles[1].lineHeight, 37);
    EXPECT_EQ(RvfReader::read(plain, kDefaultRVFOptions).style.paraStyles[1].lineHeight, 0);
}

TEST(RichDocumentParagraphs, NoSpaceBetweenParagraphsOfAStyleThatAsksSo)
{
    // Made by LibreOffice from paragraphs.fodt, as it writes RTF and as a Word document opened
    // through it comes: the three list items stand one under the other, the last one keeps
    // its space towards the next paragraph of another style.
    const char* const expected = "aufgabe=1 13|Einleitung mit Abstand danach 13|- erster Punkt 0|- zweiter Punkt 0|"
                                 "- dritter Punkt 13|Nach der Liste 13|l\u00f6sung=1 13|Ende 13";
    for (const char* name : {"lo_paragraphs.rtf", "lo_paragraphs_word.rtf"}) {
        const QByteArray rtf =
            testpaths::readAll(testpaths::sourceDir() + QStringLiteral("/platform/rtf/testdata/") + QString::fromLatin1(name));
        ASSERT_FALSE(rtf.isEmpty()) << name;
        // The source editor applies the rule, so the roads from it carry it.
        for (const Road* road : {&kRoads[1], &kRoads[2]}) {
            RVStyle style;
            const RichDocument document = road->read(rtf, style);
            QStringList paragraphs;
            for (int i = 0; i < document.itemCount(); ++i) {
                const RichItem& item = document.item(i);
                if (item.paragraphStart && item.isText() && !item.text.isEmpty())
                    paragraphs << item.text + u' ' + QString::number(style.paraStyles.value(item.paraNo).spaceAfter);
            }
            EXPECT_EQ(paragraphs.join(u'|').toStdString(), QString::fromUtf8(expected).toStdString()) << name << ", " << road->name;
        }
    }
}
