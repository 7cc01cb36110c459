/*
 * Supplies RTF table fragments, each paired with two textual descriptions of the table it should
 * become, and wraps a fragment into a readable RTF document. A caller walks cases(), hands an
 * entry to document() and compares its own description of the result with the matching string.
 * Both functions are inline, so several test files can include the header and work from the same
 * list.
 */
#pragma once

#include <QByteArray>

#include <vector>

// Tables as word processors write them, for the tests of the documents built from RTF: each
// case's rows, and what the source editor's document and the rich document show of them (in
// the notations of rtf_text_document_table_test.cpp and rich_document_rtf_table_test.cpp).
namespace rtftablecases {

struct Case {
    const char* what;
    // Body fragment without the outer braces or header. Colour numbers such as \clcbpat1 only
    // resolve through the table that document() puts in front.
    const char* rows;
    // Starts with rows x columns, then gives row,column and content for each cell that is not
    // covered. Columns come from the edges of all rows together: with edges 1500, 3000 and 4500, a
    // second cell running from 1500 to 4500 reads "1,1 span 1x2". Heights stay in twips, negative
    // when exact.
    const char* sourceEditor;
    // Rows are separated by " | ", "+2" marks a column span and "x2" a row span. Heights are in
    // pixels at 15 twips each, so \trrh1500 gives h100 and \trrh-600 gives h40.
    const char* richDocument;
};

// The rows in a whole document: colours 1 red, 2 blue, 3 yellow; a paragraph "Ende" after them.
inline QByteArray document(const Case& c)
{
    // The empty first entry of the colour table takes index 0, which makes red number 1. The \pard
    // drops \intbl, so "Ende" falls outside the table.
    return QByteArray(R"({\rtf1\ansi{\colortbl;\red255\green0\blue0;\red0\green0\blue255;\red255\green255\blue0;})") + c.rows
        + R"(\pard Ende\par})";
}

inline const std::vector<Case>& cases()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Expected values are worked out by hand: \clshdng2500 is 25% black over white, 255 *
    // 0.75 = 191, hence #bfbfbf; \trleft612 plus \trgaph108 is 720 twips, hence indent 48.
    static const std::vector<Case> all = {
        {"a wide cell spans the columns of the row above",
         R"(\trowd\cellx1500\cellx3000\cellx4500\pard\intbl a\cell b\cell c\cell\row)"
         R"(\trowd\cellx1500\cellx4500\pard\intbl x\cell\pard\intbl\qc {\b y}\par\pard\intbl z\cell\row)",
         "2x3: 0,0 a; 0,1 b; 0,2 c; 1,0 x; 1,1 span 1x2 ^*y*/z", "a b c | x y\nz+2"},
        {"a wide cell first in its row",
         R"(\trowd\cellx1500\cellx3000\cellx4500\pard\intbl a\cell b\cell c\cell\row)"
         R"(\trowd\cellx3000\cellx4500\pard\intbl x\cell\pard\intbl\qc {\b y}\par\pard\intbl z\cell\row)",
         "2x3: 0,0 a; 0,1 b; 0,2 c; 1,0 span 1x2 x; 1,2 ^*y*/z", "a b c | x+2 y\nz"},
        {"rows that divide the table differently",
         R"(\trowd\cellx1500\cellx4500\pard\intbl a\cell b\cell\row)"
         R"(\trowd\cellx3000\cellx4500\pard\intbl x\cell y\cell\row)",
         "2x3: 0,0 a; 0,1 span 1x2 b; 1,0 span 1x2 x; 1,2 y", "a b+2 | x+2 y"},
        {"two merges across in one row, with what the merged cells hold",
         R"(\trowd\clmgf\cellx1500\clmrg\cellx3000\cellx4500\clmgf\cellx6000\clmrg\cellx7500)"
         R"(\pard\intbl a\cell\cell b\cell c\cell d\cell\row)",
         "1x5: 0,0 span 1x2 a; 0,2 b; 0,3 span 1x2 c/d", "a+2 b c\nd+2"},
        {"a merge down beside a wide cell",
         R"(\trowd\cellx1500\cellx3000\clvmgf\cellx4500\pard\intbl a\cell b\cell v\cell\row)"
         R"(\trowd\cellx3000\clvmrg\cellx4500\pard\intbl x\cell\cell\row)",
         "2x3: 0,0 a; 0,1 b; 0,2 span 2x1 v; 1,0 span 1x2 x", "a b vx2 | x+2 "},
        {"backgrounds go with their cells",
         R"(\trowd\clcbpat1\cellx1500\cellx3000\clcbpat2\cellx4500\pard\intbl a\cell b\cell c\cell\row)"
         R"(\trowd\clcbpat3\cellx3000\cellx4500\pard\intbl x\cell y\cell\row)",
         "2x3: 0,0 a #ff0000; 0,1 b; 0,2 c #0000ff; 1,0 span 1x2 x #ffff00; 1,2 y", "a #ff0000 b c #0000ff | x+2 #ffff00 y"},
        {"shading lays the pattern colour over the background",
         R"(\trowd\clshdng2500\cellx1500\clcfpat2\clcbpat3\clshdng5000\cellx3000\clcbpat1\clshdng0\cellx4500)"
         R"(\pard\intbl a\cell b\cell c\cell\row)",
         "1x3: 0,0 a #bfbfbf; 0,1 b #808080; 0,2 c #ff0000", "a #bfbfbf b #808080 c #ff0000"},
        {"row heights, at least and exactly, and vertical alignments",
         R"(\trowd\trrh1500\cellx1500\clvertalc\cellx3000\clvertalb\cellx4500\pard\intbl a\cell b\cell c\cell\row)"
         R"(\trowd\trrh-600\clvertalt\cellx1500\cellx4500\pard\intbl x\cell y\cell\row)",
         "2x3: 0,0 a h1500; 0,1 b middle h1500; 0,2 c bottom h1500; 1,0 x h-600; 1,1 span 1x2 y h-600",
         "h100: a b=middle c=bottom | h40: x y+2"},
        {"a table set right of the margin, and one as Word sets it at the margin",
         R"(\trowd\trgaph108\trleft612\cellx2112\cellx3612\pard\intbl a\cell b\cell\row)"
         R"(\pard\par\trowd\trgaph108\trleft-108\cellx1392\pard\intbl c\cell\row)",
         "1x2 indent 48: 0,0 a; 0,1 b", "indent 48: a b"},
        {"a nested table moves with its cell",
         R"(\trowd\cellx1500\cellx3000\cellx4500\pard\intbl a\cell b\cell c\cell\row)"
         R"(\trowd\cellx3000\cellx4500\pard\intbl x\cell\pard\intbl v\par\pard\intbl\itap2 n1\nestcell n2\nestcell)"
         R"({\*\nesttableprops\trowd\clcbpat2\cellx750\cellx1500\nestrow}{\nonesttables\par}\pard\intbl y\cell\row)",
         "2x3: 0,0 a; 0,1 b; 0,2 c; 1,0 span 1x2 x; 1,2 v/[1x2: 0,0 n1 #0000ff; 0,1 n2]/y", "a b c | x+2 v\nn1\tn2\ny"},
    };
    return all;
}

} // namespace rtftablecases
