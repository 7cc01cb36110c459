/*
 * Drives an OLE container through its public calls and checks what it then holds, writes, draws or
 * refuses. Objects reach it by clipboard, file or stream; the fixture's helpers put one on the
 * clipboard and paste it, save a container to bytes and load bytes into another. Failures are
 * compared by their full message text, an empty text standing for success. Sizes are checked in
 * two units, hundredths of a millimetre for the object and pixels for the container. The last two
 * tests form a pair: one writes a file and starts this same program again, so that the other reads
 * it in a new process.
 */
#include "olecontainer/tolecontainer.h"

#include "olecontainer/toleform.h"
#include "platform/ole/himetric.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richview/component_stream.h"
#include "platform/ui/platform_error.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kEmpty = QStringLiteral("Operation mit einem leeren OLE-Container nicht zulässig");

// Returns the message of the PlatformError that f throws, or an empty string when f returns
// normally. An exception of another type is not caught here and fails the test that called.
template <typename F> QString errorOf(F&& f)
{
    try {
        f();
    } catch (const PlatformError& e) {
        return e.message();
    }
    return {};
}

class OleContainerTest : public ::testing::Test {
protected:
    void SetUp() override { window.resize(400, 300); }

    // Replaces the clipboard's content and pastes it into a new container. The container is a
    // child of the fixture's window but belongs to the returned pointer; it has to go before the
    // window does, or it would be deleted twice.
    std::unique_ptr<TOleContainer> pasted(const OleClipboardObject& object = oletest::equationObject())
    {
        oletest::putOnClipboard(object);
        auto container = std::make_unique<TOleContainer>(&window);
        container->PasteObject();
        return container;
    }

    static QByteArray saved(TOleContainer& container)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        container.SaveData(buffer);
        return buffer.data();
    }

    static void load(TOleContainer& container, const QByteArray& bytes)
    {
        QBuffer buffer;
        // The bytes are set before opening, because QBuffer ignores setData while it is open.
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        container.LoadData(buffer);
    }

    // A member of the fixture, so it outlives the containers a test body creates as its children;
    // they take themselves off its child list when they go.
    QWidget window;
};

} // namespace

TEST_F(OleContainerTest, NewContainerHasTheDefaults)
{
    TOleContainer c;
    EXPECT_EQ(c.size(), QSize(121, 121));
    EXPECT_TRUE(c.AllowInPlace());
    EXPECT_TRUE(c.AllowActiveDoc());
    EXPECT_EQ(c.AutoActivate(), aaDoubleClick);
    EXPECT_TRUE(c.AutoVerbMenu());
    EXPECT_EQ(c.BorderStyle(), bsSingle);
    EXPECT_TRUE(c.CopyOnSave());
    EXPECT_FALSE(c.Iconic());
    EXPECT_FALSE(c.OldStreamFormat());
    EXPECT_EQ(c.SizeMode(), smClip);
    EXPECT_TRUE(c.TabStop());
    EXPECT_FALSE(c.ParentColor());
    EXPECT_FALSE(c.hasObject());
    EXPECT_EQ(c.DrawAspect(), 1);
}

TEST_F(OleContainerTest, ANewContainerLeavesNoEventWaitingAndPolishesWhenShown)
{
    // Containers that are never shown must not leave events waiting: with thousands of them,
    // destroying each would search them all.
    for (QWidget* parent : {static_cast<QWidget*>(nullptr), &window}) {
        auto c = std::make_unique<TOleContainer>(parent);
        // Event type 0 delivers whatever is posted to this container. A waiting polish request
        // would be handled here and set the attribute, so finding it unset on the next line shows
        // that none was waiting.
        QCoreApplication::sendPostedEvents(c.get(), 0);
        EXPECT_FALSE(c->testAttribute(Qt::WA_WState_Polished));
        c->setParent(&window);
        // The window itself stays hidden, so the polishing has to come from this call and not from
        // the window being shown.
        c->setVisible(true);
        EXPECT_TRUE(c->testAttribute(Qt::WA_WState_Polished));
    }
}

TEST_F(OleContainerTest, DataRoundTripKeepsStorageAndAspect)
{
    // 1 is the content aspect and 4 the icon aspect; Iconic() has to follow from the number alone
    // after loading.
    for (const int aspect : {1, 4}) {
        OleClipboardObject object = oletest::equationObject(QByteArray::number(aspect));
        object.drawAspect = aspect;
        auto source = pasted(object);
        ASSERT_TRUE(source->hasObject());
        EXPECT_EQ(source->DrawAspect(), aspect);

        const QByteArray data = saved(*source);
        // The header is twelve bytes: the tag in bytes 0 to 3, the aspect in 4 to 7 and the
        // storage's length in 8 to 11, both little-endian. This has to be an ASSERT, since the
        // lines below read through raw pointers up to byte 11.
        ASSERT_GE(data.size(), 12);
        EXPECT_EQ(data.left(4), QByteArray("BDOC"));
        EXPECT_EQ(qFromLittleEndian<qint32>(data.constData() + 4), aspect);
        EXPECT_EQ(qFromLittleEndian<quint32>(data.constData() + 8), quint32(source->storageImage().size()));
        // Kept byte for byte, also through CopyOnSave: the storage that came, with the
        // presentation stream the container added.
        EXPECT_EQ(data.mid(12), source->storageImage());
        EXPECT_EQ(oletest::streamsBesidesPresentation(source->storageImage()), oletest::streamsBesidesPresentation(object.storage));

        TOleContainer copy(&window);
        load(copy, data);
        EXPECT_TRUE(copy.hasObject());
        EXPECT_EQ(copy.DrawAspect(), aspect);
        EXPECT_EQ(copy.Iconic(), aspect == 4);
        EXPECT_EQ(copy.storageImage(), source->storageImage());
        EXPECT_EQ(copy.oleObject()->className(), QStringLiteral("Equation.3"));
        // The data above was saved with CopyOnSave on, its default. Switching it off must not
        // change a single byte of the result.
        source->setCopyOnSave(false);
        EXPECT_EQ(saved(*source), data);
    }
}

TEST_F(OleContainerTest, OldLayoutStartsWithBoundsAndNeedsOldStreamFormatToLoad)
{
    auto source = pasted();
    // The old layout stores edges, not a size: left 10 and top 20, then right 10 + 30 = 40 and
    // bottom 20 + 40 = 60. The edges are exclusive, one more than QRect's right() and bottom()
    // would give.
    source->setGeometry(10, 20, 30, 40);
    source->setOldStreamFormat(true);
    const QByteArray data = saved(*source);
    EXPECT_EQ(qFromLittleEndian<qint16>(data.constData()), 10);
    EXPECT_EQ(qFromLittleEndian<qint16>(data.constData() + 2), 20);
    EXPECT_EQ(qFromLittleEndian<qint16>(data.constData() + 4), 40);
    EXPECT_EQ(qFromLittleEndian<qint16>(data.constData() + 6), 60);
    // Four 16-bit bounds take eight bytes in place of the tag and the aspect, so the storage still
    // begins at byte 12 as in the new layout.
    EXPECT_EQ(data.mid(12), source->storageImage());

    // OldStreamFormat is off by default, so data that does not begin with the tag is refused and
    // the container stays empty.
    TOleContainer strict(&window);
    EXPECT_EQ(errorOf([&] { load(strict, data); }), QStringLiteral("Ungültiges Stream-Format"));
    EXPECT_FALSE(strict.hasObject());

    // As a stored control, OldStreamFormat comes before "Data", so the stream is accepted.
    ComponentWriter writer;
    source->writeProperties(writer);
    const auto& props = writer.properties();
    // -1 stands for a property that was not found. If "Data" were missing, dataAt would stay -1
    // and the order check below would fail too.
    int oldAt = -1, dataAt = -1;
    for (int i = 0; i < int(props.size()); ++i) {
        if (props[i].name == QLatin1String("OldStreamFormat"))
            oldAt = i;
        if (props[i].name == QLatin1String("Data"))
            dataAt = i;
    }
    ASSERT_GE(oldAt, 0);
    EXPECT_LT(oldAt, dataAt);
    auto read = std::make_unique<TOleContainer>(&window);
    ComponentReader reader(props);
    read->readProperties(reader);
    EXPECT_TRUE(read->hasObject());
    EXPECT_TRUE(read->OldStreamFormat());
    // Read as one 32-bit number, bytes 4 to 7 would give 40 + 60 * 65536 = 3932200. The old layout
    // carries no aspect there, so the content aspect has to be assumed.
    EXPECT_EQ(read->DrawAspect(), 1); // the bounds' right edge is no aspect
    EXPECT_EQ(read->geometry(), QRect(10, 20, 30, 40));
}

TEST_F(OleContainerTest, EmptyContainerWritesNoDataAndRefusesObjectOperations)
{
    TOleContainer empty;
    ComponentWriter writer;
    empty.writeProperties(writer);
    for (const auto& p : writer.properties())
        EXPECT_NE(p.name, QStringLiteral("Data"));
    // Reading a stream without "Data" is no error; it gives an empty container again.
    TOleContainer back;
    ComponentReader reader(writer.properties());
    back.readProperties(reader);
    EXPECT_FALSE(back.hasObject());

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The refusal has to come before the first byte is written, which the buffer's size at the end
    // confirms.
    EXPECT_EQ(errorOf([&] { empty.SaveData(buffer); }), kEmpty);
    EXPECT_EQ(errorOf([&] { empty.ExecuteVerb(0); }), kEmpty);
    EXPECT_EQ(errorOf([&] { empty.ObjectVerbs(); }), kEmpty);
    EXPECT_EQ(errorOf([&] { empty.setIconic(true); }), kEmpty);
    // Setting the value it already has returns before the check for an object, so an empty
    // container accepts it. Reading stored properties may rely on such harmless assignments.
    EXPECT_EQ(errorOf([&] { empty.setIconic(false); }), QString()); // not a new value
    EXPECT_EQ(buffer.size(), 0);
}

TEST_F(OleContainerTest, StreamedPropertiesAreThoseOffTheirDefaultsInDeclarationOrder)
{
    // Each setter below gets a value other than the one a new container has, so that its property
    // must turn up in the stream.
    auto c = pasted();
    c->setBorderStyle(bsNone);
    c->setSizeMode(smAutoSize);
    c->setAutoVerbMenu(false);
    c->setAutoActivate(aaManual);
    c->setAllowInPlace(false);
    c->setAllowActiveDoc(false);
    ComponentWriter writer;
    c->writeProperties(writer);
    QStringList names;
    for (const auto& p : writer.properties())
        names << p.name;
    // CopyOnSave, Iconic, OldStreamFormat and TabStop are still at their defaults and must not
    // appear. The order matters to a reader that applies properties one after the other, as
    // OldStreamFormat before "Data" does.
    EXPECT_EQ(names.join(u','),
        QStringLiteral("Left,Top,Width,Height,AllowInPlace,AllowActiveDoc,AutoActivate,AutoVerbMenu,BorderStyle,"
                       "SizeMode,Data"));
    // Index 6 is AutoActivate, counting from Left at 0. An enumeration value is written as an
    // identifier and not as a string.
    EXPECT_TRUE(writer.properties()[6].isIdent);

    TOleContainer back(&window);
    ComponentReader reader(writer.properties());
    back.readProperties(reader);
    EXPECT_EQ(back.AutoActivate(), aaManual);
    EXPECT_EQ(back.BorderStyle(), bsNone);
    EXPECT_EQ(back.SizeMode(), smAutoSize);
    EXPECT_FALSE(back.AllowInPlace());
    EXPECT_EQ(back.size(), c->size());
    EXPECT_FALSE(back.Modified()); // not while read from a stream

    // Marked as an identifier like a real value, but naming no size mode: the reader must refuse
    // it instead of falling back to a default.
    const std::vector<ComponentProperty> bad = {{QStringLiteral("SizeMode"), true, QStringLiteral("smHuge")}};
    ComponentReader badReader(bad);
    EXPECT_EQ(errorOf([&] { back.readProperties(badReader); }), QStringLiteral("Ungültiger Eigenschaftswert"));
}

TEST_F(OleContainerTest, PasteWithoutAnObjectDoesNothing)
{
    // Functions that make the data, not the data itself, because the clipboard takes ownership of
    // the QMimeData it is given.
    std::vector<std::function<QMimeData*()>> clipboards = {
        [] {
            auto* d = new QMimeData;
            d->setText(QStringLiteral("nur Text"));
            return d;
        },
        [] {
            auto* d = new QMimeData;
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::blue);
            d->setImageData(image);
            return d;
        },
    };
    for (auto& make : clipboards) {
        QGuiApplication::clipboard()->setMimeData(make());
        EXPECT_FALSE(TOleContainer::ClipboardHasObject());
        TOleContainer c(&window);
        // The empty text means that PasteObject returned without throwing: a clipboard with no
        // object is not a failure, and it must not mark the container as modified either.
        EXPECT_EQ(errorOf([&] { c.PasteObject(); }), QString());
        EXPECT_FALSE(c.hasObject());
        EXPECT_FALSE(c.Modified());
    }
}

TEST_F(OleContainerTest, IconicDescriptorGivesTheIconAspectWithTheClipboardsIcon)
{
    OleClipboardObject object = oletest::equationObject("iconic");
    object.drawAspect = 4;
    object.icon = oletest::pngPicture(QSize(40, 36), Qt::green);
    auto withIcon = pasted(object);
    EXPECT_TRUE(withIcon->Iconic());
    EXPECT_EQ(withIcon->oleObject()->picture(4).data, object.icon.data);
    // The view size is in hundredths of a millimetre and the icon's pixels count at 96 to the
    // inch: 40 pixels give 40 * 2540 / 96, about 1058. The screen's own resolution plays no part
    // in it.
    EXPECT_EQ(withIcon->ViewSize(), QSize(Himetric::fromPixels(40, 96), Himetric::fromPixels(36, 96)));

    // An empty picture means that the clipboard brought no icon; the container then supplies one
    // of 32 by 32 pixels.
    object.icon = OlePicture();
    auto defaultIcon = pasted(object);
    EXPECT_TRUE(defaultIcon->Iconic());
    EXPECT_EQ(defaultIcon->oleObject()->picture(4).sizePixels, QSize(32, 32));

    // Going back from the icon must bring back the extent of the object's content, 1270 by 529,
    // and not keep the icon's size.
    defaultIcon->setIconic(false);
    EXPECT_EQ(defaultIcon->DrawAspect(), 1);
    EXPECT_EQ(defaultIcon->ViewSize(), QSize(1270, 529));
}

TEST_F(OleContainerTest, AutoSizeTakesTheExtentInScreenPixelsPlusTheBorder)
{
    struct Case {
        TBorderStyle border;
        bool ctl3D;
        int extra;
    };
    // 1270 hundredths of a millimetre are half an inch, so 48 pixels at 96 to the inch; 529 come
    // to 19.99 and are rounded to 20.
    const int w = Himetric::toPixels(1270, TOleContainer::pixelsPerInchX());
    const int h = Himetric::toPixels(529, TOleContainer::pixelsPerInchY());
    // The extra pixels are both edges together: a single border takes two pixels a side with Ctl3D
    // and one without, and no border takes nothing.
    for (const Case& k : {Case{bsNone, true, 0}, Case{bsSingle, true, 4}, Case{bsSingle, false, 2}}) {
        auto c = pasted();
        // A position away from the origin, so that the geometry check also shows that sizing
        // leaves the top left corner where it was.
        c->move(7, 9);
        c->setCtl3D(k.ctl3D);
        c->setBorderStyle(k.border);
        c->setSizeMode(smAutoSize);
        EXPECT_EQ(c->geometry(), QRect(7, 9, w + k.extra, h + k.extra)) << k.border << k.ctl3D;
    }
    // Checks the conversion itself, since w above comes from the same helper the container may
    // use. At 144 pixels to the inch both sides are 72.
    EXPECT_EQ(w, 48 * TOleContainer::pixelsPerInchX() / 96);
}

TEST_F(OleContainerTest, InvalidStorageIsRefusedAndLeavesTheContainerEmpty)
{
    OleClipboardObject object = oletest::equationObject();
    object.storage = QByteArray("this is no compound file");
    auto c = std::make_unique<TOleContainer>(&window);
    oletest::putOnClipboard(object);
    // The clipboard query does not look into the storage, so it says yes to bytes that are no
    // compound file. The damage comes to light when the object is pasted.
    EXPECT_TRUE(TOleContainer::ClipboardHasObject());
    EXPECT_EQ(errorOf([&] { c->PasteObject(); }), QStringLiteral("Die Datei ist kein gültiges Verbunddokument."));
    EXPECT_FALSE(c->hasObject());
}

TEST_F(OleContainerTest, CreateObjectByKind)
{
    QTemporaryDir dir;
    const QString compound = dir.filePath(QStringLiteral("formel.bin"));
    const QString text = dir.filePath(QStringLiteral("text.txt"));
    QFile f1(compound);
    ASSERT_TRUE(f1.open(QIODevice::WriteOnly));
    f1.write(oletest::equationStorage("from file"));
    // Closing writes out what QFile still buffers; CreateObject reads the file by its name and
    // would otherwise find it short or empty.
    f1.close();
    QFile f2(text);
    ASSERT_TRUE(f2.open(QIODevice::WriteOnly));
    f2.write("hello");
    f2.close();

    struct Case {
        int kind;
        QString file;
        QString error;
    };
    const QString noClass = QStringLiteral("Klasse nicht registriert");
    // Of these kinds, 1 is the one that yields an object here, and just for a file that is itself
    // a compound file. A text file needs a registered class, a missing file has its own message,
    // and kind 2 fails even with the file that kind 1 accepts.
    const Case cases[] = {
        {0, {}, noClass},
        {1, compound, {}},
        {1, text, noClass},
        {1, dir.filePath(QStringLiteral("missing.bin")), QStringLiteral("Die Datei wurde nicht gefunden.")},
        {2, compound, noClass},
        {3, {}, QStringLiteral("Ungültige FORMATETC-Struktur")},
        {4, {}, noClass},
    };
    for (const Case& k : cases) {
        TOleContainer c(&window);
        TCreateInfo info;
        info.CreateKind = k.kind;
        info.FileName = k.file;
        EXPECT_EQ(errorOf([&] { c.CreateObject(info); }), k.error) << k.kind << k.file.toStdString();
        // An error and an object exclude each other: a failed CreateObject must leave the
        // container empty.
        EXPECT_EQ(c.hasObject(), k.error.isEmpty());
    }
}

// The verb list is empty, yet 0 and -65536 pass the check of the verb and fail later because the
// class is not registered. Verb 1 is refused as a verb, which is why its message differs. None of
// the failures costs the container its object.
TEST_F(OleContainerTest, VerbsOfAnObjectWithoutServer)
{
    auto c = pasted();
    EXPECT_TRUE(c->ObjectVerbs().isEmpty());
    EXPECT_EQ(errorOf([&] { c->ExecuteVerb(1); }), QStringLiteral("Ungültiges Objekt-Verb"));
    EXPECT_EQ(errorOf([&] { c->ExecuteVerb(0); }), QStringLiteral("Klasse nicht registriert"));
    EXPECT_EQ(errorOf([&] { c->ExecuteVerb(-65536); }), QStringLiteral("Klasse nicht registriert"));
    EXPECT_TRUE(c->hasObject());
}

TEST_F(OleContainerTest, AttachingNeedsAHoldingWindowAndTheWindowsOleFormKeepsBooks)
{
    oletest::putOnClipboard(oletest::equationObject());
    // The clipboard does hold an object, so the refusal comes from the missing parent window
    // alone.
    TOleContainer orphan;
    EXPECT_EQ(errorOf([&] { orphan.PasteObject(); }), QStringLiteral("Element '' hat kein übergeordnetes Fenster"));
    EXPECT_FALSE(orphan.hasObject());

    auto window2 = std::make_unique<QWidget>();
    // A container one level down: the form has to belong to the top window and not to the direct
    // parent, or first and second would end up with different forms.
    auto* inner = new QWidget(window2.get());
    auto* first = new TOleContainer(inner);
    auto* second = new TOleContainer(window2.get());
    first->PasteObject();
    second->PasteObject();
    // find never creates a form, so a result here shows that pasting did.
    TOleForm* form = TOleForm::find(window2.get());
    ASSERT_TRUE(form);
    EXPECT_EQ(first->DocForm(), form);
    EXPECT_EQ(first->FrameForm(), form);
    EXPECT_EQ(form->containers(), (QList<TOleContainer*>{first, second}));
    // Destroying the object takes the container off the list while the container itself lives on
    // and can paste again, as it does below.
    first->DestroyObject();
    EXPECT_EQ(form->containers(), (QList<TOleContainer*>{second}));
    delete second;
    EXPECT_TRUE(form->containers().isEmpty());

    // The frame going with its window takes the objects of its containers along.
    first->PasteObject();
    auto* third = new TOleContainer(window2.get());
    third->PasteObject();
    // Deletes the form by itself and keeps the window, so that the containers are still alive and
    // can be asked. Their pointer to the form must have been cleared, or later calls would follow
    // it into freed memory.
    delete form;
    EXPECT_FALSE(first->hasObject());
    EXPECT_FALSE(third->hasObject());
    EXPECT_EQ(first->DocForm(), nullptr);
}

TEST_F(OleContainerTest, ContainerReadWithoutWindowAttachesWhenItGetsOne)
{
    auto source = pasted();
    ComponentWriter writer;
    source->writeProperties(writer);
    // Unlike pasting, reading from a stream works without a window: the object is there at once
    // and the attaching waits for setParent.
    TOleContainer read;
    ComponentReader reader(writer.properties());
    read.readProperties(reader);
    EXPECT_TRUE(read.hasObject());
    EXPECT_EQ(read.DocForm(), nullptr);
    read.setParent(&window);
    // The source is attached to the same window, so its form exists already and this does not
    // compare two null pointers.
    EXPECT_EQ(read.DocForm(), TOleForm::find(&window));
    read.setParent(nullptr);
}

TEST_F(OleContainerTest, DamagedDataStreamsAreRefused)
{
    auto source = pasted();
    const QByteArray data = saved(*source);
    QByteArray hugeN = data;
    // Puts a length of nearly 4 GiB into the header. Calling data() on the copy detaches it, so
    // the intact bytes in data stay as they were.
    qToLittleEndian<quint32>(0xFFFFFFF0u, hugeN.data() + 8);
    struct Case {
        QByteArray bytes;
        QString error;
    };
    const QString invalid = QStringLiteral("Die Datei ist kein gültiges Verbunddokument.");
    // 11 bytes are one short of the header, which is a read error and not a format error. A wrong
    // tag is a format error. Once the header is accepted, the storage decides: cut short or absent
    // it is refused, complete it loads even when the stated length is far too large.
    const Case cases[] = {
        {data.left(11), QStringLiteral("Stream-Lesefehler")},
        {QByteArray("XDOC") + data.mid(4), QStringLiteral("Ungültiges Stream-Format")},
        {data.left(data.size() - 100), invalid},
        {hugeN.left(12), invalid},
        {hugeN, QString()}, // N past the end: the bytes that are there are the storage
    };
    for (const Case& k : cases) {
        TOleContainer c(&window);
        EXPECT_EQ(errorOf([&] { load(c, k.bytes); }), k.error) << k.bytes.size();
        EXPECT_EQ(c.hasObject(), k.error.isEmpty());
    }
}

TEST_F(OleContainerTest, PaintsThePresentationPictureInPlaceOfTheObject)
{
    auto c = pasted();
    c->setBorderStyle(bsNone);
    c->setSizeMode(smAutoSize);
    QImage shot = c->grab().toImage();
    // With no border and automatic size the picture covers the whole container, so points near two
    // opposite corners must both show its colour.
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() - 3)), QColor(Qt::red));

    c->setSizeMode(smCenter);
    // At 96 pixels to the inch the picture of 48 by 20 is centred in 100 by 100: it begins at (100
    // - 48) / 2 = 26 across and (100 - 20) / 2 = 40 down. So (2, 2) lies outside it and (50, 50)
    // inside.
    c->resize(100, 100);
    shot = c->grab().toImage();
    EXPECT_NE(QColor(shot.pixel(2, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(50, 50)), QColor(Qt::red));
}

TEST_F(OleContainerTest, UserActivationRunsVerbsOnlyAsAutoActivateAllows)
{
    QStringList errors;
    // The handler is shared by all containers and holds a reference to the local list, so it has
    // to be reset before this test returns.
    TOleContainer::setErrorHandler([&errors](const QString& message) { errors << message; });
    auto c = pasted();
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The object has no server, so an attempted verb ends in an error, and that error is the sign
    // that the verb was run. It goes to the handler instead of being thrown, because exceptions
    // must not pass through Qt's event delivery.
    QApplication::sendEvent(c.get(), &doubleClick);
    QApplication::sendEvent(c.get(), &enter);
    EXPECT_EQ(errors, QStringList({QStringLiteral("Klasse nicht registriert"), QStringLiteral("Klasse nicht registriert")}));

    errors.clear();
    // With aaManual neither the double click nor the Enter key may reach the verb, so no error
    // arrives.
    c->setAutoActivate(aaManual);
    QApplication::sendEvent(c.get(), &doubleClick);
    QApplication::sendEvent(c.get(), &enter);
    EXPECT_TRUE(errors.isEmpty());
    TOleContainer::setErrorHandler({});
}

TEST_F(OleContainerTest, StreamedCopyShowsThePictureOfItsStorage)
{
    auto source = pasted(oletest::equationObject("copied picture"));
    source->setBorderStyle(bsNone);
    source->setSizeMode(smStretch);
    ComponentWriter writer;
    source->writeProperties(writer);
    TOleContainer copy(&window);
    ComponentReader reader(writer.properties());
    copy.readProperties(reader);
    ASSERT_TRUE(copy.hasObject());
    EXPECT_EQ(copy.size(), source->size());
    const QImage shot = copy.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), QColor(Qt::red));

    // A storage this process has never seen has no picture: the placeholder stands in.
    TOleContainer stranger(&window);
    const QByteArray storage = oletest::equationStorage("never shown before");
    // The header by hand: the tag, aspect 1 and a length filled in below. The 12 has to be given,
    // since without it the literal would end at its first zero, after five bytes.
    QByteArray data("BDOC\x01\0\0\0\0\0\0\0", 12);
    qToLittleEndian<quint32>(quint32(storage.size()), data.data() + 8);
    load(stranger, data + storage);
    EXPECT_TRUE(stranger.hasObject());
    EXPECT_TRUE(stranger.oleObject()->picture(1).isEmpty());
    EXPECT_EQ(stranger.oleObject()->className(), QStringLiteral("Equation.3"));
}

// A container written here and read back by another process, which has never seen the object:
// what it draws comes from the presentation stream in the storage, not from this process.
namespace {

// The environment variable that carries the file's path to the second process. Whether it is set
// also tells the two tests which side they are on.
const char* const kFreshProcessFile = "PULTIMP_FRESH_PROCESS_DATA";

// Where the container's picture shows: the formula metafile's fill, away from its text.
QColor drawnCorner(TOleContainer& container)
{
    QImage image(container.size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels. Black makes sure that a corner the container did not
    // paint cannot pass for the expected colour.
    image.fill(Qt::black);
    container.render(&image);
    return image.pixelColor(2, 2);
}

} // namespace

TEST(OleContainerFreshProcessTest, ReadBackInAFreshProcessItDrawsFromThePresentationStream)
{
    // Keeps a process that was itself started as the reader from starting another one.
    if (qEnvironmentVariableIsSet(kFreshProcessFile))
        GTEST_SKIP() << "the writing side";
    QWidget window;
    OleClipboardObject object = oletest::equationObject("in einem anderen Prozess");
    // Magenta, unlike the red of the other tests, so that a picture from elsewhere cannot be taken
    // for this one.
    object.presentation = {"wmf", oletest::formulaMetafile(Qt::magenta), QSize(48, 20)};
    oletest::putOnClipboard(object);
    TOleContainer container(&window);
    container.setBorderStyle(bsNone);
    container.setSizeMode(smAutoSize);
    container.PasteObject();
    ASSERT_TRUE(container.hasObject());
    // Makes sure that the picture shows on the writing side first; otherwise a wrong colour in the
    // second process would prove nothing about the stream.
    ASSERT_EQ(drawnCorner(container), QColor(Qt::magenta));

    const QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    {
        // The block closes the file and so writes it out before the child opens it. The temporary
        // directory lives to the end of the test, after the child has finished.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        container.SaveData(out);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFreshProcessFile), file);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=OleContainerFreshProcessTest.TheReadingSide")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough, as a skipped test or a filter that matches nothing gives it too.
    // The line with one passed test shows that the reading side really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(OleContainerFreshProcessTest, TheReadingSide)
{
    const QString file = qEnvironmentVariable(kFreshProcessFile);
    if (file.isEmpty())
        GTEST_SKIP() << "run by the test above in a process of its own";
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QWidget window;
    TOleContainer container(&window);
    container.setBorderStyle(bsNone);
    container.setSizeMode(smAutoSize);
    container.LoadData(in);
    ASSERT_TRUE(container.hasObject());
    // The extent has to come from the data as well, since the size in pixels follows from it: 1270
    // * 96 / 2540 = 48, and 529 gives 20 in the same way.
    EXPECT_EQ(container.ViewSize(), QSize(1270, 529));
    EXPECT_EQ(container.size(), QSize(48, 20));
    EXPECT_EQ(drawnCorner(container), QColor(Qt::magenta));
}
