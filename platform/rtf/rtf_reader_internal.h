#pragma once

// What the files of RtfReader share: the destinations and control words, the group state, the
// records of fields, shapes and tables being read, and RtfReader::Private, whose functions stand
// in the file of the part they read. Included by those files only.

#include "platform/rtf/rtf_builder.h"
#include "platform/rtf/rtf_code_page.h"
#include "platform/rtf/rtf_event_recording.h"
#include "platform/rtf/rtf_reader.h"
#include "platform/rtf/rtf_tokenizer.h"

#include <QHash>
#include <QMargins>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace rtfreader {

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
// is ignored (or, after \*, starts a skipped destination). The words of each part stand
// together, in the order of the files that read them: controlWord passes each part its own.
enum class Cw : unsigned char {
    // rtf_reader.cpp: the document's tables and skipped destinations, the document, character
    // and paragraph properties, breaks and special characters
    FontTable, ColorTable, StyleSheet, Upr, Ud, SkipDest,
    Ansi, Mac, Pc, Pca, AnsiCpg, Deff, DefTab, Uc, U,
    FCharset, Cpg, Red, Green, Blue,
    Plain, B, I, Ul, UlNone, UlDotted, UlDashed, UlDouble, UlThick, UlWords, UlWave, Strike, Caps,
    SCaps, V, Super, Sub, NoSuperSub, Up, Dn, F, Fs, Cf, Cb, Highlight, ChCbPat, CharScaleX, Expnd,
    ExpndTw, Cs,
    Pard, S, Ql, Qr, Qc, Qj, Li, Ri, Fi, Sb, Sa, Sl, SlMult, Keep, KeepN, PageBb, InTbl, Itap, Ls,
    Ilvl, BrdrT, BrdrB, BrdrL, BrdrR, Box, BrdrS, BrdrTh, BrdrDb, BrdrDot, BrdrDash, BrdrNone,
    BrdrW, BrdrCf, BrSp, CbPat, ClBrdr, TrBrdr, Tx, Tb, TqR, TqC, TqDec, TlDot, TlHyph, TlUl, TlTh,
    TlEq, ContextualSpace,
    Par, Sect, Page, Line, Tab, Char, Chftn,
    // rtf_reader_fields.cpp
    Field, FldInst, FldRslt,
    // rtf_reader_pictures.cpp: pictures and objects
    Pict, ShpPict, Object, ObjClass, ObjData, Result,
    PngBlip, JpegBlip, EmfBlip, WMetafile, DiBitmap, WBitmap, MacPict, PicW, PicH, PicWGoal,
    PicHGoal, PicScaleX, PicScaleY, PicCropL, PicCropR, PicCropT, PicCropB,
    ObjEmb, ObjLink, ObjW, ObjH,
    // rtf_reader_lists.cpp: list tables, list texts and old paragraph numbering
    ListTable, ListOverrideTable, List, ListLevel, LevelText, LevelNumbers, ListOverride, ListText,
    PnText, Pn, PnTxtb, PnTxta,
    ListId, LevelNfc, LevelStartAt, PnLvl, PnLvlBlt, PnLvlBody, PnLvlCont, PnDec, PnUcLtr,
    PnLcLtr, PnUcRm, PnLcRm, PnStart, PnF,
    // rtf_reader_tables.cpp
    NestTableProps, TRowD, CellX, Cell, Row, NestCell, NestRow, TrLeft, TrGaph, ClMgf, ClMrg,
    ClVmgf, ClVmrg, ClCbPat, ClCfPat, ClShdng, ClVertAlT, ClVertAlC, ClVertAlB, TrRh,
    // rtf_reader_shapes.cpp: shapes, drawing objects, formulas, and footnotes read as text boxes
    Shp, ShpInst, ShpRslt, ShpTxt, Sp, Sn, Sv, ShpLeft, ShpTop, ShpRight, ShpBottom, Do, DpTxbxText,
    MMath, MMathPict, Footnote,
};

struct WordEntry {
    std::string_view name;
    Cw cw;
    char16_t ch = 0; // Cw::Char: the character
};

// The words, sorted by name (rtf_reader_groups.cpp).
const std::vector<WordEntry>& wordTable();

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
    QString drawnText;         // gtextUNICODE: the text LibreOffice writes of a shape, and WordArt's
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

// A length parameter in twips, within bounds no document needs to pass.
inline int lengthParam(bool hasParam, int param, int fallback = 0)
{
    return hasParam ? std::clamp(param, -31680 * 4, 31680 * 4) : fallback;
}

bool isMacroButton(const QString& instruction);
// What a MACROBUTTON field shows: its instruction after the macro's name, without switches.
QString macroButtonText(const QString& instruction);

} // namespace rtfreader

using namespace rtfreader;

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
    // The shading of the pending cell as written: background (\clcbpat), pattern colour
    // (\clcfpat) and how much of the pattern shows (\clshdng, hundredths of a percent).
    struct CellShading {
        QColor background;
        QColor pattern;
        int percent = 0;
        QColor shown() const;
    } pendingShading;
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
    QMargins pictureCrop; // \piccrop*: twips of the goal size hidden on each side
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
    // the words of the other parts, each read in its own file
    void fieldWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param);
    void pictureWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param);
    void listWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param);
    void tableWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param);
    void shapeWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param);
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
    int announce(const RtfList& list, bool shareEqual);
    void finishFontEntry();
    void finishPicture(const State& popped);
    void finishObject();
    void finishListLevel(const State& popped);
    void finishPn(State& parent);
    void openShape(State& s, Dest dest);
    void finishShapeInst(int shape);
    void openBox(State& s);
    void giveDrawnText(const Shape& shape, const RtfCharFormat& format);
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

// Inline, as the reading loop takes it with every destination word.
inline void RtfReader::Private::setDest(Dest dest)
{
    State& s = top();
    s.dest = dest;
    s.destOwner = true;
}
