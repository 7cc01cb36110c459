#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <vector>

// The style sheet of a rich document editor: numbered text styles, paragraph styles and list
// styles, and the picture drawn in place of one that cannot be shown. Editors refer to a style
// sheet they do not own (RS, RSL, RSR are components of their windows).

// Protection options of a text style (a set, as bits).
enum RVProtectionOption : unsigned {
    rvprStyleProtect = 1u << 0,
    rvprModifyProtect = 1u << 1,
    rvprDeleteProtect = 1u << 2,
    rvprConcateProtect = 1u << 3,
    rvprRVFInsertProtect = 1u << 4,
    // While the caret stands in text of such a style, the editor keeps the last current style
    // without this option for typing.
    rvprDoNotAutoSwitch = 1u << 5,
    rvprParaStartProtect = 1u << 6,
    rvprSticking = 1u << 7,
};
using RVProtection = unsigned;

enum class RVUnderline { None, Single, Double, Thick, Dotted, Dashed, Wave, Words };
enum class RVScript { Normal, Subscript, Superscript };

struct TextStyle {
    QString name = QStringLiteral("Normal text");
    bool standard = true;

    QString fontName = QStringLiteral("Arial");
    double size = 10.0; // points
    int charset = 1;    // DEFAULT_CHARSET
    bool unicode = true;
    bool bold = false;
    bool italic = false;
    RVUnderline underline = RVUnderline::None;
    QColor underlineColor;         // invalid: the text colour
    bool strikeOut = false;
    bool overline = false;
    bool allCaps = false;
    bool hidden = false;
    RVScript script = RVScript::Normal;
    int vshift = 0;                // percent of the font height, positive up
    QColor color = Qt::black;      // window text
    QColor backColor;              // invalid: none
    bool jump = false;             // hypertext link style
    QColor hoverColor;             // compared only for hypertext styles
    QColor hoverBackColor;         // compared only for hypertext styles
    int jumpCursor = 0;            // compared only for hypertext styles
    RVProtection protection = 0;
    unsigned options = 0;
    int charScale = 100;           // percent
    int charSpacing = 0;           // twips
    int biDiMode = 0;
    int baseStyleNo = -1;
    int nextStyleNo = -1;

    // The style equality of the system: every property but name and standard; the font name
    // without regard to case; hover colours and cursor only when both are hypertext styles.
    bool isEqual(const TextStyle& other) const;
};

enum class RVAlignment { Left, Right, Center, Justify };

struct RVBorder {
    int style = 0;        // 0 none, 1 single, 2 double, 3 thick, 4 dotted, 5 dashed
    int width = 0;        // pixels
    QColor color = Qt::black;
    unsigned sides = 0;   // bits: 1 left, 2 top, 4 right, 8 bottom
    bool operator==(const RVBorder&) const = default;
};

enum class RVTabAlign { Left, Right, Center, Decimal };
enum class RVTabLeader { None, Dot, Hyphen, Underline, ThickLine, Equal };

struct RVTabStop {
    int position = 0;     // pixels from the left margin
    RVTabAlign align = RVTabAlign::Left;
    RVTabLeader leader = RVTabLeader::None;
    bool operator==(const RVTabStop&) const = default;
};

struct ParaStyle {
    QString name = QStringLiteral("Paragraph Style");
    bool standard = true;

    RVAlignment alignment = RVAlignment::Left;
    int firstIndent = 0;   // pixels, relative to leftIndent
    int leftIndent = 0;
    int rightIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 100; // percent
    int lineHeight = 0;    // pixels, in place of lineSpacing: > 0 at least, < 0 exactly so high
    bool keepLinesTogether = false;
    bool keepWithNext = false;
    RVBorder border;
    QColor background;     // invalid: none
    unsigned options = 0;
    QList<RVTabStop> tabs; // ordered by position; beyond the last, stops every 48 pixels

    bool isEqual(const ParaStyle& other) const; // every property but name and standard
};

enum class RVListKind { Bullet, Decimal, LowerAlpha, UpperAlpha, LowerRoman, UpperRoman, Picture };

struct ListLevel {
    RVListKind kind = RVListKind::Bullet;
    QString formatString = QStringLiteral("%0:s"); // "%0:s" is the level's number or bullet text
    QString bulletText = QStringLiteral("\u2022");
    QString fontName = QStringLiteral("Arial");
    int startFrom = 1;
    int leftIndent = 24;
    int markerIndent = 0;
    bool operator==(const ListLevel&) const = default;
};

struct ListStyle {
    QString name;
    QList<ListLevel> levels;
    bool isEqual(const ListStyle& other) const; // every property but name
};

// How styles of RTF or pasted documents enter a style sheet.
enum class RVReaderStyleMode { rvrsUseSpecified, rvrsUseClosest, rvrsAddIfNeeded };

class RVStyle {
public:
    RVStyle(); // one text style "Normal text" and one paragraph style "Paragraph Style"

    QList<TextStyle> textStyles;
    QList<ParaStyle> paraStyles;
    QList<ListStyle> listStyles;

    // Lowest number of a text style equal to the given one, or -1.
    int findTextStyle(const TextStyle& style) const;
    int findParaStyle(const ParaStyle& style) const;
    int findListStyle(const ListStyle& style) const;
    // rvrsAddIfNeeded: the number of an equal style, appending a copy when there is none.
    int addTextStyleIfNeeded(const TextStyle& style);
    int addParaStyleIfNeeded(const ParaStyle& style);
    int addListStyleIfNeeded(const ListStyle& style);
    // The same for one of several lists read or pasted together, which stay apart however alike
    // (the markers of one list style count on from each other): an equal style that none of
    // `taken` is, else a copy appended.
    int addListStyleIfNeeded(const ListStyle& style, const std::vector<int>& taken);

    // The 32 x 32 picture drawn in place of a picture that cannot be displayed.
    const QImage& invalidPicture() const { return m_invalidPicture; }

private:
    QImage m_invalidPicture;
};
