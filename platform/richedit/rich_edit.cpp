/*
 * Implements a rich-text editor widget whose content may hold embedded objects, each a single
 * replacement character with a special format. Content is reached through sourceDocument(), which
 * is the view's own document or, between pauseLayout and resumeLayout, one taken out of the view
 * and not laid out. A copy of the whole document only refers to it, so the editing methods settle
 * such copies before they change anything. Positions run from 0 to positionCount(), and ranges are
 * clamped to that.
 */
#include "platform/richedit/rich_edit.h"

#include "platform/richedit/conversion_list.h"
#include "platform/richedit/embedded_object_painter.h"
#include "platform/richedit/source_mime_data.h"
#include "platform/richedit/source_object_clipboard.h"
#include "platform/richedit/source_paste.h"
#include "platform/ole/ole_picture.h"
#include "platform/ui/focus_keys.h"
#include "platform/rtf/rtf_text_document_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

bool isEmbeddedObjectFormat(const QTextFormat& format)
{
    return format.objectType() == kEmbeddedObjectFormatType;
}

// The format text typed next to an object takes: the neighbour's look without the object.
QTextCharFormat withoutObject(QTextCharFormat format)
{
    // If the object type stayed, isEmbeddedObjectFormat would take the new text for an object, and
    // the text would carry the neighbour's object data with it.
    format.setObjectType(QTextFormat::NoObject);
    for (const int property :
         {int(kEmbeddedObjectProperty), int(kEmbeddedObjectSerialProperty), int(QTextFormat::ImageName),
          int(QTextFormat::ImageWidth), int(QTextFormat::ImageHeight), int(QTextFormat::ImageQuality),
          int(QTextFormat::ImageAltText), int(QTextFormat::ImageTitle)})
        format.clearProperty(property);
    return format;
}

// Calls f(position) for every embedded object in [from, to), in ascending order. Walks the
// fragments of the blocks in the range, not the positions, and looks at each distinct format
// once.
template <typename F>
void forEachEmbeddedObject(const QTextDocument& document, int from, int to, F&& f)
{
    std::vector<signed char> isObject; // by format index: -1 not yet looked at
    // Begins at the block that contains from, so its first fragments may still lie before the
    // range; the test further down skips them.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int index = fragment.charFormatIndex();
            if (index < 0)
                continue;
            if (static_cast<std::size_t>(index) >= isObject.size())
                isObject.resize(static_cast<std::size_t>(index) + 1, -1);
            // Taken only after the resize, which may move the elements and would leave an earlier
            // reference dangling.
            signed char& known = isObject[static_cast<std::size_t>(index)];
            if (known < 0)
                known = isEmbeddedObjectFormat(fragment.charFormat()) ? 1 : 0;
            if (known == 0)
                continue;
            const int start = fragment.position();
            const int end = start + fragment.length();
            if (end <= from || start >= to)
                continue;
            const QString text = fragment.text();
            // Neighbouring objects of equal format can share a fragment, so each character is
            // looked at. The fragment is clipped to the range: one at 10 with length 3 and a range
            // from 11 to 20 gives positions 11 and 12.
            for (int p = std::max(start, from); p < std::min(end, to); ++p) {
                if (text.at(p - start) == QChar::ObjectReplacementCharacter)
                    f(p);
            }
        }
    }
}

// A layout that lays out nothing: the document while RichEdit pauses its layout.
class PassiveTextLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    // -1 means that no text position was hit.
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    // Edits to a paused document end here, so they cost no layout work.
    void documentChanged(int, int, int) override {}
};

} // namespace

namespace {

// Word documents carry most drawings as Windows or enhanced metafiles, which Qt cannot decode;
// the source editor draws them through our metafile players instead of a placeholder.
void installMetafileRenderer()
{
    // The renderer is set on the builder class, not on an editor, so one installation serves all
    // the editors of the process.
    static std::once_flag once;
    std::call_once(once, [] {
        RtfTextDocumentBuilder::setPictureRenderer([](const QByteArray& format, const QByteArray& data, QSize size) {
            if (format != "wmf" && format != "emf")
                return QImage();
            // An invalid or empty size becomes 100 by 100. Each side is capped on its own, so 3000
            // by 1000 becomes 2048 by 1000.
            const QSize side = size.isValid() && !size.isEmpty() ? size.boundedTo(QSize(2048, 2048)) : QSize(100, 100);
            QImage image(side, QImage::Format_ARGB32_Premultiplied);
            // QImage is null when its memory cannot be allocated, and a painter could not begin on
            // it.
            if (image.isNull())
                return QImage();
            // A new QImage holds undefined pixels, and a metafile need not paint its whole area.
            image.fill(Qt::white);
            QPainter painter(&image);
            const bool drawn = OlePicture{format, data, side}.draw(painter, QRect(QPoint(0, 0), side));
            // The painter must release the image before the image is handed out.
            painter.end();
            return drawn ? image : QImage();
        });
    });
}

} // namespace

// A null list means the process-wide one. The editor keeps only the pointer and does not own the
// list, so a list passed in must live as long as the editor uses it.
RichEdit::RichEdit(QWidget* parent, ConversionList* conversions)
    : QTextEdit(parent), m_conversions(conversions ? conversions : &ConversionList::global())
{
    installMetafileRenderer();
    // Must exist before registerObjectHandler, which passes it to the document's layout. The
    // editor is its parent and deletes it.
    m_objectHandler = new EmbeddedObjectPainter(this);
    registerObjectHandler(*document());
}

RichEdit::~RichEdit()
{
    settleCopies(); // a clipboard manager may ask for them at exit
    delete m_paused; // a paused document has no parent
}

// Makes the outstanding whole-document copies independent of the document. The receiver of a copy
// may have deleted it already, in which case its QPointer is null. Settled copies need no further
// tracking, so the list ends empty.
void RichEdit::settleCopies()
{
    for (const QPointer<SourceMimeData>& copy : std::as_const(m_liveCopies))
        if (copy)
            copy->settle();
    m_liveCopies.clear();
}

// Pausing and resuming call this in pairs around an exchange of layouts, so that the copies do not
// take the resulting change signals for edits.
void RichEdit::setCopiesRelayingOut(bool relayingOut)
{
    for (const QPointer<SourceMimeData>& copy : std::as_const(m_liveCopies))
        if (copy)
            copy->setRelayingOut(relayingOut);
}

// Settles the copies before QTextEdit sees an event that may change the text, since afterwards the
// copied state would be gone. Any key press counts, even one that only moves the caret, except the
// focus keys, which return earlier.
bool RichEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Tab types a tab; Ctrl+Tab and Ctrl+Shift+Tab leave the editor.
        if (const std::optional<bool> forward = focusStepOf(*static_cast<QKeyEvent*>(event))) {
            QWidget::focusNextPrevChild(*forward); // the editor itself refuses to give the focus away
            return true;
        }
        settleCopies();
        break;
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        settleCopies();
        break;
    default:
        break;
    }
    return QTextEdit::event(event);
}

// A scroll area gets its mouse and drop events through the viewport, so they do not pass through
// event() and need the same care here.
bool RichEdit::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::MouseButtonRelease: // the middle button pastes the selection
        settleCopies();
        break;
    default:
        break;
    }
    return QTextEdit::viewportEvent(event);
}

// Settling comes first because the source may be this editor's own live copy, which must not
// follow the document while it is being pasted into it. Content that SourcePaste does not
// recognise, or a null source, goes to QTextEdit.
void RichEdit::insertFromMimeData(const QMimeData* source)
{
    settleCopies();
    if (const std::unique_ptr<QTextDocument> pasted = source ? SourcePaste::documentOf(*source) : nullptr) {
        SourcePaste::adoptPictures(*pasted, *document());
        QTextCursor cursor = textCursor();
        cursor.insertFragment(QTextDocumentFragment(pasted.get()));
        // textCursor() returned a copy, so the caret moves behind the pasted content only when
        // that copy is set back.
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void RichEdit::setConversions(ConversionList* conversions)
{
    m_conversions = conversions ? conversions : &ConversionList::global();
}

// Handlers belong to a layout, not to the document or the view, so this is needed again for each
// new document and whenever a document gets a new layout.
void RichEdit::registerObjectHandler(QTextDocument& document)
{
    if (QAbstractTextDocumentLayout* layout = document.documentLayout())
        layout->registerHandler(kEmbeddedObjectFormatType, m_objectHandler);
}

// Gives the content with Windows line ends. An index into the result is not a document position:
// the paragraphs "a" and "b" become "a\r\nb", where b has index 3 but document position 2.
QString RichEdit::text() const
{
    // toPlainText would turn the separators into newlines and non-breaking spaces into ordinary
    // ones, and the cases below could not tell them apart.
    const QString raw = sourceDocument()->toRawText();
    QString text;
    // A paragraph end grows from one character to two, hence the extra room of one per block.
    text.reserve(raw.size() + sourceDocument()->blockCount() + 16);
    for (const QChar c : raw) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
            text += QLatin1String("\r\n");
            break;
        case QChar::LineSeparator:
            text += QLatin1Char('\v');
            break;
        case 0xFDD0: // QTextBeginningOfFrame
        case 0xFDD1: // QTextEndOfFrame
            text += QLatin1Char('\r');
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Qt counts the final paragraph end, which cannot be removed: "abc" has a characterCount of 4 and
// gives 3, an empty document gives 0.
int RichEdit::positionCount() const { return sourceDocument()->characterCount() - 1; }

int RichEdit::selStart() const { return textCursor().selectionStart(); }

int RichEdit::selLength() const
{
    const QTextCursor cursor = textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

// Moving the cursor without KeepAnchor also drops the selection, so setSelLength has to come after
// this call.
void RichEdit::setSelStart(int p)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(p, 0, positionCount()));
    setTextCursor(cursor);
}

// Puts the anchor at the start and the caret at the end, whichever way the text was selected
// before. A negative length empties the selection.
void RichEdit::setSelLength(int n)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    cursor.setPosition(start);
    cursor.setPosition(std::clamp(start + std::max(n, 0), start, positionCount()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Builds a cursor of its own and leaves the user's selection alone. The length counts from the
// clamped start: with 10 positions, start 8 and length 5 give 8 to 10, while start -3 and length 5
// give 0 to 5.
QTextCursor RichEdit::rangeCursor(int start, int length) const
{
    QTextCursor cursor(sourceDocument());
    const int from = std::clamp(start, 0, positionCount());
    cursor.setPosition(from);
    cursor.setPosition(std::clamp(from + std::max(length, 0), from, positionCount()), QTextCursor::KeepAnchor);
    return cursor;
}

void RichEdit::select(int p, int n) { setTextCursor(rangeCursor(p, n)); }

RichEdit::SelectionType RichEdit::selectionType() const
{
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    int objects = 0;
    forEachEmbeddedObject(*sourceDocument(), start, end, [&objects](int) { ++objects; });
    // Whatever is no object counts as text, paragraph ends included. Three positions with one
    // object leave 2 others, giving SelText, SelMultiChar and SelObject; an empty selection gives
    // 0.
    const int others = end - start - objects;
    SelectionType type = 0;
    if (others > 0)
        type |= SelText;
    if (others > 1)
        type |= SelMultiChar;
    if (objects > 0)
        type |= SelObject;
    if (objects > 1)
        type |= SelMultiObject;
    return type;
}

void RichEdit::replaceText(QTextCursor& cursor, const QString& text)
{
    if (text.isEmpty()) {
        cursor.removeSelectedText();
        return;
    }
    // A second cursor at the start of the selection reads the format there, because charFormat of
    // the given cursor depends on which end its caret is at. It must be read before insertText
    // removes the selected text.
    QTextCursor before(cursor.document());
    before.setPosition(cursor.selectionStart());
    cursor.insertText(text, withoutObject(before.charFormat()));
}

void RichEdit::setSelText(const QString& text)
{
    settleCopies();
    QTextCursor cursor = textCursor();
    replaceText(cursor, text);
    setTextCursor(cursor);
}

// Works like setSelText but on a cursor of its own, so the editor's cursor is not set to the
// replaced range.
void RichEdit::replaceRange(int start, int length, const QString& text)
{
    settleCopies();
    QTextCursor cursor = rangeCursor(start, length);
    replaceText(cursor, text);
}

// Qt reports the format of the character before the position, or of the first character at the
// start of a non-empty block. That neighbour may be an object, hence withoutObject.
QTextCharFormat RichEdit::insertionFormat(int position) const
{
    QTextCursor cursor(sourceDocument());
    cursor.setPosition(std::clamp(position, 0, positionCount()));
    return withoutObject(cursor.charFormat());
}

// The search ignores case, as QTextDocument::find does without flags, and the match must end
// within the range. With start 4 and length 3, a two-letter match at 5 ends at 7 and counts; one
// at 6 ends at 8 and gives -1.
int RichEdit::findText(const QString& text, int start, int length) const
{
    if (text.isEmpty() || length <= 0 || start < 0 || start > positionCount())
        return -1;
    const QTextCursor found = sourceDocument()->find(text, start);
    if (found.isNull() || found.selectionEnd() > start + length)
        return -1;
    return found.selectionStart();
}

// The caller receives a new object and owns it until it passes it on, for instance to the
// clipboard.
QMimeData* RichEdit::createMimeData(const QTextCursor& cursor) const
{
    SourceMimeData* mime = nullptr;
    if (cursor.selectionStart() == 0 && cursor.selectionEnd() >= positionCount()) {
        // The whole document is not copied: the copy refers to it until it is settled.
        mime = new SourceMimeData(*sourceDocument());
        if (m_editBlockDepth > 0) {
            // Changes made in an open edit block are announced when it closes, and would be
            // taken for changes after the copy: such a copy makes its RTF now.
            mime->settle();
        } else {
            // Entries turn null when their copies are deleted elsewhere; removing them here keeps
            // the list from growing with each copy.
            m_liveCopies.removeAll(nullptr);
            m_liveCopies.append(mime);
        }
    } else {
        // A partial selection is copied into a fragment at once, so later edits cannot reach it
        // and it is not tracked.
        mime = new SourceMimeData(cursor.selection());
    }
    // An object takes exactly one position, so a selection of length 1 may be a single object,
    // which is then offered as an object too.
    if (cursor.selectionEnd() - cursor.selectionStart() == 1) {
        if (const std::optional<EmbeddedObject> object = embeddedObjectAt(cursor.selectionStart()))
            SourceObjectClipboard::setObject(*mime, *object);
    }
    return mime;
}

QMimeData* RichEdit::createMimeDataForSelection() const { return createMimeData(textCursor()); }

QMimeData* RichEdit::createMimeDataForRange(int start, int length) const
{
    return createMimeData(rangeCursor(start, length));
}

void RichEdit::copyRangeToClipboard(int start, int length) const
{
    QApplication::clipboard()->setMimeData(createMimeDataForRange(start, length));
}

QMimeData* RichEdit::createMimeDataFromSelection() const { return createMimeDataForSelection(); }

void RichEdit::copyToClipboard() const { QApplication::clipboard()->setMimeData(createMimeDataForSelection()); }

void RichEdit::clearUndo() { sourceDocument()->clearUndoRedoStacks(); }

// While paused, document() is only the empty placeholder, so code that reads or changes the
// content has to ask here.
QTextDocument* RichEdit::sourceDocument() const { return m_paused ? m_paused : document(); }

// Calls nest, and only the outermost one swaps the documents. Each needs its own resumeLayout.
void RichEdit::pauseLayout()
{
    if (m_pauseDepth++ > 0)
        return;
    QTextDocument* source = document();
    setCopiesRelayingOut(true); // the content stays what it is
    source->setParent(nullptr); // so that the view does not delete it when it lets it go
    setDocument(new QTextDocument(this));
    // Replacing the layout deletes the old one, so this waits until the view has moved to the
    // placeholder.
    source->setDocumentLayout(new PassiveTextLayout(source));
    m_paused = source;
    setCopiesRelayingOut(false);
}

void RichEdit::resumeLayout()
{
    // A call without a pause is ignored. After two pauses the first resume only lowers the depth
    // to 1, and the second brings the document back.
    if (m_pauseDepth == 0 || --m_pauseDepth > 0)
        return;
    QTextDocument* source = m_paused;
    m_paused = nullptr;
    setCopiesRelayingOut(true);
    source->setDocumentLayout(nullptr); // a layout of its own, with the objects' painter
    // Asking for the layout makes Qt create the default one, so the painter is in place before the
    // view gets the document.
    registerObjectHandler(*source);
    source->setParent(this);
    setDocument(source); // the placeholder, a child of the editor, is deleted
    setCopiesRelayingOut(false);
}

void RichEdit::beginEditBlock()
{
    ++m_editBlockDepth;
    // The block belongs to the document, not to the cursor, so a temporary cursor will do, and
    // another may close it in endEditBlock. The depth is counted separately because createMimeData
    // has to know about open blocks.
    QTextCursor(sourceDocument()).beginEditBlock();
}

void RichEdit::endEditBlock()
{
    m_editBlockDepth = std::max(0, m_editBlockDepth - 1);
    QTextCursor(sourceDocument()).endEditBlock();
}

// The load finishes before the editor is touched, so when it throws, the previous document and its
// copies stay as they were.
void RichEdit::loadFromFile(const QString& fileName) { setSourceDocument(m_conversions->load(fileName)); }

void RichEdit::clearSourceDocument()
{
    settleCopies();
    sourceDocument()->clear();
}

// Takes ownership of the document, which must not be null. Copies are settled first because they
// refer to the old document, which is deleted on either path.
void RichEdit::setSourceDocument(std::unique_ptr<QTextDocument> document)
{
    settleCopies();
    QTextDocument* taken = document.release();
    if (m_paused) {
        // It takes the paused one's place and waits, not laid out, for resumeLayout.
        taken->setParent(nullptr);
        taken->setDocumentLayout(new PassiveTextLayout(taken));
        delete m_paused;
        m_paused = taken;
        return;
    }
    // The editor becomes the parent, so the next exchange of documents, or the editor's own end,
    // deletes it.
    taken->setParent(this);
    // The view lays the document out as soon as it gets it: the objects' painter must be
    // there by then, or the first layout gives the objects no size and their lines no height.
    registerObjectHandler(*taken);
    setDocument(taken); // the previous document, a child of the editor, is deleted
}

// The positions ascend and hold only until the next edit that shifts text.
QList<int> RichEdit::embeddedObjectPositions() const
{
    QList<int> positions;
    forEachEmbeddedObject(*sourceDocument(), 0, positionCount(), [&positions](int p) { positions.append(p); });
    return positions;
}

bool RichEdit::isEmbeddedObjectAt(int position) const
{
    if (position < 0 || position >= positionCount()
        || sourceDocument()->characterAt(position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor cursor(sourceDocument());
    // charFormat describes the character before the cursor, so the object at position 0 is read
    // with the cursor at 1. The character itself was checked above, since the format alone does
    // not prove an object.
    cursor.setPosition(position + 1);
    return isEmbeddedObjectFormat(cursor.charFormat());
}

// Returns a copy of the stored object, so changing it does not change the document.
std::optional<EmbeddedObject> RichEdit::embeddedObjectAt(int position) const
{
    if (!isEmbeddedObjectAt(position))
        return std::nullopt;
    QTextCursor cursor(sourceDocument());
    cursor.setPosition(position + 1);
    return cursor.charFormat().property(kEmbeddedObjectProperty).value<EmbeddedObject>();
}
