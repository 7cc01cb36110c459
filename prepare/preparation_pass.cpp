#include "prepare/preparation_pass.h"

#include "platform/richedit/rich_edit.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QList>

const QString PreparationPass::kObjectMarker = QStringLiteral("°@");

PreparationPass::PreparationPass(RichEdit& editor, RichViewEditor& re, Ui& ui, QWidget* focusTarget,
                                 std::function<void()> restoreEmbeddedObject)
    : m_editor(editor), m_re(re), m_ui(ui), m_focusTarget(focusTarget),
      m_restoreEmbeddedObject(std::move(restoreEmbeddedObject))
{
}

void PreparationPass::run()
{
    const BusyCursor busy(m_ui);
    m_ui.setFocus(m_focusTarget);

    markEmbeddedObjects();

    m_editor.copyRangeToClipboard(0, m_editor.positionCount());
    m_re.clear();
    m_re.format();
    m_re.paste();
    m_re.selectRange(0, 1, 0, 1);

    pairObjectsWithPictures();
    removeMarkers();

    m_re.selectRange(0, 1, 0, 1);
}

int PreparationPass::markEmbeddedObjects()
{
    const QList<int> objects = m_editor.embeddedObjectPositions();
    // From the end towards the start, so that a marker never moves an object still to come.
    for (qsizetype i = objects.size() - 1; i >= 0; --i) {
        const int p = objects[i];
        const bool afterObject = i > 0 && objects[i - 1] == p - 1;
        const int markerAt = p == 0 ? 0 : (afterObject ? p : p - 1);
        m_editor.replaceRange(markerAt, 0, kObjectMarker);
    }
    return int(objects.size());
}

int PreparationPass::pairObjectsWithPictures()
{
    int paired = 0;
    for (const int b : m_editor.embeddedObjectPositions()) {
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

int PreparationPass::removeMarkers()
{
    int removed = 0;
    // The range always reaches the end: the text is at least as long as the positions.
    int q = m_editor.findText(kObjectMarker, 0, m_editor.positionCount() + 1);
    while (q >= 0) {
        m_editor.replaceRange(q, kObjectMarker.size(), QString());
        ++removed;
        q = m_editor.findText(kObjectMarker, q, m_editor.positionCount() - q + 1);
    }
    return removed;
}
