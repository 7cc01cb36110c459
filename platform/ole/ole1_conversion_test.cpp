// OLE1 objects as the RTF reader gives them, made into storages on their way to the clipboard
// and into an object: native data that is no compound file gets the standard OLE1-to-OLE2
// storage, native data that is one stays the storage byte for byte.
#include "platform/ole/ole1_conversion.h"

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_class_ids.h"
#include "platform/ole/ole_clipboard.h"
#include "platform/ole/ole_object.h"
#include "platform/ole/ole_presentation_stream.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/rtf/embedded_object.h"

#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Package native data: a label, the file's name and path, then the file itself.
QByteArray packageNative()
{
    QByteArray native = QByteArray::fromHex("0200") + "brief.txt" + '\0' + "C:\\Daten\\brief.txt" + '\0'
        + QByteArray::fromHex("00000300") + QByteArray::fromHex("1a000000") + "C:\\Users\\x\\AppData\\brief.txt" + '\0';
    const QByteArray file = "Liebe Klasse 7b,\r\nbis morgen!\r\n";
    char length[4];
    qToLittleEndian<quint32>(quint32(file.size()), length);
    return native + QByteArray(length, 4) + file;
}

EmbeddedObject ole1Object(const QString& className, const QByteArray& native)
{
    EmbeddedObject object;
    object.className = className;
    object.nativeData = native;
    object.sizeTwips = QSize(720, 300);
    object.pictureFormat = "wmf";
    object.pictureData = oletest::formulaMetafile();
    object.pictureSize = QSize(48, 20);
    return object;
}

QByteArray lengthAndBytes(const QByteArray& bytes)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

} // namespace

TEST(Ole1ConversionTest, NativeDataThatIsNoCompoundFileBecomesAStandardStorage)
{
    const struct {
        const char* className;
        QByteArray native;
        QByteArray classId;
    } cases[] = {
        {"Equation.3", QByteArray("\x1c\x00\x00\x00\x02\x00\x9e\xc4\xa9\x00", 10) + QByteArray(300, 'm'),
         oletest::equationClassId()},
        {"Package", packageNative(), QByteArray::fromHex("0C00030000000000C000000000000046")},
        {"Unbekannt.Klasse", QByteArray("beliebige Daten"), QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        const EmbeddedObject source = ole1Object(QString::fromLatin1(c.className), c.native);
        const QByteArray storage = OleClipboard::fromEmbeddedObject(source).storage;
        ASSERT_TRUE(CompoundFile::isValid(storage));
        EXPECT_EQ(CompoundFile::rootStream(storage, QStringLiteral("\001Ole10Native")), lengthAndBytes(c.native));
        EXPECT_EQ(CompoundFile::progId(storage), QString::fromLatin1(c.className));
        EXPECT_EQ(CompoundFile::rootClassId(storage).value_or(QByteArray()),
            c.classId.isEmpty() ? QByteArray(16, '\0') : c.classId);
        const auto ole = CompoundFile::rootStream(storage, QStringLiteral("\001Ole"));
        ASSERT_TRUE(ole);
        EXPECT_EQ(ole->size(), 20);
        EXPECT_EQ(qFromLittleEndian<quint32>(ole->constData()), 0x02000001u);

        // The object made of it: its class, the converted streams as they are, and the picture
        // added as presentation.
        QMimeData data;
        OleClipboard::setObject(data, OleClipboard::fromEmbeddedObject(source));
        const auto object = OleObject::createFromData(data);
        EXPECT_EQ(object->className(), QString::fromLatin1(c.className));
        EXPECT_EQ(oletest::streamsBesidesPresentation(object->storage()), oletest::streamsBesidesPresentation(storage));
        const auto presentation = OlePresentationStream::fromStorage(object->storage());
        ASSERT_TRUE(presentation);
        EXPECT_EQ(presentation->picture.data, source.pictureData);
    }
}

TEST(Ole1ConversionTest, CompoundFileNativeDataIsTheStorageByteForByte)
{
    const QByteArray native = oletest::equationStorage("a^2");
    EXPECT_EQ(OleClipboard::fromEmbeddedObject(ole1Object(QStringLiteral("Equation.3"), native)).storage, native);
    // A damaged one too: it is refused when an object is made of it, never converted.
    const QByteArray damaged = native.left(700);
    EXPECT_EQ(OleClipboard::fromEmbeddedObject(ole1Object(QStringLiteral("Equation.3"), damaged)).storage, damaged);
    // Nothing for nothing, and a linked object brings no native data to convert.
    EXPECT_TRUE(OleClipboard::fromEmbeddedObject(ole1Object(QStringLiteral("Equation.3"), QByteArray())).storage.isEmpty());
    EmbeddedObject linked = ole1Object(QStringLiteral("Package"), QByteArray("x"));
    linked.linked = true;
    EXPECT_EQ(OleClipboard::fromEmbeddedObject(linked).storage, QByteArray("x"));
}

TEST(OleClassIdsTest, KnownClassesGoBothWays)
{
    EXPECT_EQ(OleClassIds::classIdOf(QStringLiteral("equation.3")), oletest::equationClassId());
    EXPECT_EQ(OleClassIds::progIdOf(oletest::equationClassId()), QStringLiteral("Equation.3"));
    EXPECT_EQ(OleClassIds::progIdOf(QByteArray::fromHex("3008020000000000C000000000000046")), QStringLiteral("Excel.Sheet.12"));
    EXPECT_EQ(OleClassIds::text(oletest::equationClassId()), QStringLiteral("{0002CE02-0000-0000-C000-000000000046}"));
    EXPECT_TRUE(OleClassIds::classIdOf(QStringLiteral("Gibt.Es.Nicht")).isEmpty());
    EXPECT_TRUE(OleClassIds::progIdOf(QByteArray(16, '\0')).isEmpty());
    EXPECT_TRUE(OleClassIds::isNull(QByteArray(16, '\0')));
    EXPECT_TRUE(OleClassIds::isNull(QByteArray("kurz")));
}
