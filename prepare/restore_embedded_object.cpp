/*
 * Turns the clipboard's object into a control item of the editor in two stages: a hidden
 * TOleContainer is set up and filled first, then handed over inside an undo group. Up to the
 * hand-over a unique_ptr owns it, so an early return or a caught exception leaves the document
 * untouched. The caller has to select the picture and fill the clipboard beforehand.
 */
#include "prepare/restore_embedded_object.h"

#include "olecontainer/tolecontainer.h"
#include "platform/richview/rich_document.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/ui/ui.h"

#include <exception>
#include <memory>

namespace {

// Switches RE's undo group mode off however the insertion ends.
class UndoGroupModeScope {
public:
    explicit UndoGroupModeScope(RichViewEditor& re) : m_re(re) { m_re.setUndoGroupMode(true); }
    ~UndoGroupModeScope() { m_re.setUndoGroupMode(false); }
    UndoGroupModeScope(const UndoGroupModeScope&) = delete;
    UndoGroupModeScope& operator=(const UndoGroupModeScope&) = delete;

private:
    RichViewEditor& m_re;
};

constexpr int kNewContainerHeight = 18;

} // namespace

void RestoreEmbeddedObject(RichViewEditor& RE, QWidget* REWidget, Ui& ui)
{
    // RE's host widget wins over REWidget; with neither, the parent is null, the paste fails and
    // the picture stays.
    QWidget* const parent = RE.hostWidget() ? RE.hostWidget() : REWidget;
    if (RE.inplaceEditorActive())
        return;
    auto container = std::make_unique<TOleContainer>();
    if (!TOleContainer::ClipboardHasObject())
        return;
    try {
        container->setVisible(false);
        container->setAllowActiveDoc(false);
        container->setAllowInPlace(false);
        container->setAutoActivate(aaManual);
        container->setAutoVerbMenu(false);
        container->setBorderStyle(bsNone);
        // Has to come before PasteObject, which attaches the object to the parent's window.
        container->setParent(parent);
        container->setSizeMode(smAutoSize);
        container->resize(container->width(), kNewContainerHeight);
        container->PasteObject();
    } catch (const std::exception&) {
        return; // the container goes with this scope, the picture stays
    }
    if (!container->hasObject())
        return;

    try {
        if (REWidget)
            ui.setFocus(REWidget);
        RE.beginUndoGroup(QStringLiteral("rvInsertOLE"));
        // Declared inside the try block, so unwinding switches the mode off before the handler
        // below runs.
        UndoGroupModeScope undoGroupMode(RE);
        // From here on RE owns the container (a refused insertion destroys it at once).
        RE.insertControl(QString(), std::move(container), rvvaMiddle);
        // After a refused insertion the picture is still the current item; this check keeps the
        // container's properties off it.
        if (RE.currentItemStyle() == rvsComponent) {
            const int item = RE.currentItemNo();
            RE.beginItemModify(item);
            RE.setCurrentItemIntProperty(QStringLiteral("visible"), 1, false);
            RE.setCurrentItemIntProperty(QStringLiteral("resizable"), 1, false);
            RE.setCurrentItemIntProperty(QStringLiteral("vshift"), 5, false);
            RE.setCurrentItemIntProperty(QStringLiteral("vshiftabs"), 1, false);
            RE.endItemModify(item);
            RE.change();
        }
    } catch (const std::exception&) {
        // Quietly, as every failure of the restoration; a half-configured item stays in RE.
    }
}
