// RtfReader: the control word table, groups and the ends of destinations, where the text of
// a destination goes, the font table's entries.

#include "platform/rtf/rtf_reader_internal.h"

namespace rtfreader {

// Built on the first call and then shared. Several words may lead to one Cw value, so variants
// such as the dashed underlines need no code of their own, and Cw::Char entries carry the
// character they stand for.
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
            {"tlul", Cw::TlUl}, {"tlth", Cw::TlTh}, {"tleq", Cw::TlEq}, {"contextualspace", Cw::ContextualSpace},
            // tables
            {"trowd", Cw::TRowD}, {"cellx", Cw::CellX}, {"cell", Cw::Cell}, {"row", Cw::Row},
            {"nestcell", Cw::NestCell}, {"nestrow", Cw::NestRow}, {"trleft", Cw::TrLeft},
            {"trgaph", Cw::TrGaph}, {"clmgf", Cw::ClMgf}, {"clmrg", Cw::ClMrg}, {"clvmgf", Cw::ClVmgf},
            {"clvmrg", Cw::ClVmrg}, {"clcbpat", Cw::ClCbPat},
            {"clcfpat", Cw::ClCfPat}, {"clshdng", Cw::ClShdng}, {"clvertalt", Cw::ClVertAlT},
            {"clvertalc", Cw::ClVertAlC}, {"clvertalb", Cw::ClVertAlB}, {"trrh", Cw::TrRh},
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
            {"piccropl", Cw::PicCropL}, {"piccropr", Cw::PicCropR}, {"piccropt", Cw::PicCropT},
            {"piccropb", Cw::PicCropB},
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
        // The entries above stand by topic, and this puts them in name order, so a new word can go
        // anywhere in the list. A name must appear only once: std::sort promises no order between
        // equal names.
        std::sort(t.begin(), t.end(), [](const WordEntry& a, const WordEntry& b) { return a.name < b.name; });
        return t;
    }();
    return table;
}

} // namespace rtfreader

namespace {

// Compares the whole name without regard to case: "WINGDINGS 2" is found, while a longer name that
// merely contains "Symbol" is not.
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

} // namespace

// --- groups and destinations -------------------------------------------------------------

void RtfReader::Private::groupStart()
{
    starPending = false;
    // Past the limit a group is only counted and gets no state of its own, so what it changes
    // stays in the deepest state. groupEnd counts these down first: after two such groups, the
    // next two closing braces pop nothing and the braces still pair up.
    if (stack.size() >= static_cast<std::size_t>(kMaxDepth)) {
        ++extraDepth;
        return;
    }
    // Read before the push, because afterwards top() is the new group, whose own flag is cleared.
    const bool tableOwner = top().destOwner;
    State copy = top();
    // Formatting and destination are inherited, but these marks are not: each stands for work to
    // do when a certain group closes. If inner groups copied them, the first inner closing brace
    // would end the destination, link, shape or box too early.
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
        // An entry that gives no style number of its own is therefore stored as paragraph style 0.
        styleNumber = 0;
        styleIsChar = false;
        destText.clear();
    } else if (s.dest == Dest::FontTable) {
        // An entry in its own braces starts from an empty font, so nothing of an earlier entry,
        // such as its charset or code page, gets into it.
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
    // The root state is never popped, so top() has a state to return however many closing braces
    // come.
    if (stack.size() <= 1) {
        ++damage; // an extra closing brace: the root state stays
        return;
    }
    if (stack.back().boxOwner)
        closeBox(); // with the box's own state still on top, for its last paragraph
    // From here on, parent is the state that goes on, and popped only tells what the closed group
    // owned. The steps below run in the order of fields, shapes, objects and then destinations,
    // and calls to top() in them give the parent.
    State popped = std::move(stack.back());
    stack.pop_back();
    State& parent = top();
    // A lead byte left at the end of a destination (a list text, a class name) is not the
    // first half of the next character around it.
    if (popped.dest != parent.dest || popped.codePage != parent.codePage)
        pendingLead = -1;
    // The result group has closed, so its link ends here; the field's record stays until the
    // field's own group closes. The run is flushed first so that the last words of the result
    // still lie inside the link.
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
        // Moved out before pop_back destroys the record, since the instruction and the marks are
        // still needed below.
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
    // giveDrawnText works on the shape's record, so it comes before the pop, and it gets the
    // character format of the text around the shape, not that of the closed group. The gave flag
    // is read only after it.
    if (popped.shapeOwner && !shapes.empty()) {
        giveDrawnText(shapes.back(), parent.chr);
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
    // Three kinds of group end matter here: that of the group that set a destination, and those of
    // entries directly inside the font table or the style sheet. For an entry the parent must own
    // the table; groups deeper inside an entry finish nothing, and their text stays part of that
    // entry's.
    if (popped.destOwner) {
        endDestination(popped);
    } else if (popped.dest == Dest::FontTable && parent.dest == Dest::FontTable && parent.destOwner) {
        finishFontEntry();
    } else if (popped.dest == Dest::StyleSheet && parent.dest == Dest::StyleSheet && parent.destOwner) {
        QString name = destText;
        // The name ends at the first semicolon, so "heading 1;" gives "heading 1". Without a
        // semicolon the whole text is the name.
        const qsizetype semicolon = name.indexOf(u';');
        if (semicolon >= 0)
            name.truncate(semicolon);
        name = name.trimmed();
        Style style{popped.chr, popped.para};
        style.para.styleName = name;
        // Character and paragraph styles are kept apart, so the same number may stand for one of
        // each.
        if (styleIsChar) {
            charStyles.insert(styleNumber, style);
        } else {
            paraStyles.insert(styleNumber, style);
            paraStyleNames.insert(styleNumber, name);
        }
        destText.clear();
    }
}

// Called by groupEnd after the pop, and only for the group that set the destination, so each
// destination is finished once. The closed group's state comes in as popped, while top() is
// already the state around it.
void RtfReader::Private::endDestination(const State& popped)
{
    State& parent = top();
    switch (popped.dest) {
    case Dest::FontTable:
        // Takes a last entry that stood in the table without braces of its own. After a braced
        // entry nothing is left and the call returns at once.
        finishFontEntry();
        // The default font is known now; text before any \f uses it.
        if (!parent.fontSet) {
            applyFont(parent, defaultFont);
            parent.chrSerial = ++formatSerial;
        }
        break;
    case Dest::ColorTable:
        // A last colour that lacks its closing semicolon still gets its place in the table.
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
        // The buffer is emptied even when no object is open, so stray data cannot end up in the
        // next object.
        if (objectOpen)
            object.oleStream = objectData;
        objectData.clear();
        break;
    case Dest::List:
        // The levels stand in groups inside the list's group, so they have been finished before
        // the list is stored under its id.
        listsById.insert(currentListId, ListDef{currentList, -1});
        break;
    case Dest::ListLevel:
        finishListLevel(popped);
        break;
    case Dest::LevelText:
        // Kept beyond its own group, because the level around it ends later, and so does its
        // finishListLevel call. The same holds for levelNumbers.
        levelText = destText;
        break;
    case Dest::LevelNumbers:
        levelNumbers = destText;
        break;
    case Dest::ListOverride:
        overrides.insert(overrideLs, overrideListId);
        break;
    case Dest::ListText:
        // Outside the body, or while output is suppressed, the marker is dropped. Otherwise the
        // waiting run goes out first to keep the order, and the marker takes the format from
        // inside its own group, which the parent does not have.
        if (parent.dest == Dest::Body && !suppressed()) {
            flushRun();
            output->listText(destText, popped.chr);
        }
        break;
    case Dest::Pn:
        // The texts before and after the number stand in inner groups, so pnBefore and pnAfter are
        // set by the time this runs.
        finishPn(parent);
        break;
    case Dest::ShapeValue:
        // The value is judged by the property name gathered before it, so the name has to come
        // first in the input. A shapeType that is not a number becomes 0, as toInt gives for text
        // it cannot convert.
        if (popped.shape >= 0 && static_cast<std::size_t>(popped.shape) < shapes.size()) {
            Shape& shape = shapes[static_cast<std::size_t>(popped.shape)];
            if (shape.property == u"shapeType")
                shape.shapeType = shape.value.trimmed().toInt();
            else if (shape.property == u"gtextUNICODE")
                shape.drawnText = shape.value;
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
    // A group that owns Dest::Body has no case in the switch, so its end is handled here. Were the
    // flag left set, later body content would still be taken for the properties of a nested table.
    if (inNestTableProps && popped.dest == Dest::Body && popped.destOwner)
        inNestTableProps = false;
}

// --- where the text of destinations goes ----------------------------------------------------

QString* RtfReader::Private::textSink()
{
    // A null result means that the text is not stored here: the body has its own way through
    // bodyRun, and other destinations without a string drop their text. Limits look at the length
    // so far, so a string that has reached its limit takes nothing more.
    switch (top().dest) {
    case Dest::Body:
        return nullptr; // see bodyRun
    case Dest::FieldInst:
        if (top().fieldIndex >= 0 && static_cast<std::size_t>(top().fieldIndex) < fields.size()) {
            int index = top().fieldIndex;
            // The result of a field inside a MACROBUTTON instruction is added to the outer
            // instruction. If field 1 stands in the instruction of field 0, its result text goes
            // to fields[0], while its own instruction text goes to fields[1].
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
            // A shape's text is the teacher's; other values are numbers and names.
            const qsizetype limit = top().dest == Dest::ShapeValue && shape.property == u"gtextUNICODE" ? 65536 : 256;
            return text.size() < limit ? &text : nullptr;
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
        // These destinations share one buffer, which is why entries of the font table and the
        // style sheet clear it both when they start and when they end.
        return destText.size() < 65536 ? &destText : nullptr;
    default:
        return nullptr;
    }
}

// --- the font table ------------------------------------------------------------------------

void RtfReader::Private::finishFontEntry()
{
    // Reached at the end of a braced entry and again at the end of the table. With no entry begun
    // and no text there is nothing to store, and going on would put a nameless font under
    // currentFontNumber.
    if (!fontEntryPending && destText.isEmpty())
        return;
    Font font = currentFont;
    font.name = destText.trimmed();
    if (isSymbolFontName(font.name)) {
        // Writers give these fonts charset 0 or even a double-byte one; their text is byte codes.
        font.charset = 2;
        font.codePage = 0;
    }
    // Once the table holds 32768 fonts, further entries are dropped, but the clearing below still
    // runs so that the next entry starts afresh.
    if (fonts.size() < 32768)
        fonts.insert(currentFontNumber, font);
    destText.clear();
    pendingLead = -1; // a name's last lead byte is not the next name's first
    fontEntryPending = false;
    currentFont = Font{};
}
