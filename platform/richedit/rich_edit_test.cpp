/*
 * Checks the rich edit control through its public calls: text and positions, selection, search,
 * clipboard copies, undo, paused layout, loading and pasting. Most tests build a small document
 * from a pattern string or from RTF, perform one operation and compare positions, formats or
 * clipboard data with values worked out by hand. Object positions are the usual probe, because an
 * object takes exactly one position and shifts with the edits in front of it. The copy tests take
 * the expected RTF from the document before the change, since a copy may produce its own RTF only
 * later. Tests using the system clipboard share it, so each fills it before reading. Widgets and
 * clipboard need a running QApplication.
 */
#include "platform/richedit/rich_edit.h"

#include "platform/ole/object_descriptor.h"
#include "platform/ole/ole_clipboard.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/source_document_writer.h"
#include "platform/rtf/rtf_event_source.h"
#include "platform/rtf/rtf_text_document_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QTextDocument>
#include <QTextImageFormat>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// An object without a result picture, which tests can add themselves. The native data does not
// depend on the aspect, so formula().nativeData is also the expected value for an object made with
// formula(4).
EmbeddedObject formula(int aspect = 1)
{
    EmbeddedObject object;
    object.className = QStringLiteral("Equation.3");
    // The explicit length 8 keeps the prefix a byte array of known size; with the 504 zero bytes
    // the data is 512 bytes long.
    object.nativeData = QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0');
    object.drawAspect = aspect;
    object.sizeTwips = QSize(300, 240);
    return object;
}

// Inserts the object as one U+FFFC character whose format carries the whole object as a property.
// Both the object type and the property are set, and the cursor ends one position further on, so
// repeated calls append in order.
void insertObject(QTextCursor& cursor, const EmbeddedObject& object = formula())
{
    QTextCharFormat format;
    format.setObjectType(kEmbeddedObjectFormatType);
    format.setProperty(kEmbeddedObjectProperty, QVariant::fromValue(object));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

// Builds the editor's document from a pattern: 'O' an embedded object, 'I' an image, '|' a
// paragraph break, any other character itself.
std::unique_ptr<RichEdit> editorWith(const QString& pattern)
{
    auto editor = std::make_unique<RichEdit>();
    // The cursor starts at position 0 of an empty document and moves behind each insertion, so the
    // index of a pattern character is also its position in the document.
    QTextCursor cursor(editor->document());
    for (const QChar c : pattern) {
        if (c == QLatin1Char('O')) {
            insertObject(cursor);
        } else if (c == QLatin1Char('I')) {
            QTextImageFormat image;
            image.setName(QStringLiteral("picture"));
            cursor.insertImage(image);
        } else if (c == QLatin1Char('|')) {
            cursor.insertBlock();
        } else {
            // The empty format matters: insertText without one continues the format in front of
            // the cursor, which behind an object or a picture would pass that one's properties on
            // to plain letters.
            cursor.insertText(QString(c), QTextCharFormat());
        }
    }
    return editor;
}

TEST(RichEditTest, TextCountsAParagraphBreakAsTwoCharacters)
{
    const auto editor = editorWith(QStringLiteral("ab|cO|"));
    // The pattern has the positions a 0, b 1, break 2, c 3, object 4, break 5, which makes 6. The
    // string has 8 characters, because each of the two breaks counts twice.
    EXPECT_EQ(editor->text(), QStringLiteral("ab\r\nc") + QChar::ObjectReplacementCharacter + QStringLiteral("\r\n"));
    EXPECT_EQ(editor->positionCount(), 6);
    EXPECT_GE(editor->text().size(), editor->positionCount());
}

TEST(RichEditTest, SelectionTypeIsExactlyObjectOnlyForOneEmbeddedObject)
{
    // Positions: a 0, object 1, b 2, objects 3 and 4, c 5, picture 6; the end of the document is
    // 7.
    const auto editor = editorWith(QStringLiteral("aObOOcI"));
    struct Case {
        int start;
        int length;
        RichEdit::SelectionType expected;
    };
    // The multiple flags count each kind by itself: a text position and an object together ({0,
    // 2}) set neither, while the whole range has four text positions and three objects and sets
    // both. SelObject alone therefore means exactly one object and nothing else.
    const Case cases[] = {
        {0, 0, 0},
        {0, 1, RichEdit::SelText},
        {1, 1, RichEdit::SelObject},
        {0, 2, RichEdit::SelText | RichEdit::SelObject},
        {2, 2, RichEdit::SelText | RichEdit::SelObject},
        {3, 2, RichEdit::SelObject | RichEdit::SelMultiObject},
        {5, 2, RichEdit::SelText | RichEdit::SelMultiChar}, // "c" and a picture, which is no object
        {6, 1, RichEdit::SelText},
        {7, 1, 0}, // past the end selects nothing
        {0, 7, RichEdit::SelText | RichEdit::SelMultiChar | RichEdit::SelObject | RichEdit::SelMultiObject},
    };
    for (const Case& c : cases) {
        editor->select(c.start, c.length);
        EXPECT_EQ(editor->selectionType(), c.expected) << "start " << c.start << " length " << c.length;
    }
    EXPECT_EQ(editor->embeddedObjectPositions(), (QList<int>{1, 3, 4}));
}

TEST(RichEditTest, SelectionStartAndLengthAreClampedToTheDocument)
{
    const auto editor = editorWith(QStringLiteral("abc"));
    editor->setSelStart(10);
    EXPECT_EQ(editor->selStart(), 3);
    EXPECT_EQ(editor->selLength(), 0);
    editor->setSelStart(1);
    // From start 1 only two positions remain of "abc", so a length of 10 becomes 2 and the start
    // stays where it was.
    editor->setSelLength(10);
    EXPECT_EQ(editor->selStart(), 1);
    EXPECT_EQ(editor->selLength(), 2);
    // Setting the start drops the former length rather than keeping the old end, so a length has
    // to be set after the start.
    editor->setSelStart(2);
    EXPECT_EQ(editor->selLength(), 0);
}

TEST(RichEditTest, TextReplacedNextToAnObjectIsPlainTextInTheNeighboursLook)
{
    const auto editor = editorWith(QStringLiteral("O"));
    // A fresh cursor stands at position 0, so the bold "x" lands in front of the object.
    QTextCursor bold(editor->document());
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    bold.insertText(QStringLiteral("x"), format);
    // Document: "xO"; insert directly behind the object and directly in front of it.
    editor->select(2, 0);
    // The insertion behind the object comes first, so that position 1 still lies between "x" and
    // the object for the second one.
    editor->setSelText(QStringLiteral("°@"));
    editor->select(1, 0);
    editor->setSelText(QStringLiteral("°@"));
    // The object moved from 1 to 3 behind the two characters inserted in front of it. That it is
    // the only position listed shows that the text inserted directly behind it did not inherit the
    // object from its format.
    EXPECT_EQ(editor->embeddedObjectPositions(), (QList<int>{3}));
    EXPECT_EQ(editor->document()->toPlainText(), QStringLiteral("x°@") + QChar::ObjectReplacementCharacter + QStringLiteral("°@"));
    QTextCursor probe(editor->document());
    // A cursor reports the format of the character in front of it, so position 3 probes the "@" at
    // 2, which must have taken the bold look of the "x".
    probe.setPosition(3);
    EXPECT_EQ(probe.charFormat().fontWeight(), QFont::Bold);
    // The range holds the object and the "°" behind it; deleting both leaves "x°@@", which is 4
    // positions.
    editor->select(3, 2);
    editor->setSelText(QString());
    EXPECT_EQ(editor->positionCount(), 4);
    EXPECT_EQ(editor->embeddedObjectPositions(), (QList<int>{}));
}

TEST(RichEditTest, FindTextIgnoresCaseAndStaysInsideTheRange)
{
    // Positions: "Ab" 0 and 1, space 2, "aB" 3 and 4, break 5, "°@" 6 and 7, x 8.
    const auto editor = editorWith(QStringLiteral("Ab aB|°@x"));
    editor->select(1, 1);
    EXPECT_EQ(editor->findText(QStringLiteral("ab"), 0, 8), 0);
    EXPECT_EQ(editor->findText(QStringLiteral("ab"), 1, 8), 3);
    // The range covers positions 1 to 4, and the match at 3 fills its last two. One position less
    // cuts the match off, so the next call finds nothing.
    EXPECT_EQ(editor->findText(QStringLiteral("ab"), 1, 4), 3);
    EXPECT_EQ(editor->findText(QStringLiteral("ab"), 1, 3), -1); // the match would end outside
    // A length beyond the end of the document is allowed and searches up to the end.
    EXPECT_EQ(editor->findText(QStringLiteral("°@"), 0, 100), 6);
    EXPECT_EQ(editor->findText(QStringLiteral("zz"), 0, 100), -1);
    // The selection set before the searches must still be there, since the search works on a range
    // and not on the selection.
    EXPECT_EQ(editor->selStart(), 1);
    EXPECT_EQ(editor->selLength(), 1);
}

TEST(RichEditTest, CopyOfOneObjectCarriesTheObjectsOwnData)
{
    const auto editor = editorWith(QStringLiteral("aOb"));
    QTextCursor cursor(editor->document());
    cursor.setPosition(3);
    insertObject(cursor, formula(4));
    // "aObO": the object at 3 is shown as an icon.
    editor->select(3, 1);
    editor->copyToClipboard();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_EQ(OleClipboard::embeddedObject(*data), formula().nativeData);
    const QByteArray descriptor = data->data(QLatin1String(kObjectDescriptorMime));
    ASSERT_GE(descriptor.size(), 24);
    // Only the single byte at the offset is compared, which is enough for a small aspect value;
    // the size check above keeps the access inside the data.
    EXPECT_EQ(descriptor.at(ObjectDescriptor::kDrawAspectOffset), 4);
    EXPECT_TRUE(OleClipboard::canCreateFromData(data));

    // One letter and one object: with more than the object selected, the copy offers RTF and text
    // but not the object's own data, so nothing can create an object from it.
    editor->select(0, 2);
    editor->copyToClipboard();
    // The pointer must be fetched again, because replacing the clipboard's content can invalidate
    // the data obtained before.
    data = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_TRUE(data->hasText());
    EXPECT_EQ(data->text(), QStringLiteral("a") + QChar::ObjectReplacementCharacter);
    EXPECT_FALSE(data->hasFormat(QLatin1String(kEmbeddedObjectMime)));
    EXPECT_FALSE(OleClipboard::canCreateFromData(data));
}

TEST(RichEditTest, ClearUndoForgetsEverything)
{
    const auto editor = editorWith(QStringLiteral("abc"));
    editor->select(1, 1);
    editor->setSelText(QStringLiteral("x"));
    // Makes sure there is a step to forget; otherwise the check after clearUndo() would pass
    // without proving anything.
    ASSERT_TRUE(editor->document()->isUndoAvailable());
    editor->clearUndo();
    EXPECT_FALSE(editor->document()->isUndoAvailable());
}

TEST(RichEditTest, EmbeddedObjectAtGivesTheObjectOnlyAtItsPosition)
{
    const auto editor = editorWith(QStringLiteral("a|O"));
    // The letter is at 0, the break at 1 and the object at 2. Position 3 is the end of the
    // document, where asking is allowed and gives nothing.
    EXPECT_FALSE(editor->embeddedObjectAt(0));
    EXPECT_FALSE(editor->embeddedObjectAt(1));
    ASSERT_TRUE(editor->embeddedObjectAt(2));
    EXPECT_EQ(editor->embeddedObjectAt(2)->className, QStringLiteral("Equation.3"));
    EXPECT_FALSE(editor->embeddedObjectAt(3));
}

TEST(RichEditTest, APausedLayoutGivesTheSameDocumentBackToTheView)
{
    const auto editor = editorWith(QStringLiteral("aOb"));
    // Remembered because document() returns a different document during the pause; the test needs
    // the original to see that the very same one comes back.
    QTextDocument* const source = editor->document();
    editor->pauseLayout();
    editor->pauseLayout();
    EXPECT_EQ(editor->sourceDocument(), source);
    EXPECT_NE(editor->document(), source);
    // The edit goes to the source document although the view does not show it: the object moves
    // from 1 to 2.
    editor->replaceRange(0, 0, QStringLiteral("x"));
    EXPECT_EQ(editor->embeddedObjectPositions(), (QList<int>{2}));
    editor->resumeLayout();
    EXPECT_NE(editor->document(), source); // still paused once
    editor->resumeLayout();
    ASSERT_EQ(editor->document(), source);
    EXPECT_EQ(editor->sourceDocument(), source);
    // Being a child of the editor again means the document is deleted together with it.
    EXPECT_EQ(source->parent(), editor.get());
    EXPECT_EQ(source->toPlainText(), QStringLiteral("xa") + QChar::ObjectReplacementCharacter + QStringLiteral("b"));
    // Asking for the size makes the layout work, so a positive height shows that the returned
    // document can be laid out again.
    EXPECT_GT(source->documentLayout()->documentSize().height(), 0);
    editor->resumeLayout(); // unbalanced: nothing happens
    EXPECT_EQ(editor->document(), source);
}

TEST(RichEditTest, ADocumentLoadedWhilePausedIsShownWhenThePauseEnds)
{
    const auto editor = editorWith(QStringLiteral("alt"));
    editor->pauseLayout();
    auto loaded = std::make_unique<QTextDocument>();
    loaded->setPlainText(QStringLiteral("neu"));
    // The plain pointer is taken before the move, which leaves the unique pointer empty; the
    // document stays the same object when the editor takes it over.
    QTextDocument* const source = loaded.get();
    editor->setSourceDocument(std::move(loaded));
    EXPECT_EQ(editor->sourceDocument(), source);
    EXPECT_NE(editor->document(), source);
    EXPECT_EQ(editor->text(), QStringLiteral("neu"));
    // Position 3 is the end of "neu", so the edit must reach the newly loaded document and not the
    // one it replaced.
    editor->replaceRange(3, 0, QStringLiteral("!"));
    editor->resumeLayout();
    ASSERT_EQ(editor->document(), source);
    EXPECT_EQ(source->parent(), editor.get());
    EXPECT_EQ(source->toPlainText(), QStringLiteral("neu!"));
    EXPECT_GT(source->documentLayout()->documentSize().height(), 0);

    // An editor that ends paused takes its document with it (the sanitizers would see a leak).
    const auto paused = editorWith(QStringLiteral("x"));
    paused->pauseLayout();
    paused->setSourceDocument(std::make_unique<QTextDocument>());
}

TEST(RichEditTest, ShowsAnEmbeddedObjectByItsResultPicture)
{
    // The picture is encoded as PNG in memory, because the object holds its picture as bytes with
    // a format name, not as a QImage.
    EmbeddedObject object = formula();
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    object.pictureFormat = "png";
    object.pictureData = buffer.data();
    object.pictureSize = QSize(40, 20);
    RichEdit editor;
    QTextCursor cursor(editor.document());
    insertObject(cursor, object);
    insertObject(cursor, formula()); // no picture: a framed box with the class name
    editor.resize(300, 100);
    // Grabbing the viewport renders it into a pixmap without the editor having to be shown on a
    // screen.
    const QImage shown = editor.viewport()->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            redPixels += shown.pixelColor(x, y) == QColor(Qt::red);
    // The picture has 40 * 20 = 800 pixels, and more than 400 must be exactly red. The margin
    // keeps the test independent of the picture's exact place and of blended edges.
    EXPECT_GT(redPixels, 40 * 20 / 2);
}

} // namespace

TEST(RichEditTest, MetafilePicturesAreDrawnNotShownAsPlaceholders)
{
    const RichEdit editor; // installs the metafile renderer of the source editor
    // RTF carries picture data as hexadecimal digits, hence toHex().
    const QByteArray rtf = "{\\rtf1\\ansi {\\pict\\wmetafile8\\picw1270\\pich529\\picwgoal720\\pichgoal300 "
        + oletest::formulaMetafile(Qt::yellow).toHex() + "}\\par}";
    QTextDocument document;
    RtfTextDocumentBuilder::read(rtf, document);

    QImage drawn;
    // Looks for the first picture that yields an image. The format in the text only names the
    // picture; the image itself is a resource of the document under that name.
    for (QTextBlock block = document.begin(); block.isValid() && drawn.isNull(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                drawn = document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name())).value<QImage>();
        }
    ASSERT_FALSE(drawn.isNull());
    // The formula picture fills its whole area; its text stands in the middle.
    EXPECT_EQ(QColor(drawn.pixel(1, 1)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() - 2, drawn.height() - 2)), QColor(Qt::yellow));
}

// A copy of the whole document refers to it; every way the document can change afterwards
// must leave the clipboard with the RTF of what was copied.
TEST(RichEditTest, ACopyOfTheWholeDocumentKeepsTheCopiedContentWhateverChangesAfterIt)
{
    // The change gets the owning pointer by reference, not the editor, so that one case can
    // destroy the editor by resetting it.
    struct Change {
        const char* name;
        std::function<void(std::unique_ptr<RichEdit>&)> apply;
    };
    // sendEvent delivers synchronously and does not take ownership, so the events can live on the
    // stack and the change is complete when this returns.
    const auto sendKey = [](QWidget* to, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &release);
    };
    const Change changes[] = {
        {"replaceRange", [](auto& e) { e->replaceRange(0, 1, QStringLiteral("X")); }},
        {"setSelText", [](auto& e) { e->select(1, 1); e->setSelText(QStringLiteral("Y")); }},
        {"setSourceDocument", [](auto& e) { e->setSourceDocument(std::make_unique<QTextDocument>()); }},
        {"clearSourceDocument", [](auto& e) { e->clearSourceDocument(); }},
        {"a replacement while paused",
         [](auto& e) {
             // The source document is detached from the view here, so the earlier copy must keep
             // its content when a change reaches only the paused document.
             e->pauseLayout();
             e->replaceRange(0, 0, QStringLiteral("p"));
             e->resumeLayout();
         }},
        {"a typed key",
         [&](auto& e) {
             e->moveCursor(QTextCursor::End);
             sendKey(e.get(), Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
         }},
        {"a deleting key",
         [&](auto& e) {
             // Delete removes the character behind the caret; at the end of the document it would
             // change nothing and the test would stop at its own check.
             e->moveCursor(QTextCursor::Start);
             sendKey(e.get(), Qt::Key_Delete, Qt::NoModifier, QString());
         }},
        {"undo by its shortcut", [&](auto& e) { sendKey(e.get(), Qt::Key_Z, Qt::ControlModifier, QString()); }},
        {"the input method",
         [](auto& e) {
             QInputMethodEvent input;
             input.setCommitString(QStringLiteral("ime"));
             QApplication::sendEvent(e.get(), &input);
         }},
        {"a paste through the view",
         [](auto& e) {
             e->moveCursor(QTextCursor::End);
             e->paste(); // the clipboard's own copy, read while it is still what was copied
         }},
        {"the editor's destruction", [](auto& e) { e.reset(); }},
    };
    for (const Change& change : changes) {
        auto editor = editorWith(QStringLiteral("ab|cOd"));
        editor->select(1, 1);
        editor->setSelText(QStringLiteral("B")); // something to undo
        const QString before = editor->sourceDocument()->toPlainText();
        // Written before the change, as the reference for what the clipboard must still give
        // afterwards.
        const QByteArray expected = SourceDocumentWriter::writeRtf(*editor->sourceDocument());
        // The range covers every position, which makes this a copy of the whole document that
        // refers to it instead of holding its content. The clipboard takes ownership of the data.
        QApplication::clipboard()->setMimeData(editor->createMimeDataForRange(0, editor->positionCount()));
        change.apply(editor);
        // The pointer is empty after the case that destroys the editor. For the others the text
        // must differ from before, or the comparison of the RTF would say nothing.
        if (editor) {
            ASSERT_NE(editor->sourceDocument()->toPlainText(), before) << change.name << " changed nothing";
        }
        const QMimeData* data = QApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr) << change.name;
        EXPECT_EQ(data->data(QStringLiteral("text/rtf")), expected) << change.name;
        // In the copy's plain text a paragraph break is a single "\n", unlike text(), which gives
        // "\r\n".
        EXPECT_EQ(data->text(), QStringLiteral("aB\nc") + QChar::ObjectReplacementCharacter + u'd') << change.name;
    }
}

// Changes of an open edit block are announced when it ends; a copy made inside the block must
// not take them for changes after it.
TEST(RichEditTest, ACopyMadeInsideAnEditBlockKeepsItsContentWhenTheBlockEnds)
{
    const auto editor = editorWith(QStringLiteral("ab|cd"));
    editor->beginEditBlock();
    // This change precedes the copy and belongs to it: the expected RTF has the "X", although the
    // block is still open.
    editor->replaceRange(0, 1, QStringLiteral("X"));
    const QByteArray expected = SourceDocumentWriter::writeRtf(*editor->sourceDocument());
    // The data is not handed to the clipboard, so the test owns it; declared after the editor, it
    // is destroyed first.
    const std::unique_ptr<QMimeData> copy(editor->createMimeDataForRange(0, editor->positionCount()));
    editor->endEditBlock();
    // The RTF is asked for only now, after the end of the block has announced the earlier change.
    EXPECT_EQ(copy->data(QStringLiteral("text/rtf")), expected);
}

#ifdef QT_NO_DEBUG
// A change that bypasses the editor cannot be settled for: the copy then gives nothing rather
// than content that was never copied (debug builds stop at an assertion instead).
TEST(RichEditTest, ACopyWhoseDocumentChangedUnseenGivesNoRtf)
{
    const auto editor = editorWith(QStringLiteral("ab|cd"));
    const std::unique_ptr<QMimeData> copy(editor->createMimeDataForRange(0, editor->positionCount()));
    // Writes straight into the source document, past the editor's operations, so the editor has no
    // chance to make the copy's RTF beforehand.
    QTextCursor(editor->sourceDocument()).insertText(QStringLiteral("unseen"));
    EXPECT_TRUE(copy->data(QStringLiteral("text/rtf")).isEmpty());
    // The copy also offers the RtfEventSource interface, found by a cast from the general type; it
    // must decline there just as the RTF data comes back empty.
    const auto* source = dynamic_cast<const RtfEventSource*>(copy.get());
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->canTell());
}
#endif

namespace {

// The editor's document read from RTF, as a loaded file has it.
std::unique_ptr<RichEdit> editorWithRtf(const QByteArray& rtf)
{
    // The RTF is read into a separate document, which then replaces the editor's empty one through
    // setSourceDocument(), the path that takes over ownership.
    auto editor = std::make_unique<RichEdit>();
    auto document = std::make_unique<QTextDocument>();
    RtfTextDocumentBuilder::read(rtf, *document);
    editor->setSourceDocument(std::move(document));
    return editor;
}

// The colour at the middle of each picture of the document, as the view draws it from the
// document's resources, in position order.
QList<QColor> pictureColours(const QTextDocument& document)
{
    QList<QColor> colours;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            const QString name = it.fragment().charFormat().toImageFormat().name();
            const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
            // A resource may hold a decoded image or the encoded bytes of one; when it is not an
            // image, the bytes are decoded instead.
            QImage image = resource.value<QImage>();
            if (image.isNull())
                image = QImage::fromData(resource.toByteArray());
            // A picture that cannot be read adds an invalid colour rather than being left out, so
            // a lost picture shows up in the comparison at its place.
            colours.append(image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2));
        }
    }
    return colours;
}

} // namespace

TEST(RichEditTest, APasteKeepsObjectsPicturesAndLookAsTheRtfHasThem)
{
    // One bold word, one object and one red picture, shared by both sources so that the same
    // expectations hold for each.
    const QByteArray part = "\\b fett\\b0  " + oletest::objectRtf("pasted") + " "
                            + oletest::pngPictRtf(oletest::pngPicture(QSize(8, 8), Qt::red));
    const auto other = editorWithRtf("{\\rtf1\\ansi " + part + "\\par}");
    const struct {
        const char* from;
        std::function<QMimeData*()> copy;
    } cases[] = {
        // Another program offers RTF and HTML; HTML has no place for the object.
        {"another program", [&] {
             auto* data = new QMimeData;
             data->setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi " + part + "\\par}");
             data->setHtml(QStringLiteral("<p><b>fett</b> <img src=\"x.png\"></p>"));
             return data;
         }},
        // The editor's own copy of a part of another document.
        {"a copy from the editor", [&] { return other->createMimeDataForRange(0, other->positionCount()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The document already holds a picture of its own, under the name the reader gives
        // the first picture of any document.
        const auto editor = editorWithRtf(
            "{\\rtf1\\ansi vorher " + oletest::pngPictRtf(oletest::pngPicture(QSize(8, 8), Qt::blue)) + "\\par}");
        // With the caret at the end, the pasted content follows the existing picture, which fixes
        // the order of the colours expected below.
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        editor->setTextCursor(end);
        QApplication::clipboard()->setMimeData(c.copy());
        editor->paste();

        // Must stop the test when it fails, since front() on an empty list is not allowed.
        ASSERT_EQ(editor->embeddedObjectPositions().size(), 1);
        EXPECT_EQ(editor->embeddedObjectAt(editor->embeddedObjectPositions().front())->className, QStringLiteral("Equation.3"));
        // Blue then red shows that the pasted picture got a resource of its own. If both shared
        // one name, both places would draw the same image and the list would hold one colour
        // twice.
        EXPECT_EQ(pictureColours(*editor->document()), (QList<QColor>{QColor(Qt::blue), QColor(Qt::red)}));
        // In the plain text a paragraph break is one character, as in the document, so the index
        // found can be used as a position.
        const int bold = int(editor->toPlainText().indexOf(QStringLiteral("fett")));
        ASSERT_GE(bold, 0);
        QTextCursor at(editor->document());
        // One position further on, because the cursor reports the format of the character in front
        // of it, here the "f".
        at.setPosition(bold + 1);
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    }
}
