/*
 * Runs the restoration on a document of three items, text, picture, text, with the picture
 * selected, and checks the editor afterwards. The fixture's own editor has no host widget, so
 * tests that need an attachable container build a second editor on viewport and clone the document
 * into it. Each test fills the clipboard before the call, and a failure may show only as an
 * unchanged document, with no message in the ui.
 */
#include "prepare/restore_embedded_object.h"

#include "olecontainer/tolecontainer.h"
#include "platform/ole/himetric.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/test_fixtures.h"
#include "platform/ui/scripted_ui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using rvtest::HostedEditor;

RichItem textItem(const QString& text)
{
    RichItem item;
    item.text = text;
    return item;
}

RichItem pictureItem()
{
    RichItem item;
    item.styleNo = rvsPicture;
    // Keeps the picture in the paragraph of the text before it.
    item.paragraphStart = false;
    auto picture = std::make_shared<RichPicture>();
    picture->format = "wmf";
    picture->data = QByteArray("metafile");
    picture->size = QSize(48, 20);
    item.setPicture(std::move(picture));
    return item;
}

// The widgets nest as window, reWidget, viewport, so a search from window finds a container under
// any of them.
class RestoreEmbeddedObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(600, 400);
        reWidget = new QWidget(&window);
        reWidget->setObjectName(QStringLiteral("RE"));
        viewport = new QWidget(reWidget);
        RichDocument document;
        document.append(textItem(QStringLiteral("vor")));
        document.append(pictureItem());
        RichItem after = textItem(QStringLiteral("nach"));
        after.paragraphStart = false;
        document.append(std::move(after));
        re.setDocument(std::move(document));
        // Offsets 0 to 1 of item 1 cover the whole picture and make it the current item.
        re.selectRange(1, 0, 1, 1);
    }

    // Nothing of the restoration is left behind: the picture is in place, selected, no undo
    // step, no container anywhere, undo group mode off.
    void expectUnchanged()
    {
        EXPECT_EQ(re.itemCount(), 3);
        EXPECT_EQ(re.itemStyle(1), rvsPicture);
        EXPECT_EQ(re.currentItemNo(), 1);
        EXPECT_FALSE(re.modified());
        EXPECT_FALSE(re.canUndo());
        EXPECT_FALSE(re.undoGroupMode());
        EXPECT_TRUE(window.findChildren<TOleContainer*>().isEmpty());
    }

    QWidget window;
    QWidget* reWidget = nullptr;
    QWidget* viewport = nullptr;
    RVStyle style;
    // Declared after style because its constructor takes it; as the later member it is also
    // destroyed first.
    HostedEditor re{style, nullptr};
    ScriptedUi ui;
};

} // namespace

TEST_F(RestoreEmbeddedObjectTest, PictureBecomesAVisibleContainerInOneUndoStep)
{
    // Hosting on viewport while passing reWidget as REWidget lets the parent check below tell
    // which of the two was chosen.
    HostedEditor hosted(style, viewport);
    hosted.setDocument(re.document().clone());
    hosted.selectRange(1, 0, 1, 1);
    const OleClipboardObject object = oletest::equationObject("restored");
    oletest::putOnClipboard(object);

    RestoreEmbeddedObject(hosted, reWidget, ui);

    ASSERT_EQ(hosted.itemCount(), 3);
    ASSERT_EQ(hosted.itemStyle(1), rvsComponent);
    const RichItem& item = hosted.document().item(1);
    EXPECT_EQ(item.vAlign, rvvaMiddle);
    // Vector equality covers the order too, so the pairs stand in the order in which
    // RestoreEmbeddedObject sets them.
    EXPECT_EQ(item.intProperties(),
        (std::vector<std::pair<QString, int>>{{QStringLiteral("visible"), 1}, {QStringLiteral("resizable"), 1},
            {QStringLiteral("vshift"), 5}, {QStringLiteral("vshiftabs"), 1}}));
    auto* container = dynamic_cast<TOleContainer*>(item.control.get());
    ASSERT_TRUE(container);
    EXPECT_TRUE(container->hasObject());
    // The storage as it came, with a presentation stream of the object's picture beside.
    EXPECT_EQ(oletest::streamsBesidesPresentation(container->storageImage()), oletest::streamsBesidesPresentation(object.storage));
    EXPECT_TRUE(CompoundFile::rootStream(container->storageImage(), QStringLiteral("\002OlePres000")));
    EXPECT_EQ(container->parentWidget(), viewport);
    EXPECT_TRUE(container->Visible());
    // The window is never shown, so isVisible() would be false; isHidden() tells whether the
    // container itself was hidden.
    EXPECT_FALSE(container->isHidden());
    EXPECT_FALSE(container->AllowInPlace());
    EXPECT_FALSE(container->AllowActiveDoc());
    EXPECT_EQ(container->AutoActivate(), aaManual);
    EXPECT_FALSE(container->AutoVerbMenu());
    EXPECT_EQ(container->BorderStyle(), bsNone);
    EXPECT_EQ(container->SizeMode(), smAutoSize);
    // HIMETRIC counts 2540 to the inch: at 96 pixels per inch 1270 gives 48 and 529 gives 19.99,
    // so 20, the size of the fixture's picture. The height of 18 set before the paste must not
    // survive.
    EXPECT_EQ(container->size(), QSize(Himetric::toPixels(1270, TOleContainer::pixelsPerInchX()),
                                     Himetric::toPixels(529, TOleContainer::pixelsPerInchY())));
    EXPECT_TRUE(hosted.modified());
    EXPECT_FALSE(hosted.undoGroupMode());
    EXPECT_EQ(hosted.undoName(), QStringLiteral("rvInsertOLE"));
    EXPECT_TRUE(ui.log.contains(QStringLiteral("focus: RE")));

    // A single undo has to take back both the insertion and the four properties, leaving no
    // further step.
    hosted.undo();
    EXPECT_EQ(hosted.itemStyle(1), rvsPicture);
    EXPECT_FALSE(hosted.canUndo());
}

TEST_F(RestoreEmbeddedObjectTest, NothingToMakeAnObjectFromLeavesThePicture)
{
    // Clipboard with text only; with a storage that is no compound file; with a link only.
    std::vector<std::function<QMimeData*()>> clipboards = {
        [] {
            auto* d = new QMimeData;
            d->setText(QStringLiteral("Formel"));
            return d;
        },
        [] {
            OleClipboardObject object = oletest::equationObject();
            // An object is offered here, but 600 bytes of 'x' lack the compound file signature.
            object.storage = QByteArray(600, 'x');
            auto* d = new QMimeData;
            OleClipboard::setObject(*d, object);
            return d;
        },
        [] {
            auto* d = new QMimeData;
            d->setData(QString::fromLatin1(kLinkSourceMime), QByteArray("link"));
            return d;
        },
    };
    HostedEditor hosted(style, viewport);
    for (auto& make : clipboards) {
        hosted.setDocument(re.document().clone());
        hosted.selectRange(1, 0, 1, 1);
        // The clipboard takes ownership of the QMimeData, hence the bare new in the lambdas.
        QGuiApplication::clipboard()->setMimeData(make());
        RestoreEmbeddedObject(hosted, reWidget, ui);
        EXPECT_EQ(hosted.itemStyle(1), rvsPicture);
        EXPECT_FALSE(hosted.modified());
        EXPECT_FALSE(hosted.canUndo());
        EXPECT_FALSE(hosted.undoGroupMode());
        EXPECT_TRUE(window.findChildren<TOleContainer*>().isEmpty());
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(RestoreEmbeddedObjectTest, EditorWithoutWindowKeepsThePicture)
{
    oletest::putOnClipboard(oletest::equationObject());
    // No host widget and a null REWidget leave the container without a parent; the call gives up
    // before the undo group is opened, so canUndo() stays false.
    RestoreEmbeddedObject(re, nullptr, ui); // the object cannot be attached: swallowed
    expectUnchanged();
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(RestoreEmbeddedObjectTest, RefusedInsertionDiscardsTheContainerAtOnce)
{
    HostedEditor hosted(style, viewport);
    hosted.setDocument(re.document().clone());
    hosted.selectRange(1, 0, 1, 1);
    // Set last, once document and selection are in place; the container still gets its object, so
    // the refusal comes from insertControl.
    hosted.setReadOnly(true);
    oletest::putOnClipboard(oletest::equationObject());

    RestoreEmbeddedObject(hosted, reWidget, ui);

    EXPECT_EQ(hosted.itemStyle(1), rvsPicture);
    EXPECT_EQ(hosted.currentItemNo(), 1);
    EXPECT_TRUE(hosted.hasSelection());
    EXPECT_FALSE(hosted.modified());
    EXPECT_FALSE(hosted.undoGroupMode());
    EXPECT_TRUE(window.findChildren<TOleContainer*>().isEmpty());
    EXPECT_TRUE(ui.messages().isEmpty());
}
