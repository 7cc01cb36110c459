#include "platform/rtf/rtf_reader.h"

#include "platform/rtf/ole1_stream.h"
#include "platform/rtf/rtf_code_page.h"
#include "platform/rtf/rtf_event_recording.h"
#include "platform/rtf/rtf_hex_digits.h"
#include "platform/rtf/rtf_tokenizer.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// What a group's text and control words go to.
enum class Dest : unsigned char {
    Body,
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    FieldInst,
    Picture,
    Object,
    ObjClass,
    ObjData,
    ListTable,
    List,
    ListLevel,
    LevelText,
    LevelNumbers,
    ListOverrideTable,
    ListOverride,
    ListText,
    Pn,
    PnTextBefore,
    PnTextAfter,
    Upr,
    Shape,       // a shape's own groups: only its properties, text boxes and result matter
    ShapeProp,
    ShapeName,
    ShapeValue,
    DrawObject,  // an old-style drawing object: only its text box matters
    Math,        // a formula: only its picture is shown
};

// Every control word the reader acts on. One table maps the words to these; a word not in it
// is ignored (or, after \*, starts a skipped destination).
enum class Cw : unsigned char {
    // destinations
    FontTable, ColorTable, StyleSheet, ListTable, ListOverrideTable, List, ListLevel, LevelText,
    LevelNumbers, ListOverride, ListText, PnText, Pn, PnTxtb, PnTxta, Field, FldInst, FldRslt, Pict,
    ShpPict, Object, ObjClass, ObjData, Result, NestTableProps, Upr, Ud, SkipDest,
    // shapes, drawing objects and formulas
    Shp, ShpInst, ShpRslt, ShpTxt, Sp, Sn, Sv, ShpLeft, ShpTop, ShpRight, ShpBottom, Do, DpTxbxText,
    MMath, MMathPict,
    // document
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, DefTab, Uc, U,
    // font and colour tables
    FCharset, Cpg, Red, Green, Blue,
    // character properties
    Plain, B, I, Ul, UlNone, UlDotted, UlDashed, UlDouble, UlThick, UlWords, UlWave, Strike, Caps,
    SCaps, V, Super, Sub, NoSuperSub, Up, Dn, F, Fs, Cf, Cb, Highlight, ChCbPat, CharScaleX, Expnd,
    ExpndTw, Cs,
    // paragraph properties
    Pard, S, Ql, Qr, Qc, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Keep, KeepN, PageBb, InTbl, Itap, Ls,
    Ilvl, BrdrT, BrdrB, BrdrL, BrdrR, Box, BrdrS, BrdrTh, BrdrDb, BrdrDot, BrdrDash, BrdrNone,
    BrdrW, BrdrCf, BrSp, CbPat, ClBrdr, TrBrdr, Tx, Tb, TqR, TqC, TqDec, TlDot, TlHyph, TlUl, TlTh,
    TlEq,
    // tables
    TRowD, CellX, Cell, Row, NestCell, NestRow, TrLeft, TrGaph, ClMgf, ClMrg, ClVmgf, ClVmrg,
    ClCbPat,
    // breaks and special characters
    Par, Sect, Page, Line, Tab, Char, Chftn, Footnote,
    // pictures
    PngBlip, JpegBlip, EmfBlip, WMetafile, DiBitmap, WBitmap, MacPict, PicW, PicH, PicWGoal,
    PicHGoal, PicScaleX, PicScaleY,
    // objects
    ObjEmb, ObjLink, ObjW, ObjH,
    // lists
    ListId, LevelNfc, LevelStartAt, PnLvl, PnLvlBlt, PnLvlBody, PnLvlCont, PnDec, PnUcLtr,
    PnLcLtr, PnUcRm, PnLcRm, PnStart, PnF,
};

struct WordEntry {
    std::string_view name;
    Cw cw;
    char16_t ch = 0; // Cw::Char: the character
};

const std::vector<WordEntry>& wordTable()
{
    static const std::vector<WordEntry> table = [] {
        std::vector<WordEntry> t = {
            {"fonttbl", Cw::FontTable}, {"colortbl", Cw::ColorTable}, {"stylesheet", Cw::StyleSheet},
            {"listtable", Cw::ListTable}, {"listoverridetable", Cw::ListOverrideTable}, {"list", Cw::List},
            {"listlevel", Cw::ListLevel}, {"leveltext", Cw::LevelText}, {"levelnumbers", Cw::LevelNumbers},
            {"listoverride", Cw::ListOverride}, {"listtext", Cw::ListText}, {"pntext", Cw::PnText},
            {"pn", Cw::Pn}, {"pntxtb", Cw::PnTxtb}, {"pntxta", Cw::PnTxta}, {"field", Cw::Field},
            {"fldinst", Cw::FldInst}, {"fldrslt", Cw::FldRslt}, {"pict", Cw::Pict}, {"shppict", Cw::ShpPict},
            {"object", Cw::Object}, {"objclass", Cw::ObjClass}, {"objdata", Cw::ObjData}, {"result", Cw::Result},
            {"nesttableprops", Cw::NestTableProps}, {"upr", Cw::Upr}, {"ud", Cw::Ud},
            // destinations that are not part of the body
            {"header", Cw::SkipDest}, {"headerl", Cw::SkipDest}, {"headerr", Cw::SkipDest},
            {"headerf", Cw::SkipDest}, {"footer", Cw::SkipDest}, {"footerl", Cw::SkipDest},
            {"footerr", Cw::SkipDest}, {"footerf", Cw::SkipDest}, {"footnote", Cw::Footnote},
            {"annotation", Cw::SkipDest}, {"atnid", Cw::SkipDest}, {"atnauthor", Cw::SkipDest},
            {"atndate", Cw::SkipDest}, {"atnref", Cw::SkipDest}, {"atnparent", Cw::SkipDest},
            {"info", Cw::SkipDest}, {"xe", Cw::SkipDest}, {"tc", Cw::SkipDest}, {"txe", Cw::SkipDest},
            {"rxe", Cw::SkipDest}, {"pnseclvl", Cw::SkipDest}, {"listname", Cw::SkipDest},
            {"lfolevel", Cw::SkipDest}, {"nonshppict", Cw::SkipDest},
            {"fname", Cw::SkipDest}, {"falt", Cw::SkipDest}, {"panose", Cw::SkipDest},
            {"picprop", Cw::SkipDest}, {"blipuid", Cw::SkipDest}, {"bkmkstart", Cw::SkipDest},
            {"bkmkend", Cw::SkipDest}, {"template", Cw::SkipDest}, {"docvar", Cw::SkipDest},
            {"revtbl", Cw::SkipDest}, {"filetbl", Cw::SkipDest}, {"pgdsctbl", Cw::SkipDest},
            {"xmlnstbl", Cw::SkipDest}, {"themedata", Cw::SkipDest}, {"colorschememapping", Cw::SkipDest},
            {"datastore", Cw::SkipDest}, {"latentstyles", Cw::SkipDest}, {"rsidtbl", Cw::SkipDest},
            {"generator", Cw::SkipDest}, {"ftnsep", Cw::SkipDest}, {"ftnsepc", Cw::SkipDest},
            {"ftncn", Cw::SkipDest}, {"aftnsep", Cw::SkipDest}, {"aftnsepc", Cw::SkipDest},
            {"aftncn", Cw::SkipDest}, {"objalias", Cw::SkipDest}, {"objsect", Cw::SkipDest},
            {"objname", Cw::SkipDest}, {"objtopic", Cw::SkipDest}, {"objitem", Cw::SkipDest},
            {"userprops", Cw::SkipDest}, {"comment", Cw::SkipDest}, {"nonesttables", Cw::SkipDest},
            {"listpicture", Cw::SkipDest}, {"author", Cw::SkipDest}, {"title", Cw::SkipDest},
            {"subject", Cw::SkipDest}, {"operator", Cw::SkipDest}, {"keywords", Cw::SkipDest},
            {"doccomm", Cw::SkipDest}, {"company", Cw::SkipDest}, {"fldtype", Cw::SkipDest},
            {"private", Cw::SkipDest}, {"mmathPr", Cw::SkipDest}, {"moMath", Cw::SkipDest},
            {"moMathPara", Cw::SkipDest},
            // shapes, drawing objects and formulas
            {"shp", Cw::Shp}, {"shpgrp", Cw::Shp}, {"shpinst", Cw::ShpInst}, {"shprslt", Cw::ShpRslt},
            {"shptxt", Cw::ShpTxt}, {"sp", Cw::Sp}, {"sn", Cw::Sn}, {"sv", Cw::Sv}, {"shpleft", Cw::ShpLeft},
            {"shptop", Cw::ShpTop}, {"shpright", Cw::ShpRight}, {"shpbottom", Cw::ShpBottom}, {"do", Cw::Do},
            {"dptxbxtext", Cw::DpTxbxText}, {"mmath", Cw::MMath}, {"mmathPict", Cw::MMathPict},
            // document
            {"ansi", Cw::Ansi}, {"mac", Cw::Mac}, {"pc", Cw::Pc}, {"pca", Cw::Pca}, {"ansicpg", Cw::AnsiCpg},
            {"deff", Cw::Deff}, {"deftab", Cw::DefTab}, {"uc", Cw::Uc}, {"u", Cw::U},
            {"fcharset", Cw::FCharset}, {"cpg", Cw::Cpg}, {"red", Cw::Red}, {"green", Cw::Green},
            {"blue", Cw::Blue},
            // character properties
            {"plain", Cw::Plain}, {"b", Cw::B}, {"i", Cw::I}, {"ul", Cw::Ul}, {"ulnone", Cw::UlNone},
            {"uld", Cw::UlDotted}, {"uldash", Cw::UlDashed}, {"uldashd", Cw::UlDashed},
            {"uldashdd", Cw::UlDashed}, {"ulldash", Cw::UlDashed}, {"uldb", Cw::UlDouble},
            {"ulth", Cw::UlThick}, {"ulthd", Cw::UlThick}, {"ulthdash", Cw::UlThick},
            {"ulthdashd", Cw::UlThick}, {"ulthdashdd", Cw::UlThick}, {"ulthldash", Cw::UlThick},
            {"ulw", Cw::UlWords}, {"ulwave", Cw::UlWave}, {"ulhwave", Cw::UlWave},
            {"ululdbwave", Cw::UlWave}, {"strike", Cw::Strike}, {"striked", Cw::Strike},
            {"caps", Cw::Caps}, {"scaps", Cw::SCaps}, {"v", Cw::V}, {"super", Cw::Super}, {"sub", Cw::Sub},
            {"nosupersub", Cw::NoSuperSub}, {"up", Cw::Up}, {"dn", Cw::Dn}, {"f", Cw::F}, {"fs", Cw::Fs},
            {"cf", Cw::Cf}, {"cb", Cw::Cb}, {"highlight", Cw::Highlight}, {"chcbpat", Cw::ChCbPat},
            {"charscalex", Cw::CharScaleX}, {"expnd", Cw::Expnd}, {"expndtw", Cw::ExpndTw}, {"cs", Cw::Cs},
            // paragraph properties
            {"pard", Cw::Pard}, {"s", Cw::S}, {"ql", Cw::Ql}, {"qr", Cw::Qr}, {"qc", Cw::Qc}, {"qj", Cw::Qj},
            {"qd", Cw::Qj}, {"li", Cw::Li}, {"ri", Cw::Ri}, {"fi", Cw::Fi}, {"sb", Cw::Sb}, {"sa", Cw::Sa},
            {"sl", Cw::Sl}, {"slmult", Cw::SlMult}, {"keep", Cw::Keep}, {"keepn", Cw::KeepN},
            {"pagebb", Cw::PageBb}, {"intbl", Cw::InTbl}, {"itap", Cw::Itap}, {"ls", Cw::Ls},
            {"ilvl", Cw::Ilvl}, {"brdrt", Cw::BrdrT}, {"brdrb", Cw::BrdrB}, {"brdrl", Cw::BrdrL},
            {"brdrr", Cw::BrdrR}, {"box", Cw::Box}, {"brdrs", Cw::BrdrS}, {"brdrth", Cw::BrdrTh},
            {"brdrdb", Cw::BrdrDb}, {"brdrtriple", Cw::BrdrDb}, {"brdrdot", Cw::BrdrDot},
            {"brdrdash", Cw::BrdrDash}, {"brdrdashsm", Cw::BrdrDash}, {"brdrhair", Cw::BrdrS},
            {"brdrnone", Cw::BrdrNone}, {"brdrw", Cw::BrdrW}, {"brdrcf", Cw::BrdrCf}, {"brsp", Cw::BrSp},
            {"cbpat", Cw::CbPat}, {"clbrdrt", Cw::ClBrdr}, {"clbrdrb", Cw::ClBrdr}, {"clbrdrl", Cw::ClBrdr},
            {"clbrdrr", Cw::ClBrdr}, {"trbrdrt", Cw::TrBrdr}, {"trbrdrb", Cw::TrBrdr},
            {"trbrdrl", Cw::TrBrdr}, {"trbrdrr", Cw::TrBrdr}, {"trbrdrh", Cw::TrBrdr},
            {"trbrdrv", Cw::TrBrdr}, {"tx", Cw::Tx}, {"tb", Cw::Tb}, {"tqr", Cw::TqR}, {"tqc", Cw::TqC},
            {"tqdec", Cw::TqDec}, {"tldot", Cw::TlDot}, {"tlmdot", Cw::TlDot}, {"tlhyph", Cw::TlHyph},
            {"tlul", Cw::TlUl}, {"tlth", Cw::TlTh}, {"tleq", Cw::TlEq},
            // tables
            {"trowd", Cw::TRowD}, {"cellx", Cw::CellX}, {"cell", Cw::Cell}, {"row", Cw::Row},
            {"nestcell", Cw::NestCell}, {"nestrow", Cw::NestRow}, {"trleft", Cw::TrLeft},
            {"trgaph", Cw::TrGaph}, {"clmgf", Cw::ClMgf}, {"clmrg", Cw::ClMrg}, {"clvmgf", Cw::ClVmgf},
            {"clvmrg", Cw::ClVmrg}, {"clcbpat", Cw::ClCbPat},
            // breaks and special characters
            {"par", Cw::Par}, {"sect", Cw::Sect}, {"page", Cw::Page}, {"line", Cw::Line}, {"lbr", Cw::Line},
            {"tab", Cw::Tab}, {"chftn", Cw::Chftn},
            {"emdash", Cw::Char, u'\u2014'}, {"endash", Cw::Char, u'\u2013'}, {"emspace", Cw::Char, u'\u2003'},
            {"enspace", Cw::Char, u'\u2002'}, {"qmspace", Cw::Char, u'\u2005'}, {"bullet", Cw::Char, u'\u2022'},
            {"lquote", Cw::Char, u'\u2018'}, {"rquote", Cw::Char, u'\u2019'},
            {"ldblquote", Cw::Char, u'\u201C'}, {"rdblquote", Cw::Char, u'\u201D'},
            {"zwj", Cw::Char, u'\u200D'}, {"zwnj", Cw::Char, u'\u200C'}, {"ltrmark", Cw::Char, u'\u200E'},
            {"rtlmark", Cw::Char, u'\u200F'}, {"zwbo", Cw::Char, u'\u200B'},
            // pictures
            {"pngblip", Cw::PngBlip}, {"jpegblip", Cw::JpegBlip}, {"emfblip", Cw::EmfBlip},
            {"wmetafile", Cw::WMetafile}, {"dibitmap", Cw::DiBitmap}, {"wbitmap", Cw::WBitmap},
            {"macpict", Cw::MacPict}, {"picw", Cw::PicW}, {"pich", Cw::PicH}, {"picwgoal", Cw::PicWGoal},
            {"pichgoal", Cw::PicHGoal}, {"picscalex", Cw::PicScaleX}, {"picscaley", Cw::PicScaleY},
            // objects
            {"objemb", Cw::ObjEmb}, {"objlink", Cw::ObjLink}, {"objautlink", Cw::ObjLink},
            {"objw", Cw::ObjW}, {"objh", Cw::ObjH},
            // lists
            {"listid", Cw::ListId}, {"levelnfc", Cw::LevelNfc}, {"levelnfcn", Cw::LevelNfc},
            {"levelstartat", Cw::LevelStartAt}, {"pnlvl", Cw::PnLvl}, {"pnlvlblt", Cw::PnLvlBlt},
            {"pnlvlbody", Cw::PnLvlBody}, {"pnlvlcont", Cw::PnLvlCont}, {"pndec", Cw::PnDec},
            {"pnucltr", Cw::PnUcLtr}, {"pnlcltr", Cw::PnLcLtr}, {"pnucrm", Cw::PnUcRm},
            {"pnlcrm", Cw::PnLcRm}, {"pnstart", Cw::PnStart}, {"pnf", Cw::PnF},
        };
        std::sort(t.begin(), t.end(), [](const WordEntry& a, const WordEntry& b) { return a.name < b.name; });
        return t;
    }();
    return table;
}

// Control words are looked up by hash: an open-addressing table over the word table. Words of
// up to eight letters (nearly all) are keyed by their letters packed into one integer, so a
// lookup is a multiplication and one comparison.
class WordIndex {
public:
    WordIndex()
    {
        const auto& table = wordTable();
        for (const WordEntry& entry : table) {
            const std::uint64_t key = keyOf(entry.name);
            std::size_t slot = slotOf(key);
            while (m_slots[slot].entry)
                slot = (slot + 1) & kMask;
            m_slots[slot] = Slot{key, &entry};
        }
    }
    const WordEntry* find(std::string_view name) const
    {
        const std::uint64_t key = keyOf(name);
        std::size_t slot = slotOf(key);
        while (const WordEntry* entry = m_slots[slot].entry) {
            if (m_slots[slot].key == key && (name.size() <= 8 ? entry->name.size() == name.size() : entry->name == name))
                return entry;
            slot = (slot + 1) & kMask;
        }
        return nullptr;
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        const WordEntry* entry = nullptr;
    };
    static constexpr std::size_t kSize = 2048; // well above twice the number of words
    static constexpr std::size_t kMask = kSize - 1;
    static std::uint64_t keyOf(std::string_view s)
    {
        if (s.size() <= 8) {
            std::uint64_t key = 0;
            for (std::size_t i = 0; i < s.size(); ++i)
                key |= std::uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
            return key;
        }
        std::uint64_t h = 14695981039346656037ull;
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h;
    }
    static std::size_t slotOf(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 53) & kMask; }
    std::array<Slot, kSize> m_slots{};
};

const WordEntry* findWord(std::string_view name)
{
    static const WordIndex index;
    return index.find(name);
}

// Grows a byte array geometrically so that many small appends stay linear.
void reserveFor(QByteArray& bytes, qsizetype extra)
{
    const qsizetype needed = bytes.size() + extra;
    if (needed > bytes.capacity())
        bytes.reserve(std::max(needed, bytes.capacity() * 2));
}

void reserveFor(QString& text, qsizetype extra)
{
    const qsizetype needed = text.size() + extra;
    if (needed > text.capacity())
        text.reserve(std::max(needed, text.capacity() * 2));
}

// A format copy that leaves the font name alone when it is the same shared string: formats of
// consecutive runs mostly differ in bold or italic, and copying a string costs atomic counts.
void copyFormat(RtfCharFormat& to, const RtfCharFormat& from)
{
    static_assert(sizeof(void*) != 8 || sizeof(RtfCharFormat) == 104, "copy every field of RtfCharFormat here");
    if (to.fontName.constData() != from.fontName.constData() || to.fontName.size() != from.fontName.size())
        to.fontName = from.fontName;
    to.fontCharset = from.fontCharset;
    to.fontSize = from.fontSize;
    to.bold = from.bold;
    to.italic = from.italic;
    to.underline = from.underline;
    to.strike = from.strike;
    to.caps = from.caps;
    to.smallCaps = from.smallCaps;
    to.hidden = from.hidden;
    to.script = from.script;
    to.verticalOffset = from.verticalOffset;
    to.color = from.color;
    to.highlight = from.highlight;
    to.background = from.background;
    to.scale = from.scale;
    to.spacing = from.spacing;
}

// The body text run being collected: a plain buffer that is reused from run to run, so that
// appending text costs a copy and nothing else.
class TextRun {
public:
    bool isEmpty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    QStringView view() const { return QStringView(m_data.get(), static_cast<qsizetype>(m_size)); }
    void clear() { m_size = 0; }
    // Room for n more characters; end() after writing them.
    char16_t* room(std::size_t n)
    {
        if (m_size + n > m_capacity)
            grow(m_size + n);
        return m_data.get() + m_size;
    }
    void setEnd(const char16_t* end) { m_size = static_cast<std::size_t>(end - m_data.get()); }
    void push(char16_t c) { *room(1) = c; ++m_size; }

private:
    void grow(std::size_t needed)
    {
        const std::size_t capacity = std::max({needed, m_capacity * 2, std::size_t(1024)});
        auto data = std::make_unique_for_overwrite<char16_t[]>(capacity);
        std::copy(m_data.get(), m_data.get() + m_size, data.get());
        m_data = std::move(data);
        m_capacity = capacity;
    }
    std::unique_ptr<char16_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct Font {
    QString name;
    int charset = 0;
    int codePage = 0; // 0: the document's
};

struct Style {
    RtfCharFormat chr;
    RtfParaFormat para;
};

struct State {
    Dest dest = Dest::Body;
    bool destOwner = false;    // this group started its destination
    bool objectResult = false; // inside an \object's \result: pictures go to the object
    bool fieldResult = false;  // this group is a field's \fldrslt
    bool instResult = false;   // a field's result inside an instruction: its text goes to that instruction
    bool shapeOwner = false;   // this group started the shape Private::shapes.back()
    bool shapeInst = false;    // this group is a shape's \shpinst
    bool boxOwner = false;     // this group is a text box read into Private::boxes.back()
    bool inFootnote = false;   // the text of a footnote (or endnote), read as a text box
    bool inTable = false;
    bool fontSet = false;
    int itap = 0;
    int uc = 1;
    int codePage = 1252;
    int fieldIndex = -1;       // the innermost open field
    int shape = -1;            // the innermost open shape, an index into Private::shapes
    int borderSide = 0;        // where \brdr* words go: 1 left, 2 top, 3 right, 4 bottom, 5 box, 6 elsewhere
    unsigned chrSerial = 0;    // see Private::formatSerial
    RtfCharFormat chr;
    RtfParaFormat para;
    RtfTabStop tab;            // kind and leader given for the next \tx, reset by \pard
};

struct Field {
    QString instruction;
    Dest parentDest = Dest::Body;
    bool hyperlinkOpen = false;
    int outer = -1;            // the field whose instruction holds this one, or -1
    bool resultSeen = false;
    std::uint64_t contentMark = 0; // Private::contentSerial and the run's size where the result began
    std::size_t runMark = 0;
};

// A shape being read (\shp or \shpgrp).
struct Shape {
    bool shown = false;        // it stands in the body: what it holds is shown
    bool topLevel = false;     // in no shape group: its extent is in twips
    bool gave = false;         // its picture, text or result has been read
    int left = 0, top = 0, right = 0, bottom = 0;
    int shapeType = -1;
    QString property;          // name of the property being read
    QString value;             // its value as text
    RtfPicture pib;            // the picture property, and the fill picture
    RtfPicture fill;
    bool hasPib = false;
    bool hasFill = false;
};

struct TableLevel {
    bool rowOpen = false;
    bool cellOpen = false;
    int cells = 0; // in the open row
};

// Word allows 63 cells a row; a row of more (damage) goes on in a new row, so that no builder
// gets a table thousands of columns wide.
constexpr int kMaxCellsPerRow = 256;
// Word nests tables a few levels deep; deeper levels of a damaged file join the deepest one.
constexpr int kMaxTableDepth = 8;
// Shapes in shape groups and text boxes in text boxes are capped alike: deeper shapes share the
// deepest one's record, deeper text boxes are read where they stand.
constexpr std::size_t kMaxShapeDepth = kMaxTableDepth;
constexpr std::size_t kMaxBoxDepth = kMaxTableDepth;
constexpr int kPictureFrameShapeType = 75;

bool isMacroButton(const QString& instruction)
{
    const QStringView trimmed = QStringView(instruction).trimmed();
    return trimmed.startsWith(u"MACROBUTTON", Qt::CaseInsensitive) && (trimmed.size() == 11 || trimmed.at(11).isSpace());
}

// What a MACROBUTTON field shows: its instruction after the macro's name, without switches.
QString macroButtonText(const QString& instruction)
{
    QString rest = instruction.trimmed().mid(11).trimmed();
    qsizetype name = 0;
    while (name < rest.size() && !rest.at(name).isSpace())
        ++name;
    rest.remove(0, name);
    static const QRegularExpression switches(QStringLiteral(R"(\\\*\s*\S*)"));
    rest.remove(switches);
    return rest.trimmed();
}

// The target of a HYPERLINK field instruction: its first argument, "#bookmark" with \l.
QString hyperlinkTarget(const QString& instruction)
{
    QStringList args;
    QString current;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < instruction.size(); ++i) {
        const QChar c = instruction[i];
        if (quoted && c == u'\\' && i + 1 < instruction.size() && instruction[i + 1] == u'\\') {
            current += c; // a doubled backslash inside quotes is one
            ++i;
            continue;
        }
        if (c == u'"') {
            if (quoted) {
                args << current;
                current.clear();
                any = false;
            }
            quoted = !quoted;
            continue;
        }
        if (!quoted && c.isSpace()) {
            if (any)
                args << current;
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    if (any || quoted)
        args << current;
    if (args.isEmpty() || args.first().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString url;
    QString anchor;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg.startsWith(u'\\') && arg.size() == 2) {
            const QChar sw = arg[1].toLower();
            if (sw == u'l' && i + 1 < args.size())
                anchor = args[++i];
            else if ((sw == u'o' || sw == u't') && i + 1 < args.size())
                ++i;
            continue;
        }
        if (url.isEmpty())
            url = arg;
    }
    if (!anchor.isEmpty())
        return url + u'#' + anchor;
    return url;
}

bool isHyperlinkInstruction(const QString& instruction)
{
    const QString trimmed = instruction.trimmed();
    return trimmed.startsWith(u"HYPERLINK", Qt::CaseInsensitive);
}

bool isSymbolFontName(const QString& name)
{
    static const QStringList kNames = {QStringLiteral("Symbol"), QStringLiteral("Wingdings"), QStringLiteral("Wingdings 2"),
        QStringLiteral("Wingdings 3"), QStringLiteral("Webdings"), QStringLiteral("MT Extra"), QStringLiteral("Marlett"),
        QStringLiteral("ZapfDingbats")};
    for (const QString& known : kNames)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString levelPlaceholder(int level) { return u'%' + QString::number(level) + QStringLiteral(":s"); }

RtfListKind kindOfNfc(int nfc)
{
    switch (nfc) {
    case 0: return RtfListKind::Decimal;
    case 1: return RtfListKind::UpperRoman;
    case 2: return RtfListKind::LowerRoman;
    case 3: return RtfListKind::UpperAlpha;
    case 4: return RtfListKind::LowerAlpha;
    case 23: return RtfListKind::Bullet;
    case 255: return RtfListKind::None;
    default: return RtfListKind::Decimal;
    }
}

} // namespace

void addTabStop(QList<RtfTabStop>& stops, const RtfTabStop& stop)
{
    if (stop.position <= 0 || stop.position > RtfTabStop::kMaxPosition)
        return;
    auto at = std::lower_bound(stops.begin(), stops.end(), stop.position,
        [](const RtfTabStop& t, int position) { return t.position < position; });
    if (at != stops.end() && at->position == stop.position)
        *at = stop;
    else if (stops.size() < RtfTabStop::kMaxCount)
        stops.insert(at, stop);
}

QSize RtfPicture::displaySize() const
{
    double w = 0;
    double h = 0;
    if (goalWidth > 0 && goalHeight > 0) {
        w = goalWidth / 15.0;
        h = goalHeight / 15.0;
    } else if (sourceWidth > 0 && sourceHeight > 0) {
        const bool metafile = format == "wmf" || format == "emf";
        w = metafile ? sourceWidth * 96.0 / 2540.0 : sourceWidth;
        h = metafile ? sourceHeight * 96.0 / 2540.0 : sourceHeight;
    } else {
        return {};
    }
    w = w * std::clamp(scaleX, 1, 10000) / 100.0;
    h = h * std::clamp(scaleY, 1, 10000) / 100.0;
    return QSize(std::clamp(static_cast<int>(w + 0.5), 1, 32767), std::clamp(static_cast<int>(h + 0.5), 1, 32767));
}

struct RtfReader::Private {
    explicit Private(RtfBuilder& b) : root(b), output(&b) {}

    RtfBuilder& root;
    RtfBuilder* output; // root, or the recording of a text box or of an object's text
    RtfTokenizer* tokenizer = nullptr;
    std::vector<State> stack;
    int extraDepth = 0; // groups beyond kMaxDepth, sharing the deepest state
    int damage = 0;
    bool starPending = false;
    int ucSkip = 0;
    int defaultCodePage = 1252;
    int defaultFont = 0;
    int pendingLead = -1; // a double-byte lead byte waiting for its trail byte
    int footnoteCount = 0;
    int cachedPageNumber = -1;
    const RtfCodePage* cachedPage = nullptr;
    // Every change of character properties gets a new serial number, so that text can tell
    // cheaply whether its format is still the run's.
    unsigned formatSerial = 1;
    unsigned runSerial = 0;

    QHash<int, Font> fonts;
    Font currentFont;
    int currentFontNumber = 0;
    bool fontEntryPending = false;

    std::vector<QColor> colors;
    int red = 0, green = 0, blue = 0;
    bool colorComponents = false;

    QHash<int, Style> paraStyles;
    QHash<int, Style> charStyles;
    QHash<int, QString> paraStyleNames;
    int styleNumber = 0;
    bool styleIsChar = false;

    QString destText; // text of the destination being read (names, list texts ...)

    // body output
    TextRun run;
    RtfCharFormat runFormat;
    bool paraPending = false;
    bool nextPageBreakBefore = false;
    std::vector<TableLevel> tables;
    std::vector<RtfRowFormat> rowDefs = std::vector<RtfRowFormat>(1); // [0]: outermost level
    int rowDefLevel = 0;
    RtfTableCell pendingCell;
    bool inNestTableProps = false;

    std::vector<Field> fields;
    // Counts what went to the builder, so that a field can tell whether its result showed anything.
    std::uint64_t contentSerial = 0;

    // shapes and text boxes
    std::vector<Shape> shapes; // open ones, innermost last
    // A text box is read into a recording of its own, with the output state of the text around it
    // put aside; once read, it waits in pendingBoxes for the end of the paragraph that anchors it.
    struct SavedOutput {
        RtfBuilder* output = nullptr;
        bool paraPending = false;
        bool nextPageBreakBefore = false;
        std::vector<TableLevel> tables;
        std::vector<RtfRowFormat> rowDefs;
        int rowDefLevel = 0;
        bool inNestTableProps = false;
        std::vector<std::unique_ptr<RtfEventRecording>> pendingBoxes;
        std::unique_ptr<RtfEventRecording> recording;
    };
    std::vector<SavedOutput> boxes;
    std::vector<std::unique_ptr<RtfEventRecording>> pendingBoxes;

    // Text that stands directly in an object group is held back until the group shows whether it
    // has data: without, the text is the body's; with, it is dropped as before.
    bool objectDataSeen = false;
    bool objectCapture = false;
    SavedOutput objectSaved;
    RtfEventRecording objectText;

    // pictures and objects
    RtfPicture picture;
    int nibble = -1;
    bool objectOpen = false;
    std::size_t objectDepth = 0; // the stack's size with the object's group on top
    EmbeddedObject object;
    QByteArray objectData;
    bool objectHasPicture = false;

    // lists
    struct ListDef {
        RtfList list;
        int index = -1; // reader index once announced
    };
    QHash<int, ListDef> listsById;
    QHash<int, int> overrides; // \ls number -> \listid
    std::vector<RtfList> announced;
    QHash<QString, int> announcedByKey;
    QHash<int, int> indexByLs;
    RtfList currentList;
    int currentListId = 0;
    RtfListLevel currentLevel;
    int currentNfc = 0;
    QString levelText;
    QString levelNumbers;
    int overrideListId = 0;
    int overrideLs = 0;
    RtfListLevel pnLevel;
    int pnLevelNo = 0;
    QString pnBefore, pnAfter;
    bool pnBullet = false;

    State& top() { return stack.back(); }

    // --- reading ---
    void run_(QByteArrayView rtf);
    void groupStart();
    void groupEnd();
    void controlWord(std::string_view word, bool hasParam, int param);
    void controlSymbol(unsigned char symbol);
    void textBytes(const char* p, std::size_t n);
    void hexByte(unsigned char byte);
    void binary(std::string_view bytes);
    void endDestination(const State& popped);
    void setDest(Dest dest);

    // --- text ---
    QString* textSink();
    bool bodyRun();
    const RtfCodePage& codePage(int number)
    {
        if (number != cachedPageNumber) {
            cachedPage = &RtfCodePage::get(number);
            cachedPageNumber = number;
        }
        return *cachedPage;
    }
    char16_t* decode(char16_t* out, const char* p, std::size_t n, const RtfCodePage& page);
    void appendDecoded(QString& sink, const char* p, std::size_t n, int codePage);
    void appendDecoded(TextRun& sink, const char* p, std::size_t n, int codePage);
    void appendHex(QByteArray& out, const char* p, std::size_t n);
    void takeRunningText(const RtfCodePage& page);
    void appendChar(char16_t c);
    void splitTableText(const char* p, std::size_t n);

    // --- body events ---
    bool suppressed() { return top().objectResult; }
    int wantedTableLevel() const
    {
        const State& s = stack.back();
        return s.inTable ? std::clamp(s.itap, 1, kMaxTableDepth) : 0;
    }
    void flushRun();
    void beginContent()
    {
        const int level = wantedTableLevel();
        if (static_cast<std::size_t>(level) != tables.size() || (level > 0 && !tables.back().cellOpen))
            ensureTableLevel(level);
        paraPending = true;
    }
    void ensureTableLevel(int level);
    void closeTableLevel();
    void endParagraph(bool pageBreak);
    void emitParagraphEnd(int level, bool pageBreak);
    void cellEnd(int level);
    void rowEnd(int level);
    void finish();
    void closeOutput();

    // --- properties ---
    void applyFont(State& s, int number);
    QColor colorAt(int index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < colors.size() ? colors[static_cast<std::size_t>(index)] : QColor();
    }
    RtfBorder* borderOf(State& s);
    void setBorderStyle(int style);
    int listIndexForLs(int ls);
    int announce(const RtfList& list);
    void finishFontEntry();
    void finishPicture(const State& popped);
    void finishObject();
    void finishListLevel(const State& popped);
    void finishPn(State& parent);
    void openShape(State& s, Dest dest);
    void finishShapeInst(int shape);
    void openBox(State& s);
    void closeBox();
    void replayPendingBoxes();
    bool objectBodyText();
    void endObjectCapture(bool keep);
    RtfRowFormat& rowDef()
    {
        const std::size_t level = static_cast<std::size_t>(std::max(rowDefLevel, 0));
        if (rowDefs.size() <= level)
            rowDefs.resize(level + 1);
        return rowDefs[level];
    }
};

RtfReader::RtfReader(RtfBuilder& builder) : d(new Private(builder)) {}
RtfReader::~RtfReader() { delete d; }
int RtfReader::damageCount() const { return d->damage; }

QString RtfReader::hyperlinkTarget(const QString& instruction) { return ::hyperlinkTarget(instruction); }

void RtfReader::read(QByteArrayView rtf) { d->run_(rtf); }

void RtfReader::Private::run_(QByteArrayView rtf)
{
    stack.clear();
    stack.reserve(64);
    stack.push_back(State{});
    RtfTokenizer tokens(rtf.data(), static_cast<std::size_t>(rtf.size()));
    tokenizer = &tokens;
    for (;;) {
        const RtfTokenizer::Token token = tokens.next();
        if (token.type == RtfTokenizer::Type::End)
            break;
        if (top().dest == Dest::Skip) {
            // Fast path: only the group structure matters inside a skipped destination.
            if (token.type == RtfTokenizer::Type::GroupStart)
                groupStart();
            else if (token.type == RtfTokenizer::Type::GroupEnd)
                groupEnd();
            continue;
        }
        switch (token.type) {
        case RtfTokenizer::Type::GroupStart: groupStart(); break;
        case RtfTokenizer::Type::GroupEnd: groupEnd(); break;
        case RtfTokenizer::Type::ControlWord: controlWord(token.word, token.hasParameter, token.parameter); break;
        case RtfTokenizer::Type::ControlSymbol: controlSymbol(token.symbol); break;
        case RtfTokenizer::Type::HexByte: hexByte(token.symbol); break;
        case RtfTokenizer::Type::Binary: binary(token.word); break;
        case RtfTokenizer::Type::Text: textBytes(token.word.data(), token.word.size()); break;
        case RtfTokenizer::Type::End: break;
        }
    }
    if (stack.size() > 1 || extraDepth > 0)
        ++damage; // missing closing braces
    while (stack.size() > 1)
        groupEnd();
    finish();
    tokenizer = nullptr;
}

// --- groups and destinations -------------------------------------------------------------

void RtfReader::Private::groupStart()
{
    starPending = false;
    if (stack.size() >= static_cast<std::size_t>(kMaxDepth)) {
        ++extraDepth;
        return;
    }
    const bool tableOwner = top().destOwner;
    State copy = top();
    copy.destOwner = false;
    copy.fieldResult = false;
    copy.shapeOwner = false;
    copy.shapeInst = false;
    copy.boxOwner = false;
    stack.push_back(std::move(copy));
    State& s = top();
    if (!tableOwner) {
        // only the groups directly inside a table are its entries
    } else if (s.dest == Dest::StyleSheet) {
        s.chrSerial = ++formatSerial;
        // A style entry starts from the defaults, not from whatever came before it.
        s.chr = RtfCharFormat{};
        applyFont(s, defaultFont);
        s.para = RtfParaFormat{};
        styleNumber = 0;
        styleIsChar = false;
        destText.clear();
    } else if (s.dest == Dest::FontTable) {
        currentFont = Font{};
        fontEntryPending = false;
        destText.clear();
    }
}

void RtfReader::Private::groupEnd()
{
    ucSkip = 0;
    starPending = false;
    if (extraDepth > 0) {
        --extraDepth;
        return;
    }
    if (stack.size() <= 1) {
        ++damage; // an extra closing brace: the root state stays
        return;
    }
    if (stack.back().boxOwner)
        closeBox(); // with the box's own state still on top, for its last paragraph
    State popped = std::move(stack.back());
    stack.pop_back();
    State& parent = top();
    // A lead byte left at the end of a destination (a list text, a class name) is not the
    // first half of the next character around it.
    if (popped.dest != parent.dest || popped.codePage != parent.codePage)
        pendingLead = -1;
    if (popped.fieldResult && popped.fieldIndex >= 0 && static_cast<std::size_t>(popped.fieldIndex) < fields.size()) {
        Field& field = fields[static_cast<std::size_t>(popped.fieldIndex)];
        if (field.hyperlinkOpen) {
            flushRun();
            output->hyperlinkEnd();
            field.hyperlinkOpen = false;
        }
    }
    // A field's own group: the field ends with it.
    if (popped.fieldIndex != parent.fieldIndex && popped.fieldIndex >= 0
        && static_cast<std::size_t>(popped.fieldIndex) + 1 == fields.size()) {
        if (fields.back().hyperlinkOpen) {
            flushRun();
            output->hyperlinkEnd();
        }
        const Field field = std::move(fields.back());
        fields.pop_back();
        // A MACROBUTTON field shows its display text where it has no result of its own.
        if (field.parentDest == Dest::Body && parent.dest == Dest::Body && isMacroButton(field.instruction)
            && (!field.resultSeen || (contentSerial == field.contentMark && run.size() == field.runMark))) {
            const QString display = macroButtonText(field.instruction);
            if (!display.isEmpty() && bodyRun())
                for (const QChar c : display)
                    run.push(c.unicode());
        }
    }
    if (popped.shapeOwner && !shapes.empty()) {
        const bool gave = shapes.back().gave;
        shapes.pop_back();
        if (gave && !shapes.empty())
            shapes.back().gave = true; // a group whose member showed something shows no result
    }
    // The object ends with its group, whatever destination a damaged group turned it into.
    if (objectOpen && stack.size() < objectDepth)
        finishObject();
    if (popped.shapeInst)
        finishShapeInst(popped.shape);
    if (popped.destOwner) {
        endDestination(popped);
    } else if (popped.dest == Dest::FontTable && parent.dest == Dest::FontTable && parent.destOwner) {
        finishFontEntry();
    } else if (popped.dest == Dest::StyleSheet && parent.dest == Dest::StyleSheet && parent.destOwner) {
        QString name = destText;
        const qsizetype semicolon = name.indexOf(u';');
        if (semicolon >= 0)
            name.truncate(semicolon);
        name = name.trimmed();
        Style style{popped.chr, popped.para};
        style.para.styleName = name;
        if (styleIsChar) {
            charStyles.insert(styleNumber, style);
        } else {
            paraStyles.insert(styleNumber, style);
            paraStyleNames.insert(styleNumber, name);
        }
        destText.clear();
    }
}

void RtfReader::Private::setDest(Dest dest)
{
    State& s = top();
    s.dest = dest;
    s.destOwner = true;
}

void RtfReader::Private::endDestination(const State& popped)
{
    State& parent = top();
    switch (popped.dest) {
    case Dest::FontTable:
        finishFontEntry();
        // The default font is known now; text before any \f uses it.
        if (!parent.fontSet) {
            applyFont(parent, defaultFont);
            parent.chrSerial = ++formatSerial;
        }
        break;
    case Dest::ColorTable:
        if (colorComponents)
            colors.push_back(QColor(red, green, blue));
        colorComponents = false;
        break;
    case Dest::Picture:
        finishPicture(popped);
        break;
    case Dest::Object:
        finishObject();
        break;
    case Dest::ObjClass:
        if (objectOpen)
            object.className = destText.trimmed();
        break;
    case Dest::ObjData:
        if (objectOpen)
            object.oleStream = objectData;
        objectData.clear();
        break;
    case Dest::List:
        listsById.insert(currentListId, ListDef{currentList, -1});
        break;
    case Dest::ListLevel:
        finishListLevel(popped);
        break;
    case Dest::LevelText:
        levelText = destText;
        break;
    case Dest::LevelNumbers:
        levelNumbers = destText;
        break;
    case Dest::ListOverride:
        overrides.insert(overrideLs, overrideListId);
        break;
    case Dest::ListText:
        if (parent.dest == Dest::Body && !suppressed()) {
            flushRun();
            output->listText(destText, popped.chr);
        }
        break;
    case Dest::Pn:
        finishPn(parent);
        break;
    case Dest::ShapeValue:
        if (popped.shape >= 0 && static_cast<std::size_t>(popped.shape) < shapes.size()) {
            Shape& shape = shapes[static_cast<std::size_t>(popped.shape)];
            if (shape.property == u"shapeType")
                shape.shapeType = shape.value.trimmed().toInt();
        }
        break;
    case Dest::PnTextBefore:
        pnBefore = destText;
        break;
    case Dest::PnTextAfter:
        pnAfter = destText;
        break;
    default:
        break;
    }
    if (inNestTableProps && popped.dest == Dest::Body && popped.destOwner)
        inNestTableProps = false;
}

// --- control words -------------------------------------------------------------------------

void RtfReader::Private::controlWord(std::string_view word, bool hasParam, int param)
{
    const bool star = starPending;
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    const WordEntry* entry = findWord(word);
    if (!entry) {
        if (star)
            setDest(Dest::Skip);
        return;
    }
    State& s = top();
    const Dest dest = s.dest;
    const int pageBefore = s.codePage;
    const bool on = !hasParam || param != 0;
    if ((entry->cw >= Cw::Plain && entry->cw <= Cw::Cs) || entry->cw == Cw::S || entry->cw == Cw::ListLevel
        || entry->cw == Cw::PnF)
        s.chrSerial = ++formatSerial;
    auto lengthParam = [&](int fallback = 0) { return hasParam ? std::clamp(param, -31680 * 4, 31680 * 4) : fallback; };

    switch (entry->cw) {
    // --- destinations ---
    case Cw::FontTable: setDest(Dest::FontTable); currentFont = Font{}; fontEntryPending = false; destText.clear(); break;
    case Cw::ColorTable: setDest(Dest::ColorTable); colors.clear(); red = green = blue = 0; colorComponents = false; break;
    case Cw::StyleSheet: setDest(Dest::StyleSheet); break;
    case Cw::ListTable: setDest(Dest::ListTable); break;
    case Cw::ListOverrideTable: setDest(Dest::ListOverrideTable); break;
    case Cw::List:
        if (dest == Dest::ListTable) {
            setDest(Dest::List);
            currentList = RtfList{};
            currentListId = 0;
        }
        break;
    case Cw::ListLevel:
        if (dest == Dest::List) {
            setDest(Dest::ListLevel);
            currentLevel = RtfListLevel{};
            currentNfc = 0;
            levelText.clear();
            levelNumbers.clear();
            s.chr = RtfCharFormat{};
            s.fontSet = false;
            s.para = RtfParaFormat{};
        }
        break;
    case Cw::LevelText:
        if (dest == Dest::ListLevel) {
            setDest(Dest::LevelText);
            destText.clear();
        }
        break;
    case Cw::LevelNumbers:
        if (dest == Dest::ListLevel) {
            setDest(Dest::LevelNumbers);
            destText.clear();
        }
        break;
    case Cw::ListOverride:
        if (dest == Dest::ListOverrideTable) {
            setDest(Dest::ListOverride);
            overrideListId = 0;
            overrideLs = 0;
        }
        break;
    case Cw::ListText:
    case Cw::PnText:
        setDest(dest == Dest::Body ? Dest::ListText : Dest::Skip);
        destText.clear();
        break;
    case Cw::Pn:
        if (dest == Dest::Body) {
            setDest(Dest::Pn);
            pnLevel = RtfListLevel{};
            pnLevel.kind = RtfListKind::Decimal;
            pnLevelNo = 0;
            pnBefore.clear();
            pnAfter.clear();
            pnBullet = false;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::PnTxtb:
    case Cw::PnTxta:
        if (dest == Dest::Pn) {
            setDest(entry->cw == Cw::PnTxtb ? Dest::PnTextBefore : Dest::PnTextAfter);
            destText.clear();
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::Field:
        if (fields.size() < 256) {
            fields.push_back(Field{QString(), dest, false, s.fieldIndex});
            s.fieldIndex = static_cast<int>(fields.size()) - 1;
        }
        break;
    case Cw::FldInst:
        if (s.fieldIndex >= 0 && dest != Dest::FieldInst)
            setDest(Dest::FieldInst);
        else if (s.fieldIndex < 0)
            setDest(Dest::Skip);
        s.instResult = false;
        break;
    case Cw::FldRslt:
        if (s.fieldIndex >= 0) {
            Field& field = fields[static_cast<std::size_t>(s.fieldIndex)];
            s.dest = field.parentDest;
            s.destOwner = false;
            s.fieldResult = true;
            field.resultSeen = true;
            field.contentMark = contentSerial;
            field.runMark = run.size();
            // The results of fields inside a MACROBUTTON's instruction are part of its display text.
            if (field.parentDest == Dest::FieldInst && field.outer >= 0
                && isMacroButton(fields[static_cast<std::size_t>(field.outer)].instruction))
                s.instResult = true;
            if (s.dest == Dest::Body && !suppressed() && isHyperlinkInstruction(field.instruction)
                && !field.hyperlinkOpen) {
                flushRun();
                output->hyperlinkStart(hyperlinkTarget(field.instruction.trimmed()));
                field.hyperlinkOpen = true;
            }
        }
        break;
    case Cw::Pict:
        if (dest == Dest::Body || dest == Dest::ShapeValue) {
            setDest(Dest::Picture);
            picture = RtfPicture{};
            nibble = -1;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::ShpPict:
        break; // its \pict is the one to take; \nonshppict is skipped
    case Cw::Object:
        if (s.boxOwner)
            break; // a damaged text box: its group stays the box's
        if (dest == Dest::Body && !objectOpen && !suppressed()) {
            setDest(Dest::Object);
            objectOpen = true;
            objectDepth = stack.size();
            object = EmbeddedObject{};
            objectData.clear();
            objectHasPicture = false;
            objectDataSeen = false;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::ObjClass:
        setDest(dest == Dest::Object ? Dest::ObjClass : Dest::Skip);
        destText.clear();
        break;
    case Cw::ObjData:
        if (dest == Dest::Object) {
            if (objectCapture)
                endObjectCapture(false);
            objectDataSeen = true;
            setDest(Dest::ObjData);
            objectData.clear();
            nibble = -1;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::Result:
        if (dest == Dest::Object) {
            s.dest = Dest::Body;
            s.destOwner = false;
            s.objectResult = true;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::NestTableProps:
        inNestTableProps = true;
        break;
    case Cw::Upr:
        setDest(Dest::Upr);
        break;
    case Cw::Ud:
        if (dest == Dest::Upr) {
            s.dest = stack.size() >= 3 ? stack[stack.size() - 3].dest : Dest::Body;
            s.destOwner = false;
        }
        break;
    case Cw::SkipDest:
        setDest(Dest::Skip);
        break;
    case Cw::Footnote:
        // A footnote is the teacher's text too: it follows the paragraph that refers to it, as a
        // text box does, so that it stays with its task. Not so in a text box's own group
        // (damage), where the box's group must stay the box's.
        if (s.boxOwner)
            break;
        if (dest == Dest::Body && !suppressed()) {
            openBox(s);
            s.inFootnote = true;
        } else {
            setDest(Dest::Skip);
        }
        break;

    // --- shapes, drawing objects and formulas ---
    case Cw::Shp:
        if ((dest == Dest::Body || (dest == Dest::Shape && s.shape >= 0)) && !suppressed())
            openShape(s, dest);
        else
            setDest(Dest::Skip);
        break;
    case Cw::ShpInst:
        if (dest == Dest::Shape && s.shape >= 0) {
            setDest(Dest::Shape);
            s.shapeInst = true;
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::ShpRslt:
        // What Word writes for readers without shapes: read only where the shape gave nothing.
        if (dest == Dest::Shape && s.shape >= 0) {
            Shape& shape = shapes[static_cast<std::size_t>(s.shape)];
            if (shape.gave || !shape.shown) {
                setDest(Dest::Skip);
            } else {
                shape.gave = true;
                s.dest = Dest::Body;
                s.destOwner = false;
            }
        }
        break;
    case Cw::ShpTxt:
        if (dest == Dest::Shape && s.shape >= 0 && shapes[static_cast<std::size_t>(s.shape)].shown && !suppressed()) {
            shapes[static_cast<std::size_t>(s.shape)].gave = true;
            openBox(s);
        } else {
            setDest(Dest::Skip);
        }
        break;
    case Cw::Sp:
        if (dest == Dest::Shape)
            setDest(Dest::ShapeProp);
        break;
    case Cw::Sn:
    case Cw::Sv:
        if (dest == Dest::ShapeProp && s.shape >= 0) {
            Shape& shape = shapes[static_cast<std::size_t>(s.shape)];
            if (entry->cw == Cw::Sn) {
                setDest(Dest::ShapeName);
                shape.property.clear();
            } else {
                setDest(Dest::ShapeValue);
                shape.value.clear();
            }
        }
        break;
    case Cw::ShpLeft:
    case Cw::ShpTop:
    case Cw::ShpRight:
    case Cw::ShpBottom:
        if (dest == Dest::Shape && s.shape >= 0) {
            Shape& shape = shapes[static_cast<std::size_t>(s.shape)];
            const int value = lengthParam();
            (entry->cw == Cw::ShpLeft ? shape.left
             : entry->cw == Cw::ShpTop ? shape.top
             : entry->cw == Cw::ShpRight ? shape.right
                                          : shape.bottom) = value;
        }
        break;
    case Cw::Do:
        setDest(dest == Dest::Body && !suppressed() ? Dest::DrawObject : Dest::Skip);
        break;
    case Cw::DpTxbxText:
        if (dest == Dest::DrawObject)
            openBox(s);
        else
            setDest(Dest::Skip);
        break;
    case Cw::MMath:
        setDest(dest == Dest::Body ? Dest::Math : Dest::Skip);
        break;
    case Cw::MMathPict:
        if (dest == Dest::Math) {
            s.dest = Dest::Body;
            s.destOwner = false;
        }
        break;

    // --- document ---
    case Cw::Ansi: defaultCodePage = 1252; if (!s.fontSet) s.codePage = 1252; break;
    case Cw::Mac: defaultCodePage = 10000; if (!s.fontSet) s.codePage = 10000; break;
    case Cw::Pc: defaultCodePage = 437; if (!s.fontSet) s.codePage = 437; break;
    case Cw::Pca: defaultCodePage = 850; if (!s.fontSet) s.codePage = 850; break;
    case Cw::AnsiCpg:
        if (hasParam && param > 0) {
            defaultCodePage = RtfCodePage::get(param).number();
            for (State& st : stack)
                if (!st.fontSet)
                    st.codePage = defaultCodePage;
        }
        break;
    case Cw::Deff: defaultFont = param; break;
    case Cw::DefTab:
        if (hasParam && param > 0 && param <= RtfTabStop::kMaxPosition)
            root.defaultTabWidth(param);
        break;
    case Cw::Uc: s.uc = std::clamp(hasParam ? param : 1, 0, 16); break;
    case Cw::U: {
        int code = param;
        if (code < 0)
            code += 65536;
        if (code < 0 || code > 0xFFFF)
            code = 0xFFFD;
        char16_t c = static_cast<char16_t>(code);
        if (s.chr.fontCharset == 2 && c >= 0xF020 && c <= 0xF0FF)
            c = static_cast<char16_t>(c - 0xF000); // Symbol fonts keep their byte codes
        appendChar(c);
        ucSkip = s.uc;
        break;
    }

    // --- font and colour tables ---
    case Cw::FCharset:
        if (dest == Dest::FontTable) {
            currentFont.charset = param;
            const int cp = RtfCodePage::forCharset(param);
            s.codePage = cp != 0 ? cp : defaultCodePage;
        }
        break;
    case Cw::Cpg:
        if (dest == Dest::FontTable && param > 0) {
            currentFont.codePage = param;
            s.codePage = RtfCodePage::get(param).number();
        }
        break;
    case Cw::Red: if (dest == Dest::ColorTable) { red = std::clamp(param, 0, 255); colorComponents = true; } break;
    case Cw::Green: if (dest == Dest::ColorTable) { green = std::clamp(param, 0, 255); colorComponents = true; } break;
    case Cw::Blue: if (dest == Dest::ColorTable) { blue = std::clamp(param, 0, 255); colorComponents = true; } break;

    // --- character properties ---
    case Cw::Plain:
        s.chr = RtfCharFormat{};
        s.codePage = defaultCodePage;
        applyFont(s, defaultFont);
        break;
    case Cw::B: s.chr.bold = on; break;
    case Cw::I: s.chr.italic = on; break;
    case Cw::Ul: s.chr.underline = on ? RtfUnderline::Single : RtfUnderline::None; break;
    case Cw::UlNone: s.chr.underline = RtfUnderline::None; break;
    case Cw::UlDotted: s.chr.underline = on ? RtfUnderline::Dotted : RtfUnderline::None; break;
    case Cw::UlDashed: s.chr.underline = on ? RtfUnderline::Dashed : RtfUnderline::None; break;
    case Cw::UlDouble: s.chr.underline = on ? RtfUnderline::Double : RtfUnderline::None; break;
    case Cw::UlThick: s.chr.underline = on ? RtfUnderline::Thick : RtfUnderline::None; break;
    case Cw::UlWords: s.chr.underline = on ? RtfUnderline::Words : RtfUnderline::None; break;
    case Cw::UlWave: s.chr.underline = on ? RtfUnderline::Wave : RtfUnderline::None; break;
    case Cw::Strike: s.chr.strike = on; break;
    case Cw::Caps: s.chr.caps = on; break;
    case Cw::SCaps: s.chr.smallCaps = on; break;
    case Cw::V: s.chr.hidden = on; break;
    case Cw::Super: s.chr.script = RtfScript::Superscript; break;
    case Cw::Sub: s.chr.script = RtfScript::Subscript; break;
    case Cw::NoSuperSub: s.chr.script = RtfScript::Normal; break;
    case Cw::Up: s.chr.verticalOffset = std::clamp(hasParam ? param : 6, -1000, 1000); break;
    case Cw::Dn: s.chr.verticalOffset = -std::clamp(hasParam ? param : 6, -1000, 1000); break;
    case Cw::F:
        if (dest == Dest::FontTable) {
            if (fontEntryPending)
                finishFontEntry();
            currentFont = Font{};
            currentFontNumber = param;
            fontEntryPending = true;
            destText.clear();
        } else {
            applyFont(s, param);
        }
        break;
    case Cw::Fs: s.chr.fontSize = hasParam && param > 0 ? std::min(param, 3276) : 24; break;
    case Cw::Cf: s.chr.color = colorAt(param); break;
    case Cw::Cb:
    case Cw::ChCbPat: s.chr.background = colorAt(param); break;
    case Cw::Highlight: s.chr.highlight = colorAt(param); break;
    case Cw::CharScaleX: s.chr.scale = hasParam ? std::clamp(param, 1, 600) : 100; break;
    case Cw::Expnd: s.chr.spacing = std::clamp(param, -3276, 3276) * 5; break;
    case Cw::ExpndTw: s.chr.spacing = std::clamp(param, -16380, 16380); break;
    case Cw::Cs:
        if (dest == Dest::StyleSheet) {
            styleNumber = param;
            styleIsChar = true;
        } else if (auto it = charStyles.constFind(param); it != charStyles.cend()) {
            s.chr = it->chr;
            s.fontSet = true;
            applyFont(s, -1);
        }
        break;

    // --- paragraph properties ---
    case Cw::Pard:
        s.para = RtfParaFormat{};
        s.tab = RtfTabStop{};
        s.inTable = false;
        s.itap = 0;
        break;
    case Cw::S:
        if (dest == Dest::StyleSheet) {
            styleNumber = param;
            styleIsChar = false;
        } else if (auto it = paraStyles.constFind(param); it != paraStyles.cend()) {
            const int listIndex = s.para.listIndex;
            const int listLevel = s.para.listLevel;
            s.para = it->para;
            if (s.para.listIndex < 0) {
                s.para.listIndex = listIndex;
                s.para.listLevel = listLevel;
            }
            s.chr = it->chr;
            applyFont(s, -1);
        }
        break;
    case Cw::Ql: s.para.alignment = RtfAlignment::Left; break;
    case Cw::Qr: s.para.alignment = RtfAlignment::Right; break;
    case Cw::Qc: s.para.alignment = RtfAlignment::Center; break;
    case Cw::Qj: s.para.alignment = RtfAlignment::Justify; break;
    case Cw::Li: s.para.leftIndent = lengthParam(); break;
    case Cw::Ri: s.para.rightIndent = lengthParam(); break;
    case Cw::Fi: s.para.firstIndent = lengthParam(); break;
    case Cw::Sb: s.para.spaceBefore = std::max(0, lengthParam()); break;
    case Cw::Sa: s.para.spaceAfter = std::max(0, lengthParam()); break;
    case Cw::Sl: s.para.lineSpacing = hasParam ? lengthParam() : 0; break;
    case Cw::SlMult: s.para.lineSpacingMultiple = on; break;
    case Cw::Keep: s.para.keepTogether = on; break;
    case Cw::KeepN: s.para.keepWithNext = on; break;
    case Cw::PageBb: s.para.pageBreakBefore = on; break;
    case Cw::InTbl: s.inTable = on; if (s.itap < 1) s.itap = 1; break;
    case Cw::Itap:
        s.itap = std::clamp(param, 0, 64);
        if (s.itap == 0)
            s.inTable = false;
        else
            s.inTable = true;
        if (inNestTableProps)
            rowDefLevel = std::max(0, s.itap - 1);
        break;
    case Cw::Ls:
        if (dest == Dest::ListOverride)
            overrideLs = param;
        else if (dest == Dest::Body || dest == Dest::StyleSheet)
            s.para.listIndex = listIndexForLs(param);
        break;
    case Cw::Ilvl: s.para.listLevel = std::clamp(param, 0, 8); break;
    case Cw::BrdrL: s.borderSide = 1; break;
    case Cw::BrdrT: s.borderSide = 2; break;
    case Cw::BrdrR: s.borderSide = 3; break;
    case Cw::BrdrB: s.borderSide = 4; break;
    case Cw::Box: s.borderSide = 5; break;
    case Cw::ClBrdr: s.borderSide = 6; break;
    case Cw::TrBrdr: s.borderSide = 6; rowDef().borders = true; break;
    case Cw::BrdrS: setBorderStyle(1); break;
    case Cw::BrdrDb: setBorderStyle(2); break;
    case Cw::BrdrTh: setBorderStyle(3); break;
    case Cw::BrdrDot: setBorderStyle(4); break;
    case Cw::BrdrDash: setBorderStyle(5); break;
    case Cw::BrdrNone: setBorderStyle(0); break;
    case Cw::BrdrW:
        if (RtfBorder* b = borderOf(s))
            b->width = std::clamp(param, 0, 255);
        else if (s.borderSide == 5)
            for (RtfBorder* side : {&s.para.borderLeft, &s.para.borderTop, &s.para.borderRight, &s.para.borderBottom})
                side->width = std::clamp(param, 0, 255);
        break;
    case Cw::BrdrCf:
        if (RtfBorder* b = borderOf(s))
            b->color = colorAt(param);
        else if (s.borderSide == 5)
            for (RtfBorder* side : {&s.para.borderLeft, &s.para.borderTop, &s.para.borderRight, &s.para.borderBottom})
                side->color = colorAt(param);
        break;
    case Cw::BrSp:
        if (RtfBorder* b = borderOf(s))
            b->space = std::clamp(param, 0, 31680);
        break;
    case Cw::CbPat: s.para.shading = colorAt(param); break;
    case Cw::Tx:
        s.tab.position = lengthParam();
        addTabStop(s.para.tabs, s.tab);
        s.tab = RtfTabStop{};
        break;
    case Cw::Tb: s.tab = RtfTabStop{}; break; // a bar drawn at a position, no stop for text
    case Cw::TqR: s.tab.kind = RtfTabKind::Right; break;
    case Cw::TqC: s.tab.kind = RtfTabKind::Center; break;
    case Cw::TqDec: s.tab.kind = RtfTabKind::Decimal; break;
    case Cw::TlDot: s.tab.leader = RtfTabLeader::Dot; break;
    case Cw::TlHyph: s.tab.leader = RtfTabLeader::Hyphen; break;
    case Cw::TlUl: s.tab.leader = RtfTabLeader::Underline; break;
    case Cw::TlTh: s.tab.leader = RtfTabLeader::ThickLine; break;
    case Cw::TlEq: s.tab.leader = RtfTabLeader::Equal; break;

    // --- tables ---
    case Cw::TRowD:
        rowDefLevel = inNestTableProps ? std::max(1, s.itap - 1) : 0;
        rowDef() = RtfRowFormat{};
        pendingCell = RtfTableCell{};
        break;
    case Cw::CellX:
        if (rowDef().cells.size() < 1000) {
            pendingCell.rightEdge = std::clamp(param, -31680, 31680 * 4);
            rowDef().cells.push_back(pendingCell);
        }
        pendingCell = RtfTableCell{};
        break;
    case Cw::TrLeft: rowDef().left = lengthParam(); break;
    case Cw::TrGaph: rowDef().gap = std::max(0, lengthParam()); break;
    case Cw::ClMgf: pendingCell.mergeFirst = true; break;
    case Cw::ClMrg: pendingCell.merged = true; break;
    case Cw::ClVmgf: pendingCell.verticalMergeFirst = true; break;
    case Cw::ClVmrg: pendingCell.verticalMerged = true; break;
    case Cw::ClCbPat: pendingCell.shading = colorAt(param); break;
    case Cw::Cell:
        if (dest == Dest::Body)
            cellEnd(1);
        break;
    case Cw::NestCell:
        if (dest == Dest::Body)
            cellEnd(std::max(2, s.itap));
        break;
    case Cw::Row:
        if (dest == Dest::Body) {
            rowDefLevel = 0;
            rowEnd(1);
        }
        break;
    case Cw::NestRow:
        if (dest == Dest::Body) {
            rowDefLevel = std::max(1, s.itap - 1);
            rowEnd(std::max(2, s.itap));
            inNestTableProps = false;
        }
        break;

    // --- breaks and special characters ---
    case Cw::Par:
        if ((dest == Dest::Body || (dest == Dest::Object && objectBodyText())) && !suppressed())
            endParagraph(false);
        break;
    case Cw::Sect:
        if (dest == Dest::Body && !suppressed() && paraPending)
            endParagraph(false);
        break;
    case Cw::Page:
        if (dest == Dest::Body && !suppressed()) {
            if (paraPending)
                endParagraph(true);
            else
                nextPageBreakBefore = true;
        }
        break;
    case Cw::Line:
        if (dest == Dest::Body || (dest == Dest::Object && objectBodyText())) {
            if (!suppressed()) {
                beginContent();
                flushRun();
                ++contentSerial;
                output->lineBreak(s.chr);
            }
        } else {
            appendChar(u'\n');
        }
        break;
    case Cw::Tab:
        if (dest == Dest::Body || (dest == Dest::Object && objectBodyText())) {
            if (!suppressed()) {
                beginContent();
                flushRun();
                ++contentSerial;
                output->tab(top().chr);
            }
        } else {
            appendChar(u'\t');
        }
        break;
    case Cw::Char:
        appendChar(entry->ch);
        break;
    case Cw::Chftn:
        // The footnote's number where it is referred to, and again in front of its text.
        if (dest == Dest::Body && !suppressed()) {
            const QString number = QString::number(s.inFootnote && footnoteCount > 0 ? footnoteCount : ++footnoteCount);
            for (const QChar c : number)
                appendChar(c.unicode());
        }
        break;

    // --- pictures ---
    case Cw::PngBlip: if (dest == Dest::Picture) picture.format = "png"; break;
    case Cw::JpegBlip: if (dest == Dest::Picture) picture.format = "jpeg"; break;
    case Cw::EmfBlip: if (dest == Dest::Picture) picture.format = "emf"; break;
    case Cw::WMetafile:
        if (dest == Dest::Picture) {
            picture.format = "wmf";
            picture.metafileMapMode = hasParam ? param : 8;
        }
        break;
    case Cw::DiBitmap: if (dest == Dest::Picture) picture.format = "dib"; break;
    case Cw::WBitmap: if (dest == Dest::Picture) picture.format = "bmp"; break;
    case Cw::MacPict: if (dest == Dest::Picture) picture.format = "pict"; break;
    case Cw::PicW: if (dest == Dest::Picture) picture.sourceWidth = std::max(0, param); break;
    case Cw::PicH: if (dest == Dest::Picture) picture.sourceHeight = std::max(0, param); break;
    case Cw::PicWGoal: if (dest == Dest::Picture) picture.goalWidth = std::max(0, param); break;
    case Cw::PicHGoal: if (dest == Dest::Picture) picture.goalHeight = std::max(0, param); break;
    case Cw::PicScaleX: if (dest == Dest::Picture) picture.scaleX = std::clamp(param, 1, 10000); break;
    case Cw::PicScaleY: if (dest == Dest::Picture) picture.scaleY = std::clamp(param, 1, 10000); break;

    // --- objects ---
    case Cw::ObjEmb: if (dest == Dest::Object) object.linked = false; break;
    case Cw::ObjLink: if (dest == Dest::Object) object.linked = true; break;
    case Cw::ObjW: if (dest == Dest::Object) object.sizeTwips.setWidth(std::max(0, param)); break;
    case Cw::ObjH: if (dest == Dest::Object) object.sizeTwips.setHeight(std::max(0, param)); break;

    // --- lists ---
    case Cw::ListId:
        if (dest == Dest::List)
            currentListId = param;
        else if (dest == Dest::ListOverride)
            overrideListId = param;
        break;
    case Cw::LevelNfc: if (dest == Dest::ListLevel) currentNfc = param; break;
    case Cw::LevelStartAt: if (dest == Dest::ListLevel) currentLevel.startAt = std::clamp(param, 0, 32767); break;
    case Cw::PnLvl: if (dest == Dest::Pn) pnLevelNo = std::clamp(param - 1, 0, 8); break;
    case Cw::PnLvlBlt: if (dest == Dest::Pn) pnBullet = true; break;
    case Cw::PnLvlBody: if (dest == Dest::Pn) pnLevelNo = 0; break;
    case Cw::PnLvlCont: break;
    case Cw::PnDec: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::Decimal; break;
    case Cw::PnUcLtr: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::UpperAlpha; break;
    case Cw::PnLcLtr: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::LowerAlpha; break;
    case Cw::PnUcRm: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::UpperRoman; break;
    case Cw::PnLcRm: if (dest == Dest::Pn) pnLevel.kind = RtfListKind::LowerRoman; break;
    case Cw::PnStart: if (dest == Dest::Pn) pnLevel.startAt = std::clamp(param, 0, 32767); break;
    case Cw::PnF:
        if (dest == Dest::Pn) {
            auto it = fonts.constFind(param);
            if (it != fonts.cend()) {
                pnLevel.fontName = it->name;
                s.chr.fontCharset = it->charset;
                s.codePage = it->charset == 2 ? RtfCodePage::kSymbol : s.codePage;
            }
        }
        break;
    }
    // A lead byte waits for its trail byte in the same destination and code page only.
    if (s.dest != dest || s.codePage != pageBefore)
        pendingLead = -1;
}

void RtfReader::Private::controlSymbol(unsigned char symbol)
{
    if (symbol == '*') {
        starPending = true;
        return;
    }
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    switch (symbol) {
    case '\\':
    case '{':
    case '}': {
        const char c = static_cast<char>(symbol);
        textBytes(&c, 1);
        break;
    }
    case '~': appendChar(u'\u00A0'); break;
    case '_': appendChar(u'\u2011'); break;
    case '-': appendChar(u'\u00AD'); break;
    default: break; // \: \| and unknown symbols
    }
}

// --- text ------------------------------------------------------------------------------------

QString* RtfReader::Private::textSink()
{
    switch (top().dest) {
    case Dest::Body:
        return nullptr; // see bodyRun
    case Dest::FieldInst:
        if (top().fieldIndex >= 0 && static_cast<std::size_t>(top().fieldIndex) < fields.size()) {
            int index = top().fieldIndex;
            if (top().instResult)
                index = fields[static_cast<std::size_t>(index)].outer;
            if (index < 0)
                return nullptr;
            QString& instruction = fields[static_cast<std::size_t>(index)].instruction;
            return instruction.size() < 65536 ? &instruction : nullptr;
        }
        return nullptr;
    case Dest::ShapeName:
    case Dest::ShapeValue:
        if (top().shape >= 0 && static_cast<std::size_t>(top().shape) < shapes.size()) {
            Shape& shape = shapes[static_cast<std::size_t>(top().shape)];
            QString& text = top().dest == Dest::ShapeName ? shape.property : shape.value;
            return text.size() < 256 ? &text : nullptr;
        }
        return nullptr;
    case Dest::FontTable:
    case Dest::StyleSheet:
    case Dest::ObjClass:
    case Dest::LevelText:
    case Dest::LevelNumbers:
    case Dest::ListText:
    case Dest::PnTextBefore:
    case Dest::PnTextAfter:
        return destText.size() < 65536 ? &destText : nullptr;
    default:
        return nullptr;
    }
}

void RtfReader::Private::appendChar(char16_t c)
{
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    pendingLead = -1;
    if (top().dest == Dest::Body || (top().dest == Dest::Object && objectBodyText())) {
        if (bodyRun())
            run.push(c);
    } else if (QString* sink = textSink()) {
        sink->append(QChar(c));
    }
}

// Body text goes to the run; false where body text is not shown (an object's result).
bool RtfReader::Private::bodyRun()
{
    const State& s = top();
    if (s.objectResult)
        return false;
    beginContent();
    // The same serial means the same format (see formatSerial): no comparison, no copy.
    if (s.chrSerial != runSerial) {
        if (!run.isEmpty() && !(runFormat == s.chr))
            flushRun();
        if (run.isEmpty())
            copyFormat(runFormat, s.chr);
        runSerial = s.chrSerial;
    }
    return true;
}

char16_t* RtfReader::Private::decode(char16_t* out, const char* p, std::size_t n, const RtfCodePage& page)
{
    const auto* in = reinterpret_cast<const unsigned char*>(p);
    const auto* end = in + n;
    if (!page.isDoubleByte()) {
#if defined(__SSE2__)
        // ASCII, the bulk of most text, widens 16 bytes a step.
        const __m128i zero = _mm_setzero_si128();
        while (end - in >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const int high = _mm_movemask_epi8(v);
            if (high != 0) {
                // up to the first byte beyond ASCII, then that byte through the table
                const int ascii = __builtin_ctz(static_cast<unsigned>(high));
                for (int i = 0; i < ascii; ++i)
                    out[i] = in[i];
                out[ascii] = page.single(in[ascii]);
                in += ascii + 1;
                out += ascii + 1;
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
            in += 16;
            out += 16;
        }
#endif
        while (in < end) {
            const unsigned char b = *in++;
            *out++ = b < 0x80 ? static_cast<char16_t>(b) : page.single(b);
        }
    } else {
        while (in < end) {
            const unsigned char b = *in++;
            if (pendingLead >= 0) {
                *out++ = page.pair(static_cast<unsigned char>(pendingLead), b);
                pendingLead = -1;
            } else if (b >= 0x80 && page.isLeadByte(b)) {
                pendingLead = b;
            } else {
                *out++ = b < 0x80 ? static_cast<char16_t>(b) : page.single(b);
            }
        }
    }
    return out;
}

void RtfReader::Private::appendDecoded(QString& sink, const char* p, std::size_t n, int codePageNumber)
{
    const RtfCodePage& page = codePage(codePageNumber);
    reserveFor(sink, static_cast<qsizetype>(n));
    const qsizetype start = sink.size();
    sink.resize(start + static_cast<qsizetype>(n) + 1);
    char16_t* begin = reinterpret_cast<char16_t*>(sink.data()) + start;
    char16_t* end = decode(begin, p, n, page);
    sink.resize(start + (end - begin));
}

void RtfReader::Private::appendDecoded(TextRun& sink, const char* p, std::size_t n, int codePageNumber)
{
    const RtfCodePage& page = codePage(codePageNumber);
    sink.setEnd(decode(sink.room(n), p, n, page));
}

// Body text goes on, in the same format, through accented letters (\'hh), line ends and bytes
// beyond ASCII; this takes it straight from the bytes instead of token by token, and leaves
// the tokenizer at the next group or control word.
void RtfReader::Private::takeRunningText(const RtfCodePage& page)
{
    const std::string_view bytes = tokenizer->rest();
    const auto* const start = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = start + bytes.size();
    const auto* in = start;
    constexpr std::size_t kChunk = 512;
    bool stop = false;
    while (!stop && in < end) {
        char16_t* out = run.room(kChunk);
        const char16_t* const limit = out + kChunk;
        while (limit - out >= 17) {
#if defined(__SSE2__)
            if (end - in >= 16) {
                // Printable ASCII but backslash and braces is copied 16 bytes a step.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                const __m128i printable = _mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F));
                const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')),
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))));
                const unsigned plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable)));
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                if (plain == 0xFFFF) {
                    in += 16;
                    out += 16;
                    continue;
                }
                const int taken = __builtin_ctz(~plain);
                in += taken;
                out += taken;
            }
#endif
            if (in >= end) {
                stop = true;
                break;
            }
            const unsigned char c = *in;
            if (c >= 0x80) {
                *out++ = page.single(c);
                ++in;
            } else if (c == '\n' || c == '\r' || c == 0) {
                ++in; // not text, as the tokenizer has it
            } else if (c == '\\') {
                int hi = -1;
                int lo = -1;
                if (end - in >= 4 && in[1] == '\'') {
                    hi = kHexDigit[in[2]];
                    lo = kHexDigit[in[3]];
                }
                if (hi < 0 || lo < 0) {
                    stop = true; // a control word or symbol: the tokenizer's
                    break;
                }
                const unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
                *out++ = byte < 0x80 ? static_cast<char16_t>(byte) : page.single(byte);
                starPending = false;
                in += 4;
            } else if (c == '{' || c == '}') {
                stop = true;
                break;
            } else {
                *out++ = c; // printable, or a control byte the tokenizer gives as text
                ++in;
            }
        }
        run.setEnd(out);
    }
    tokenizer->advance(static_cast<std::size_t>(in - start));
}

void RtfReader::Private::appendHex(QByteArray& out, const char* p, std::size_t n)
{
    reserveFor(out, static_cast<qsizetype>(n / 2 + 1));
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(n / 2 + 1));
    char* begin = out.data() + start;
    char* end = RtfTokenizer::decodeHex(p, p + n, begin, nibble);
    out.resize(start + (end - begin));
}

void RtfReader::Private::splitTableText(const char* p, std::size_t n)
{
    // Font and colour table entries end at ';'.
    State& s = top();
    while (n > 0) {
        const char* semicolon = static_cast<const char*>(memchr(p, ';', n));
        const std::size_t part = semicolon ? static_cast<std::size_t>(semicolon - p) : n;
        if (s.dest == Dest::FontTable && part > 0 && destText.size() < 4096)
            appendDecoded(destText, p, part, s.codePage);
        if (!semicolon)
            return;
        if (s.dest == Dest::FontTable) {
            finishFontEntry();
        } else {
            colors.push_back(colorComponents ? QColor(red, green, blue) : QColor());
            red = green = blue = 0;
            colorComponents = false;
        }
        p += part + 1;
        n -= part + 1;
    }
}

void RtfReader::Private::textBytes(const char* p, std::size_t n)
{
    if (ucSkip > 0) {
        const std::size_t skipped = std::min<std::size_t>(n, static_cast<std::size_t>(ucSkip));
        ucSkip -= static_cast<int>(skipped);
        p += skipped;
        n -= skipped;
        if (n == 0)
            return;
    }
    State& s = top();
    switch (s.dest) {
    case Dest::Picture:
    case Dest::ObjData: {
        QByteArray& out = s.dest == Dest::Picture ? picture.data : objectData;
        // Hex lines end at line ends, which end text tokens: the rest of the data up to the
        // next control word or group mostly follows these bytes directly, and is decoded with
        // them in one go.
        std::string_view rest = tokenizer ? tokenizer->takeDataRun() : std::string_view();
        if (!rest.empty() && rest.data() == p + n) {
            n += rest.size();
            rest = {};
        }
        appendHex(out, p, n);
        if (!rest.empty())
            appendHex(out, rest.data(), rest.size());
        return;
    }
    case Dest::FontTable:
    case Dest::ColorTable:
        splitTableText(p, n);
        return;
    default:
        break;
    }
    if (s.dest == Dest::Body || (s.dest == Dest::Object && objectBodyText())) {
        if (!bodyRun())
            return;
        appendDecoded(run, p, n, s.codePage);
        const RtfCodePage& page = codePage(s.codePage);
        if (tokenizer && !page.isDoubleByte())
            takeRunningText(page);
    } else if (QString* sink = textSink()) {
        appendDecoded(*sink, p, n, s.codePage);
    }
}

void RtfReader::Private::hexByte(unsigned char byte)
{
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    const Dest dest = top().dest;
    if (dest == Dest::Picture || dest == Dest::ObjData) {
        (dest == Dest::Picture ? picture.data : objectData).append(static_cast<char>(byte));
        return;
    }
    if (dest == Dest::FontTable || dest == Dest::ColorTable) {
        const char c = static_cast<char>(byte);
        if (c == ';') {
            // an escaped semicolon is part of the name
            if (dest == Dest::FontTable && destText.size() < 4096)
                destText.append(u';');
            return;
        }
        splitTableText(&c, 1);
        return;
    }
    const int cp = top().codePage;
    const char c = static_cast<char>(byte);
    if (dest == Dest::Body || (dest == Dest::Object && objectBodyText())) {
        if (!bodyRun())
            return;
        const RtfCodePage& page = codePage(cp);
        if (!page.isDoubleByte())
            run.push(byte < 0x80 ? static_cast<char16_t>(byte) : page.single(byte));
        else
            appendDecoded(run, &c, 1, cp);
    } else if (QString* sink = textSink()) {
        appendDecoded(*sink, &c, 1, cp);
    }
}

void RtfReader::Private::binary(std::string_view bytes)
{
    starPending = false;
    if (ucSkip > 0) {
        --ucSkip;
        return;
    }
    const Dest dest = top().dest;
    if (dest == Dest::Picture)
        picture.data.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    else if (dest == Dest::ObjData)
        objectData.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// --- properties ------------------------------------------------------------------------------

void RtfReader::Private::applyFont(State& s, int number)
{
    // number < 0: the font is already in s.chr (a style was applied); only its page follows.
    int cp = 0;
    if (number >= 0) {
        auto it = fonts.constFind(number);
        if (it == fonts.cend())
            return;
        s.chr.fontName = it->name;
        s.chr.fontCharset = it->charset;
        s.fontSet = true;
        if (it->codePage != 0)
            cp = RtfCodePage::get(it->codePage).number();
    }
    if (cp == 0)
        cp = RtfCodePage::forCharset(s.chr.fontCharset);
    s.codePage = cp != 0 ? cp : defaultCodePage;
}

void RtfReader::Private::finishFontEntry()
{
    if (!fontEntryPending && destText.isEmpty())
        return;
    Font font = currentFont;
    font.name = destText.trimmed();
    if (isSymbolFontName(font.name)) {
        // Writers give these fonts charset 0 or even a double-byte one; their text is byte codes.
        font.charset = 2;
        font.codePage = 0;
    }
    if (fonts.size() < 32768)
        fonts.insert(currentFontNumber, font);
    destText.clear();
    pendingLead = -1; // a name's last lead byte is not the next name's first
    fontEntryPending = false;
    currentFont = Font{};
}

RtfBorder* RtfReader::Private::borderOf(State& s)
{
    switch (s.borderSide) {
    case 1: return &s.para.borderLeft;
    case 2: return &s.para.borderTop;
    case 3: return &s.para.borderRight;
    case 4: return &s.para.borderBottom;
    default: return nullptr;
    }
}

void RtfReader::Private::setBorderStyle(int style)
{
    State& s = top();
    if (s.borderSide == 6) {
        if (style != 0)
            rowDef().borders = true;
        return;
    }
    if (RtfBorder* b = borderOf(s)) {
        b->style = style;
        if (style != 0 && b->width == 0)
            b->width = 15;
    } else if (s.borderSide == 5) {
        for (RtfBorder* side : {&s.para.borderLeft, &s.para.borderTop, &s.para.borderRight, &s.para.borderBottom}) {
            side->style = style;
            if (style != 0 && side->width == 0)
                side->width = 15;
        }
    }
}

int RtfReader::Private::announce(const RtfList& list)
{
    // Old numbering (\pn) announces a list per paragraph: equal lists are found by a key.
    QString key;
    for (const RtfListLevel& l : list.levels)
        key += QString::number(static_cast<int>(l.kind)) + u'|' + QString::number(l.startAt) + u'|' + l.formatString
            + u'|' + l.fontName + u'|' + QString::number(l.leftIndent) + u'|' + QString::number(l.firstIndent) + u'\n';
    if (auto it = announcedByKey.constFind(key); it != announcedByKey.cend())
        return *it;
    if (announced.size() >= 4096)
        return -1;
    announced.push_back(list);
    const int index = static_cast<int>(announced.size()) - 1;
    announcedByKey.insert(key, index);
    flushRun();
    root.listDefined(index, list);
    return index;
}

int RtfReader::Private::listIndexForLs(int ls)
{
    if (auto it = indexByLs.constFind(ls); it != indexByLs.cend())
        return *it;
    int index = -1;
    auto ov = overrides.constFind(ls);
    if (ov != overrides.cend()) {
        auto def = listsById.find(*ov);
        if (def != listsById.end() && !def->list.levels.isEmpty()) {
            if (def->index < 0)
                def->index = announce(def->list);
            index = def->index;
        }
    }
    if (index >= 0 && indexByLs.size() < 4096)
        indexByLs.insert(ls, index); // unknown numbers may still be defined later
    return index;
}

void RtfReader::Private::finishListLevel(const State& popped)
{
    RtfListLevel level = currentLevel;
    level.kind = kindOfNfc(currentNfc);
    level.leftIndent = popped.para.leftIndent;
    level.firstIndent = popped.para.firstIndent;
    if (popped.fontSet)
        level.fontName = popped.chr.fontName;
    // \leveltext: a length, then the text in which the characters at the positions listed by
    // \levelnumbers are the numbers of the levels they stand for.
    QString format;
    if (!levelText.isEmpty()) {
        const int length = std::min<int>(levelText.at(0).unicode(), static_cast<int>(levelText.size()) - 1);
        std::vector<bool> placeholder(static_cast<std::size_t>(std::max(length, 0)) + 1, false);
        for (const QChar c : levelNumbers) {
            const int pos = c.unicode();
            if (pos >= 1 && pos <= length)
                placeholder[static_cast<std::size_t>(pos)] = true;
        }
        for (int i = 1; i <= length; ++i) {
            const QChar c = levelText.at(i);
            if (placeholder[static_cast<std::size_t>(i)] && c.unicode() < 9)
                format += levelPlaceholder(c.unicode());
            else if (c != u';')
                format += c;
        }
    }
    if (popped.fontSet && popped.chr.fontCharset == 2) {
        // a Symbol-font bullet keeps its byte code, as text in such fonts does
        for (QChar& c : format)
            if (c.unicode() >= 0xF020 && c.unicode() <= 0xF0FF)
                c = QChar(static_cast<char16_t>(c.unicode() - 0xF000));
    }
    if (level.kind == RtfListKind::Bullet) {
        level.formatString = format.isEmpty() ? QStringLiteral("\u2022") : format;
    } else if (level.kind == RtfListKind::None) {
        level.formatString = format;
    } else {
        level.formatString = format.isEmpty() ? levelPlaceholder(static_cast<int>(currentList.levels.size())) + u'.' : format;
    }
    if (currentList.levels.size() < 9)
        currentList.levels.append(level);
}

void RtfReader::Private::finishPn(State& parent)
{
    RtfListLevel level = pnLevel;
    if (pnBullet) {
        level.kind = RtfListKind::Bullet;
        const QString text = pnBefore.isEmpty() ? pnAfter : pnBefore; // writers use either
        level.formatString = text.isEmpty() ? QStringLiteral("\u2022") : text;
    } else {
        level.formatString = pnBefore + levelPlaceholder(pnLevelNo) + pnAfter;
    }
    RtfList list;
    for (int i = 0; i <= pnLevelNo; ++i)
        list.levels.append(level);
    parent.para.listIndex = announce(list);
    parent.para.listLevel = pnLevelNo;
}

void RtfReader::Private::finishPicture(const State& popped)
{
    if (popped.objectResult) {
        if (objectOpen && !objectHasPicture) {
            object.pictureFormat = picture.format;
            object.pictureData = picture.data;
            object.pictureSize = picture.displaySize();
            objectHasPicture = true;
        }
    } else if (top().dest == Dest::Body) {
        beginContent();
        flushRun();
        ++contentSerial;
        output->picture(picture, popped.chr);
    } else if (top().dest == Dest::ShapeValue && top().shape >= 0) {
        Shape& shape = shapes[static_cast<std::size_t>(top().shape)];
        if (shape.property == u"pib") {
            shape.pib = std::move(picture);
            shape.hasPib = true;
        } else if (shape.property == u"fillBlip") {
            shape.fill = std::move(picture);
            shape.hasFill = true;
        }
    }
    picture = RtfPicture{};
}

void RtfReader::Private::finishObject()
{
    if (!objectOpen)
        return;
    if (objectCapture)
        endObjectCapture(true);
    objectOpen = false;
    if (auto ole = Ole1Stream::parse(object.oleStream)) {
        if (object.className.isEmpty())
            object.className = QString::fromLatin1(ole->className);
        object.topic = QString::fromLatin1(ole->topic);
        object.item = QString::fromLatin1(ole->item);
        object.nativeData = ole->nativeData;
        if (ole->formatId == Ole1Stream::kFormatLinked)
            object.linked = true;
    }
    if (object.pictureSize.isEmpty() && object.sizeTwips.width() > 0 && object.sizeTwips.height() > 0)
        object.pictureSize = QSize(std::max(1, object.sizeTwips.width() / 15), std::max(1, object.sizeTwips.height() / 15));
    // A group with neither data nor a picture shows nothing and holds nothing to keep.
    const bool empty = object.oleStream.isEmpty() && !objectHasPicture;
    if (top().dest == Dest::Body && !suppressed() && !empty) {
        beginContent();
        flushRun();
        ++contentSerial;
        output->object(object, top().chr);
    }
    object = EmbeddedObject{};
}

// --- body events -----------------------------------------------------------------------------

void RtfReader::Private::flushRun()
{
    pendingLead = -1;
    if (run.isEmpty())
        return;
    ++contentSerial;
    output->text(run.view(), runFormat);
    run.clear();
}


void RtfReader::Private::emitParagraphEnd(int level, bool pageBreak)
{
    // The state's own format goes out with the level and a pending page break set for the
    // call, not a copy of it.
    RtfParaFormat& format = top().para;
    const int savedLevel = format.tableLevel;
    const bool savedBreak = format.pageBreakBefore;
    format.tableLevel = level;
    if (nextPageBreakBefore) {
        format.pageBreakBefore = true;
        nextPageBreakBefore = false;
    }
    output->paragraphEnd(format, pageBreak);
    format.tableLevel = savedLevel;
    format.pageBreakBefore = savedBreak;
    // Text boxes follow the paragraph that anchors them (not while an object's text is held back).
    if (!pendingBoxes.empty() && !objectCapture)
        replayPendingBoxes();
}

void RtfReader::Private::endParagraph(bool pageBreak)
{
    const int level = wantedTableLevel();
    ensureTableLevel(level);
    flushRun();
    emitParagraphEnd(static_cast<int>(tables.size()), pageBreak);
    paraPending = false;
}

void RtfReader::Private::ensureTableLevel(int level)
{
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(tables.size()) == level && (level == 0 || tables.back().cellOpen))
        return;
    if (paraPending && static_cast<int>(tables.size()) != level) {
        // The paragraph before the table change ends where it stands.
        flushRun();
        emitParagraphEnd(static_cast<int>(tables.size()), false);
        paraPending = false;
    }
    while (static_cast<int>(tables.size()) > level)
        closeTableLevel();
    // Outer rows and cells open before the tables inside them.
    for (int l = 1; l <= level; ++l) {
        if (static_cast<int>(tables.size()) < l) {
            flushRun();
            output->tableStart();
            tables.push_back(TableLevel{});
        }
        TableLevel& t = tables[static_cast<std::size_t>(l - 1)];
        if (!t.rowOpen) {
            output->rowStart();
            t.rowOpen = true;
            t.cells = 0;
        }
        if (!t.cellOpen) {
            output->cellStart();
            t.cellOpen = true;
            ++t.cells;
        }
    }
}

void RtfReader::Private::closeTableLevel()
{
    TableLevel& t = tables.back();
    if (t.cellOpen) {
        if (paraPending) {
            flushRun();
            emitParagraphEnd(static_cast<int>(tables.size()), false);
            paraPending = false;
        }
        output->cellEnd();
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t level = tables.size() - 1;
        output->rowEnd(level < rowDefs.size() ? rowDefs[level] : RtfRowFormat{});
        t.rowOpen = false;
    }
    output->tableEnd();
    tables.pop_back();
}

void RtfReader::Private::cellEnd(int level)
{
    if (suppressed())
        return;
    level = std::min(level, kMaxTableDepth);
    // A cell whose paragraphs lack \intbl still belongs to the table it ends.
    ensureTableLevel(level);
    flushRun();
    emitParagraphEnd(level, false);
    paraPending = false;
    output->cellEnd();
    TableLevel& t = tables.back();
    t.cellOpen = false;
    if (t.cells >= kMaxCellsPerRow) {
        const std::size_t index = tables.size() - 1;
        output->rowEnd(index < rowDefs.size() ? rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void RtfReader::Private::rowEnd(int level)
{
    if (suppressed())
        return;
    level = std::min(level, kMaxTableDepth);
    if (static_cast<int>(tables.size()) < level)
        return; // no such table open
    while (static_cast<int>(tables.size()) > level)
        closeTableLevel();
    TableLevel& t = tables.back();
    if (t.cellOpen) {
        if (paraPending) {
            flushRun();
            emitParagraphEnd(level, false);
            paraPending = false;
            output->cellEnd();
        } else {
            output->cellEnd(); // an opened cell without content: keep the calls balanced
        }
        t.cellOpen = false;
    }
    if (t.rowOpen) {
        const std::size_t index = static_cast<std::size_t>(level - 1);
        output->rowEnd(index < rowDefs.size() ? rowDefs[index] : RtfRowFormat{});
        t.rowOpen = false;
    }
}

void RtfReader::Private::finish()
{
    if (fields.size() > 0) {
        for (Field& field : fields)
            if (field.hyperlinkOpen) {
                flushRun();
                output->hyperlinkEnd();
                field.hyperlinkOpen = false;
            }
        fields.clear();
    }
    closeOutput();
}

// Ends the open paragraph and tables of the output, and gives the text boxes whose anchor
// never ended.
void RtfReader::Private::closeOutput()
{
    if (paraPending) {
        flushRun();
        emitParagraphEnd(static_cast<int>(tables.size()), false);
        paraPending = false;
    }
    while (!tables.empty())
        closeTableLevel();
    flushRun();
    replayPendingBoxes();
}

// --- shapes and text boxes -----------------------------------------------------------------------

void RtfReader::Private::openShape(State& s, Dest dest)
{
    s.dest = Dest::Shape;
    s.destOwner = true;
    if (shapes.size() >= kMaxShapeDepth)
        return; // shares the deepest shape's record
    Shape shape;
    shape.topLevel = dest == Dest::Body;
    shape.shown = dest == Dest::Body || shapes[static_cast<std::size_t>(s.shape)].shown;
    shapes.push_back(std::move(shape));
    s.shape = static_cast<int>(shapes.size()) - 1;
    s.shapeOwner = true;
}

void RtfReader::Private::finishShapeInst(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= shapes.size())
        return;
    Shape& shape = shapes[static_cast<std::size_t>(index)];
    // The picture of a picture shape, or the fill of a picture frame.
    const bool fillPicture = !shape.hasPib && shape.hasFill && shape.shapeType == kPictureFrameShapeType;
    if ((shape.hasPib || fillPicture) && shape.shown && !suppressed()) {
        RtfPicture shown = std::move(shape.hasPib ? shape.pib : shape.fill);
        if (shape.topLevel && shape.right > shape.left && shape.bottom > shape.top) {
            shown.goalWidth = shape.right - shape.left;
            shown.goalHeight = shape.bottom - shape.top;
            shown.scaleX = 100;
            shown.scaleY = 100;
        }
        beginContent();
        flushRun();
        ++contentSerial;
        output->picture(shown, top().chr);
        shape.gave = true;
    }
    shape.pib = RtfPicture{};
    shape.fill = RtfPicture{};
    shape.hasPib = false;
    shape.hasFill = false;
}

void RtfReader::Private::openBox(State& s)
{
    s.dest = Dest::Body;
    s.destOwner = false;
    s.inTable = false;
    s.itap = 0;
    if (boxes.size() >= kMaxBoxDepth || objectCapture)
        return; // read where it stands
    flushRun();
    SavedOutput saved;
    saved.output = output;
    saved.paraPending = paraPending;
    saved.nextPageBreakBefore = nextPageBreakBefore;
    saved.tables = std::move(tables);
    saved.rowDefs = std::move(rowDefs);
    saved.rowDefLevel = rowDefLevel;
    saved.inNestTableProps = inNestTableProps;
    saved.pendingBoxes = std::move(pendingBoxes);
    saved.recording = std::make_unique<RtfEventRecording>();
    output = saved.recording.get();
    boxes.push_back(std::move(saved));
    paraPending = false;
    nextPageBreakBefore = false;
    tables.clear();
    rowDefs.assign(1, RtfRowFormat{});
    rowDefLevel = 0;
    inNestTableProps = false;
    pendingBoxes.clear();
    s.boxOwner = true;
}

void RtfReader::Private::closeBox()
{
    if (boxes.empty())
        return;
    closeOutput();
    SavedOutput saved = std::move(boxes.back());
    boxes.pop_back();
    output = saved.output;
    paraPending = saved.paraPending;
    nextPageBreakBefore = saved.nextPageBreakBefore;
    tables = std::move(saved.tables);
    rowDefs = std::move(saved.rowDefs);
    rowDefLevel = saved.rowDefLevel;
    inNestTableProps = saved.inNestTableProps;
    pendingBoxes = std::move(saved.pendingBoxes);
    if (!saved.recording->isEmpty())
        pendingBoxes.push_back(std::move(saved.recording));
}

void RtfReader::Private::replayPendingBoxes()
{
    if (pendingBoxes.empty())
        return;
    const std::vector<std::unique_ptr<RtfEventRecording>> ready = std::move(pendingBoxes);
    pendingBoxes.clear();
    const int level = static_cast<int>(tables.size());
    for (const auto& box : ready)
        box->replay(*output, level);
}

// Whether text that stands directly in the open object group is body text; the first such text
// starts holding the body's events back.
bool RtfReader::Private::objectBodyText()
{
    if (!objectOpen || objectDataSeen || top().objectResult)
        return false;
    if (!objectCapture) {
        flushRun();
        objectSaved.output = output;
        objectSaved.paraPending = paraPending;
        objectSaved.nextPageBreakBefore = nextPageBreakBefore;
        objectSaved.tables = tables;
        objectText.clear();
        output = &objectText;
        objectCapture = true;
    }
    return true;
}

// keep: the group had no data, the text held back is the body's; else it is dropped and the
// body's state is as it was before it.
void RtfReader::Private::endObjectCapture(bool keep)
{
    flushRun();
    output = objectSaved.output;
    objectCapture = false;
    if (keep) {
        objectText.replay(*output, 0);
    } else {
        paraPending = objectSaved.paraPending;
        nextPageBreakBefore = objectSaved.nextPageBreakBefore;
        tables = std::move(objectSaved.tables);
    }
    objectSaved.tables.clear();
    objectText.clear();
}
