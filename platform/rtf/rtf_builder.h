#pragma once

#include "platform/rtf/embedded_object.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringView>

// The vocabulary in which RtfReader tells a builder what a document holds, and the builder
// interface itself. Formats come resolved: font names and colours looked up in their tables,
// styles applied, code pages decoded. Lengths are twips unless a name says otherwise.

enum class RtfUnderline : unsigned char { None, Single, Double, Thick, Dotted, Dashed, Wave, Words };
enum class RtfScript : unsigned char { Normal, Superscript, Subscript };
enum class RtfAlignment : unsigned char { Left, Right, Center, Justify };

struct RtfCharFormat {
    QString fontName;          // empty: the document's default font was never named
    int fontCharset = 0;       // \fcharset of the font (2: Symbol)
    int fontSize = 24;         // half points
    bool bold = false;
    bool italic = false;
    RtfUnderline underline = RtfUnderline::None;
    bool strike = false;       // \strike or \striked
    bool caps = false;
    bool smallCaps = false;
    bool hidden = false;
    RtfScript script = RtfScript::Normal;
    int verticalOffset = 0;    // half points, positive up (\up, \dn)
    QColor color;              // invalid: automatic
    QColor highlight;          // invalid: none
    QColor background;         // invalid: none
    int scale = 100;           // percent (\charscalex)
    int spacing = 0;           // twips (\expndtw)
    bool operator==(const RtfCharFormat&) const = default;
};

struct RtfBorder {
    int style = 0;             // 0 none, 1 single, 2 double, 3 thick, 4 dotted, 5 dashed
    int width = 0;             // twips
    QColor color;
    int space = 0;             // twips between border and text
    bool operator==(const RtfBorder&) const = default;
};

enum class RtfTabKind : unsigned char { Left, Right, Center, Decimal };
enum class RtfTabLeader : unsigned char { None, Dot, Hyphen, Underline, ThickLine, Equal };

// A paragraph's tab stop: \txN with the kind (\tqr, \tqc, \tqdec) and leader (\tldot ...)
// written before it.
struct RtfTabStop {
    int position = 0;          // twips from the left margin, 0 < position <= kMaxPosition
    RtfTabKind kind = RtfTabKind::Left;
    RtfTabLeader leader = RtfTabLeader::None;
    static constexpr int kMaxPosition = 31680; // 22 inches, the widest page
    static constexpr int kMaxCount = 64;       // as many as a word processor keeps a paragraph
    bool operator==(const RtfTabStop&) const = default;
};

// Puts a stop among a paragraph's stops, which stay ordered by position: one at the same
// position is replaced, positions outside 1..kMaxPosition and stops past kMaxCount are dropped.
void addTabStop(QList<RtfTabStop>& stops, const RtfTabStop& stop);

// The default distance of tab stops, twips (\deftab).
inline constexpr int kRtfDefaultTabWidth = 720;

struct RtfParaFormat {
    RtfAlignment alignment = RtfAlignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;       // relative to leftIndent
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;       // \sl: 0 single, > 0 at least, < 0 exactly
    bool lineSpacingMultiple = false; // \slmult1: lineSpacing is 240ths of a line
    bool keepTogether = false;
    bool keepWithNext = false;
    bool pageBreakBefore = false;
    bool contextualSpacing = false; // \contextualspace: no space to a neighbour of the same style
    RtfBorder borderLeft, borderTop, borderRight, borderBottom;
    QColor shading;            // invalid: none
    int listIndex = -1;        // index of a list given to RtfBuilder::listDefined, -1: none
    int listLevel = 0;
    int tableLevel = 0;        // 0 outside tables, 1 in a table, 2 in a table nested in one ...
    QString styleName;         // name of the paragraph style (\s) applied, if any
    QList<RtfTabStop> tabs;    // ordered by position
    bool operator==(const RtfParaFormat&) const = default;
};

enum class RtfListKind : unsigned char { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, None };

struct RtfListLevel {
    RtfListKind kind = RtfListKind::Bullet;
    int startAt = 1;
    // The level text: "%N:s" stands for the number of level N (0-based), everything else is
    // literal ("%0:s." for "1.", "\u2022" for a bullet).
    QString formatString = QStringLiteral("\u2022");
    QString fontName;          // of the bullet, empty: the paragraph's
    int leftIndent = 0;
    int firstIndent = 0;
    bool operator==(const RtfListLevel&) const = default;
};

struct RtfList {
    QList<RtfListLevel> levels; // at least one
    bool operator==(const RtfList&) const = default;
};

struct RtfPicture {
    QByteArray format;         // "png", "jpeg", "emf", "wmf", "dib", "bmp"; empty: unknown kind
    QByteArray data;           // the picture bytes as they came
    int sourceWidth = 0;       // \picw / \pich as written (pixels, or 0.01 mm for metafiles)
    int sourceHeight = 0;
    int goalWidth = 0;         // \picwgoal / \pichgoal, twips, 0: none
    int goalHeight = 0;
    int scaleX = 100;          // percent
    int scaleY = 100;
    int metafileMapMode = 8;   // \wmetafileN
    // The size it is shown at, in pixels at 96 dpi (15 twips a pixel); empty when the RTF gave
    // no size.
    QSize displaySize() const;
};

enum class RtfCellAlignment : unsigned char { Top, Center, Bottom }; // \clvertalt, \clvertalc, \clvertalb

struct RtfTableCell {
    int rightEdge = 0;         // \cellx, twips from the row's left
    bool mergeFirst = false;   // \clmgf: starts a horizontal merge
    bool merged = false;       // \clmrg: continues one
    bool verticalMergeFirst = false; // \clvmgf
    bool verticalMerged = false;     // \clvmrg
    QColor shading;            // as shown (\clcbpat, \clcfpat over it at \clshdng); invalid: none
    RtfCellAlignment verticalAlignment = RtfCellAlignment::Top;
};

struct RtfRowFormat {
    QList<RtfTableCell> cells;
    int left = 0;              // \trleft
    int gap = 0;               // \trgaph, half the space between cells
    int height = 0;            // \trrh, twips: > 0 at least, < 0 exactly, 0 as high as the content
    // How far the row's text stands right of the margin, twips: a row set right of it (\trleft
    // above 0) has its text a gap further in; one that is not (Word sets \trleft to minus the
    // gap, so that the text stands at the margin) has none.
    int textIndent() const { return left > 0 ? left + gap : 0; }
    bool borders = false;      // any row or cell border was given
};

// Receives a document's content in reading order. Paragraph content arrives first (text, tabs,
// pictures ...) and paragraphEnd closes it with the paragraph's properties. A table arrives as
// tableStart, then per row rowStart, per cell cellStart, the cell's paragraphs, cellEnd, and
// rowEnd with the row's properties; tableEnd closes it. Tables nest: a cell's paragraphs may
// hold a whole table. The reader closes whatever is open at the end, so the calls are always
// balanced. Text arrives in runs of one format; consecutive runs may share a format.
class RtfBuilder {
public:
    virtual ~RtfBuilder() = default;

    virtual void text(QStringView text, const RtfCharFormat& format) = 0;
    virtual void tab(const RtfCharFormat& format) = 0;
    virtual void lineBreak(const RtfCharFormat& format) = 0;
    // Ends the paragraph; \page and \sect end one too, with pageBreak set for \page.
    virtual void paragraphEnd(const RtfParaFormat& format, bool pageBreak) = 0;

    virtual void picture(const RtfPicture& picture, const RtfCharFormat& format) = 0;
    // An \object group; its \result picture is in the object's picture fields.
    virtual void object(const EmbeddedObject& object, const RtfCharFormat& format) = 0;

    // Text of a HYPERLINK field's result stands between these two.
    virtual void hyperlinkStart(const QString& target) { (void)target; }
    virtual void hyperlinkEnd() {}

    // A list's definition, given once before the first paragraph that refers to it.
    virtual void listDefined(int listIndex, const RtfList& list) { (void)listIndex; (void)list; }
    // The number or bullet text the writer put in front of a list paragraph (\listtext,
    // \pntext), given before the paragraph's own content.
    virtual void listText(const QString& text, const RtfCharFormat& format) { (void)text; (void)format; }

    // The document's default tab distance in twips (\deftab), given when the header names it.
    virtual void defaultTabWidth(int twips) { (void)twips; }

    virtual void tableStart() = 0;
    virtual void rowStart() = 0;
    virtual void cellStart() = 0;
    virtual void cellEnd() = 0;
    virtual void rowEnd(const RtfRowFormat& format) = 0;
    virtual void tableEnd() = 0;
};
