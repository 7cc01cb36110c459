// The restoration inside the preparation pass: formula objects of the source editor become
// live containers in RE, with the storage of the source's native data.
#include "olecontainer/tolecontainer.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/test_fixtures.h"
#include "platform/rtf/embedded_object.h"
#include "platform/ui/scripted_ui.h"
#include "prepare/preparation_pass.h"
#include "prepare/restore_embedded_object.h"

#include <QLineEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using rvtest::HostedEditor;

// The number goes into the native data, so a container holding another formula's storage fails the
// comparison below.
EmbeddedObject formula(int n)
{
    EmbeddedObject object;
    object.className = QStringLiteral("Equation.3");
    object.nativeData = oletest::equationStorage("formula " + QByteArray::number(n));
    // 720 by 300 twips, at 1440 to the inch and 96 pixels per inch, are the 48 by 20 pixels of
    // pictureSize.
    object.sizeTwips = QSize(720, 300);
    object.pictureFormat = "wmf";
    object.pictureData = oletest::formulaMetafile();
    object.pictureSize = QSize(48, 20);
    return object;
}

} // namespace

// Fills a source document with three formulas, lets the pass copy it into RE with the restoration
// as its callback, then compares containers and source objects pairwise.
TEST(RestoreInPreparationPassTest, EveryFormulaBecomesAContainerWithItsNativeData)
{
    QWidget window;
    auto* reWidget = new QWidget(&window);
    reWidget->setObjectName(QStringLiteral("RE"));
    auto* viewport = new QWidget(reWidget);
    auto* edit1 = new QLineEdit(&window);
    // A child of window on the stack: declared later, it is destroyed first and leaves its parent
    // before window deletes the remaining children.
    RichEdit editor(&window);
    RVStyle style;
    HostedEditor re(style, viewport);
    ScriptedUi ui;

    // "Aufgabe: [f1] und [f2]" and a second paragraph "[f3]".
    QTextCursor cursor(editor.document());
    std::vector<EmbeddedObject> objects;
    const auto insertObject = [&](int n) {
        // Kept in insertion order, which is document order, so objects[k] belongs to the k-th
        // container.
        objects.push_back(formula(n));
        QTextCharFormat format;
        format.setObjectType(kEmbeddedObjectFormatType);
        format.setProperty(kEmbeddedObjectProperty, QVariant::fromValue(objects.back()));
        // One replacement character carries the whole object in its format's property.
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    };
    cursor.insertText(QStringLiteral("Aufgabe: "));
    insertObject(1);
    cursor.insertText(QStringLiteral(" und "));
    insertObject(2);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Noch "));
    insertObject(3);
    cursor.insertText(QStringLiteral(" Ende"));

    // The callback takes no argument: it works on whatever RE has selected and the clipboard holds
    // at the moment the pass calls it.
    PreparationPass pass(editor, re, ui, edit1, [&] { RestoreEmbeddedObject(re, reWidget, ui); });
    pass.run();

    std::vector<const TOleContainer*> containers;
    for (int i = 0; i < re.itemCount(); ++i) {
        EXPECT_NE(re.itemStyle(i), rvsPicture) << "picture left at item " << i;
        if (re.itemStyle(i) == rvsComponent)
            containers.push_back(dynamic_cast<const TOleContainer*>(re.document().item(i).control.get()));
    }
    // Has to hold before the loop, which indexes objects by the number of containers.
    ASSERT_EQ(containers.size(), objects.size());
    for (std::size_t k = 0; k < containers.size(); ++k) {
        ASSERT_TRUE(containers[k]);
        EXPECT_EQ(oletest::streamsBesidesPresentation(containers[k]->storageImage()),
            oletest::streamsBesidesPresentation(objects[k].nativeData))
            << k;
        EXPECT_EQ(containers[k]->oleObject()->className(), QStringLiteral("Equation.3"));
        EXPECT_EQ(containers[k]->parentWidget(), viewport);
    }
    EXPECT_FALSE(re.document().plainText().contains(PreparationPass::kObjectMarker));
    EXPECT_FALSE(editor.text().contains(PreparationPass::kObjectMarker));
    EXPECT_FALSE(re.undoGroupMode());
    EXPECT_TRUE(ui.messages().isEmpty());

    // The last object's insertion is one undo step.
    EXPECT_EQ(re.undoName(), QStringLiteral("rvInsertOLE"));
    // Undo swaps the last container for its picture, one item for one, so the count stays and just
    // one of the three formulas shows as a picture again.
    const int before = re.itemCount();
    re.undo();
    EXPECT_EQ(re.itemCount(), before);
    int pictures = 0;
    for (int i = 0; i < re.itemCount(); ++i)
        pictures += re.itemStyle(i) == rvsPicture ? 1 : 0;
    EXPECT_EQ(pictures, 1);
}
