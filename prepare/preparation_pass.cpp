#include "prepare/preparation_pass.h"

#include "platform/richedit/rich_edit.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>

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

    pairObjectsWithPictures(objects);
    removeMarkers();

    m_re.selectRange(0, 1, 0, 1);
}

QList<int> PreparationPass::markEmbeddedObjects()
{
    const EditBlock block(m_editor);
    QList<int> objects = m_editor.embeddedObjectPositions();
    // From the end towards the start, so that a marker never moves an object still to come.
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        const int p = objects[i];
        const bool afterObject = i > 0 && objects[i - 1] == p - 1;
        const int markerAt = p == 0 ? 0 : (afterObject ? p : p - 1);
        m_editor.replaceRange(markerAt, 0, kObjectMarker);
    }
    // Each object's own marker and those of the objects before it stand in front of it, the
    // later ones behind it: the document need not be walked again to know where they are now.
    const int markerLength = int(kObjectMarker.size());
    for (qsizetype i = 0; i < objects.size(); ++i)
        objects[i] += markerLength * int(i + 1);
    return objects;
}

int PreparationPass::pairObjectsWithPictures()
{
    return pairObjectsWithPictures(m_editor.embeddedObjectPositions());
}

int PreparationPass::pairObjectsWithPictures(const QList<int>& objects)
{
    int paired = 0;
    for (const int b : objects) {
        if (b < 1)
            continue; // the walk starts at 1; after marking no object stands at 0
        // The search starts at the caret, which a failed search does not move: every later one
        // would fail the same way.
        if (!m_re.searchText(kObjectMarker))
            break;
        m_re.deleteSelection();
        const int m = m_re.selectionBounds().endItem;
        for (int i = 1; i <= kLookAhead; ++i) {
            const int k = m + i;
            if (k >= m_re.itemCount() - 1)
                continue; // the last item is never examined
            m_re.selectRange(k, 0, k, 999);
            const int style = m_re.currentItemStyle();
            if (style == rvsPicture) {
                m_editor.copyRangeToClipboard(b, 1);
                if (m_restoreEmbeddedObject)
                    m_restoreEmbeddedObject();
                ++paired;
                break;
            }
            if (style >= 0)
                break;
        }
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
