#include "prepare/preparation_pass.h"

#include "platform/richedit/rich_edit.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/rtf/embedded_object.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <optional>

const QString PreparationPass::kObjectMarker = QStringLiteral("°@");

PreparationPass::PreparationPass(RichEdit& editor, RichViewEditor& re, Ui& ui, QWidget* focusTarget,
                                 std::function<void()> restoreEmbeddedObject)
    : m_editor(editor), m_re(re), m_ui(ui), m_focusTarget(focusTarget),
      m_restoreEmbeddedObject(std::move(restoreEmbeddedObject))
{
}

namespace {

// One undo step and one layout for all the changes of a walk, however the walk ends.
class EditBlock {
public:
    explicit EditBlock(RichEdit& editor) : m_editor(editor) { m_editor.beginEditBlock(); }
    ~EditBlock() { m_editor.endEditBlock(); }
    EditBlock(const EditBlock&) = delete;
    EditBlock& operator=(const EditBlock&) = delete;

private:
    RichEdit& m_editor;
};

// The source is not laid out while the pass works on it, however the pass ends.
class LayoutPause {
public:
    explicit LayoutPause(RichEdit& editor) : m_editor(editor) { m_editor.pauseLayout(); }
    ~LayoutPause() { m_editor.resumeLayout(); }
    LayoutPause(const LayoutPause&) = delete;
    LayoutPause& operator=(const LayoutPause&) = delete;

private:
    RichEdit& m_editor;
};

} // namespace

void PreparationPass::run()
{
    const BusyCursor busy(m_ui);
    m_ui.setFocus(m_focusTarget);
    const LayoutPause pause(m_editor);

    const QList<int> objects = markEmbeddedObjects();

    m_editor.copyRangeToClipboard(0, m_editor.positionCount());
    m_re.clear();
    m_re.format();
    m_re.paste();
    m_re.selectRange(0, 1, 0, 1);

    // Pairing changes nothing in Editor: the markers found for it are those to remove.
    const QList<int> markers = markerPositions();
    pairObjectsWithPictures(objects, markers);
    removeMarkers(markers);
    // The markers came and went within the pass: an undo in the source editor must not bring
    // one back for the next preparation to take for an object's. Replacements the rich edit
    // control cannot undo empty its history the same way.
    if (!markers.isEmpty())
        m_editor.clearUndo();

    m_re.selectRange(0, 1, 0, 1);
}

bool PreparationPass::isInTableCell(int position) const
{
    QTextCursor cursor(m_editor.sourceDocument());
    cursor.setPosition(position);
    return cursor.currentTable() != nullptr;
}

int PreparationPass::markerPlace(int p, bool afterObject) const
{
    if (p == 0)
        return 0;
    if (afterObject)
        return p; // the character before is an object with a marker of its own
    const QTextDocument* document = m_editor.sourceDocument();
    if (document->findBlock(p).position() == p) {
        // At the end of the previous paragraph -- unless that paragraph is a table cell's, where
        // no search would find the marker.
        return isInTableCell(p - 1) ? p : p - 1;
    }
    // In front of the preceding character where that character and the marker make one text
    // item in RE; else (a change of format, a picture) directly in front of the object, so that
    // nothing stands between the marker and the object's picture.
    if (document->characterAt(p - 1) != QChar::ObjectReplacementCharacter
        && m_editor.insertionFormat(p - 1) == m_editor.insertionFormat(p))
        return p - 1;
    return p;
}

QList<int> PreparationPass::markEmbeddedObjects()
{
    const EditBlock block(m_editor);
    // An object in a table cell stays a picture: RE's search does not look into cells, so a
    // marker there would be found by no search and take the next object's place in the order.
    QList<int> objects;
    for (const int p : m_editor.embeddedObjectPositions())
        if (!isInTableCell(p))
            objects.append(p);
    QList<int> places(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        places[i] = markerPlace(objects[i], i > 0 && objects[i - 1] == objects[i] - 1);
    // From the end towards the start, so that a marker never moves an object still to come.
    for (qsizetype i = objects.size() - 1; i >= 0; --i)
        m_editor.replaceRange(places[i], 0, kObjectMarker);
    // Each object's own marker and those of the objects before it stand in front of it, the
    // later ones behind it: the document need not be walked again to know where they are now.
    const int markerLength = int(kObjectMarker.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] += markerLength * int(i + 1);
    return objects;
}

int PreparationPass::pairObjectsWithPictures()
{
    QList<int> objects;
    for (const int p : m_editor.embeddedObjectPositions())
        if (!isInTableCell(p))
            objects.append(p);
    return pairObjectsWithPictures(objects);
}

QList<int> PreparationPass::searchableMarkers(const QList<int>& markers) const
{
    // The markers RE's search meets, in its order: none in a table cell, and only those whose
    // two characters are one text (one format, as every marker of the pass is), since a search
    // finds nothing across two items of RE.
    QList<int> searchable;
    for (const int q : markers)
        if (!isInTableCell(q) && m_editor.insertionFormat(q + 1) == m_editor.insertionFormat(q + 2))
            searchable.append(q);
    return searchable;
}

bool PreparationPass::isOwnPicture(int item, const EmbeddedObject& object) const
{
    const std::shared_ptr<const RichPicture>& picture = m_re.document().item(item).picture();
    return picture && picture->format == object.pictureFormat && picture->data == object.pictureData;
}

int PreparationPass::pairObjectsWithPictures(const QList<int>& objects)
{
    return pairObjectsWithPictures(objects, markerPositions());
}

int PreparationPass::pairObjectsWithPictures(const QList<int>& objects, const QList<int>& markersInEditor)
{
    // Which object each marker that RE's search meets stands for: an object's marker is the
    // last one in front of it (nothing else fits between them); the others, such as "°@" typed
    // in the source, stand for none and are only deleted.
    const QList<int> markers = searchableMarkers(markersInEditor);
    QList<int> objectOfMarker(markers.size(), -1);
    {
        qsizetype m = 0;
        for (qsizetype j = 0; j < objects.size(); ++j) {
            qsizetype last = -1;
            for (; m < markers.size() && markers[m] < objects[j]; ++m)
                last = m;
            if (last >= 0)
                objectOfMarker[last] = int(j);
        }
    }
    int paired = 0;
    for (qsizetype m = 0; m < markers.size(); ++m) {
        // The search starts at the caret, which a failed search does not move: every later one
        // would fail the same way.
        if (!m_re.searchText(kObjectMarker))
            break;
        m_re.deleteSelection();
        if (objectOfMarker[m] < 0)
            continue;
        const int b = objects[objectOfMarker[m]];
        const std::optional<EmbeddedObject> object = m_editor.embeddedObjectAt(b);
        if (!object)
            continue;
        const RVSelection markerAt = m_re.selectionBounds();
        const int mItem = markerAt.endItem;
        bool restored = false;
        for (int i = 1; i <= kLookAhead; ++i) {
            const int k = mItem + i;
            if (k >= m_re.itemCount())
                break;
            m_re.selectRange(k, 0, k, 999);
            const int style = m_re.currentItemStyle();
            if (style == rvsPicture) {
                // Only the object's own picture is replaced; another one stays as it is.
                if (!isOwnPicture(k, *object))
                    continue;
                // A marker that began a paragraph leaves an empty text item there: the
                // container takes its place too.
                const RichItem& markerItem = m_re.document().item(mItem);
                if (k == mItem + 1 && markerItem.isText() && markerItem.text.isEmpty() && markerItem.paragraphStart
                    && !m_re.document().item(k).paragraphStart)
                    m_re.selectRange(mItem, 1, k, 1);
                m_editor.copyRangeToClipboard(b, 1);
                if (m_restoreEmbeddedObject)
                    m_restoreEmbeddedObject();
                ++paired;
                restored = true;
                break;
            }
            if (style >= 0)
                break;
        }
        // A look-ahead without result may have put the caret behind a text item that holds the
        // next marker: the next search starts where this marker stood.
        if (!restored)
            m_re.selectRange(markerAt.endItem, markerAt.endOffset, markerAt.endItem, markerAt.endOffset);
    }
    return paired;
}

QList<int> PreparationPass::markerPositions() const
{
    // One forward search from the start that goes on behind each marker finds the same markers
    // as a scan of the text as it was: removing one never makes the text behind it match where
    // it did not. So the markers are found in one pass over the text, block by block: a copy of
    // the whole text at once takes longer than the pass (and the memory of the text again).
    // Paragraph ends and table boundaries stand between the blocks' texts, so no marker is found
    // across one. The marker's first character is rare in text and quick to look for on its own.
    const QChar first = kObjectMarker.front();
    const QStringView rest = QStringView(kObjectMarker).sliced(1);
    QList<int> markers;
    for (QTextBlock block = m_editor.sourceDocument()->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        for (qsizetype q = text.indexOf(first); q >= 0; q = text.indexOf(first, q + 1)) {
            if (!QStringView(text).sliced(q + 1).startsWith(rest))
                continue;
            markers.append(block.position() + int(q));
            q += rest.size();
        }
    }
    return markers;
}

int PreparationPass::removeMarkers()
{
    return removeMarkers(markerPositions());
}

int PreparationPass::removeMarkers(const QList<int>& markers)
{
    const EditBlock editBlock(m_editor);
    // From the end, where a removal moves nothing still to come.
    for (qsizetype i = markers.size() - 1; i >= 0; --i)
        m_editor.replaceRange(markers[i], int(kObjectMarker.size()), QString());
    return int(markers.size());
}
