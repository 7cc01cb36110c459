// RtfReader: shapes (\shp), text boxes, old drawing objects (\do), formulas, and footnotes,
// which are read as text boxes.

#include "platform/rtf/rtf_reader_internal.h"

// --- shapes and text boxes -----------------------------------------------------------------------

void RtfReader::Private::shapeWord(const WordEntry* entry, State& s, Dest dest, bool hasParam, int param)
{
    switch (entry->cw) {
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
            const int value = lengthParam(hasParam, param);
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
    default:
        break;
    }
}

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

// A shape that showed neither picture, text box nor result, but has text of its own (what
// LibreOffice writes of a rectangle or ellipse with text in it, and Word of WordArt): that text
// follows the anchor's paragraph, as a text box's does.
void RtfReader::Private::giveDrawnText(const Shape& shape, const RtfCharFormat& format)
{
    if (shape.gave || !shape.shown || shape.drawnText.isEmpty() || suppressed() || objectCapture
        || boxes.size() >= kMaxBoxDepth)
        return;
    QString text = shape.drawnText;
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = u' ';
    auto box = std::make_unique<RtfEventRecording>();
    box->text(text, format);
    box->paragraphEnd(RtfParaFormat{}, false);
    pendingBoxes.push_back(std::move(box));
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
