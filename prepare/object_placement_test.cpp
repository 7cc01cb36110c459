// Where the objects of a source document end up after the preparation pass, driven through the
// real road: RTF read into the source editor, copied through the clipboard into RE, each object
// restored from the source editor's copy of it. Every case shows RE item by item: which
// object's storage each container holds, which pictures stayed, and that no marker is left.
#include "olecontainer/tolecontainer.h"
#include "platform/ole/compound_file.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richedit/source_document_reader.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/test_fixtures.h"
#include "platform/rtf/ole1_stream.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/scripted_ui.h"
#include "prepare/preparation_pass.h"
#include "prepare/restore_embedded_object.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using rvtest::HostedEditor;

QColor colorOf(int n)
{
    return QColor::fromHsv((n * 47) % 360, 200, 200);
}

QByteArray pictRtf(int n)
{
    return oletest::pngPictRtf(oletest::pngPicture(QSize(16 + n, 10), colorOf(n)));
}

// An Equation.3 object whose native data is a compound file naming the object "formula n",
// shown by a picture of its own.
QByteArray objectRtf(int n)
{
    return oletest::objectRtf(oletest::equationStorage("formula " + QByteArray::number(n)), "Equation.3", pictRtf(n));
}

// OLE1 objects whose native data is no compound file ("formula n" itself), of a class.
QByteArray ole1ObjectRtf(const QByteArray& className, int n)
{
    return oletest::objectRtf("formula " + QByteArray::number(n), className, pictRtf(n));
}

// Damaged OLE1 streams: a format id that is neither linked nor embedded, and a native length
// beyond the stream's end.
QByteArray damagedObjectRtf(const QByteArray& damage, int n)
{
    Ole1Stream stream;
    stream.className = "Equation.3";
    stream.nativeData = oletest::equationStorage("formula " + QByteArray::number(n));
    QByteArray bytes = stream.serialize();
    if (damage == "HDR")
        bytes[4] = '\x07';
    else
        bytes.truncate(bytes.size() - 100);
    return oletest::objectGroupRtf("Equation.3", bytes, pictRtf(n));
}

// OBJn stands for object n, PICTn for a plain picture, PKGn and EQOn for OLE1 objects of the
// classes Package and Equation.3 with native data of their own, HDRn and LENn for damaged ones.
QByteArray documentRtf(QByteArray body)
{
    static const QRegularExpression token(QStringLiteral("(OBJ|PICT|PKG|EQO|HDR|LEN)(\\d+)"));
    QString text = QString::fromLatin1(body);
    QString out;
    qsizetype last = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        const int n = match.captured(2).toInt();
        const QString kind = match.captured(1);
        if (kind == QLatin1String("OBJ"))
            out += QString::fromLatin1(objectRtf(n));
        else if (kind == QLatin1String("PICT"))
            out += QString::fromLatin1(pictRtf(n + 50));
        else if (kind == QLatin1String("PKG") || kind == QLatin1String("EQO"))
            out += QString::fromLatin1(ole1ObjectRtf(kind == QLatin1String("PKG") ? "Package" : "Equation.3", n));
        else
            out += QString::fromLatin1(damagedObjectRtf(kind.toLatin1(), n));
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}{\\f2\\fcharset2 Symbol;}}" + out.toLatin1() + "}";
}

QString pictureName(const RichItem& item)
{
    const auto& picture = item.picture();
    if (!picture)
        return QStringLiteral("[Bild?]");
    for (int n = 0; n < 100; ++n) {
        if (picture->data == oletest::pngPicture(QSize(16 + n, 10), colorOf(n)).data)
            return n >= 50 ? QStringLiteral("[PICT%1]").arg(n - 50) : QStringLiteral("[Bild OBJ%1]").arg(n);
    }
    return QStringLiteral("[Bild?]");
}

// RE item by item: "|" starts a paragraph, text items stand in guillemets, containers as the
// object whose storage they hold, tables as their cells in braces.
QString layout(const RichDocument& document)
{
    QString out;
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if (item.paragraphStart)
            out += u'|';
        if (item.isText()) {
            out += u'«' + item.text + u'»';
        } else if (item.styleNo == rvsPicture) {
            out += pictureName(item);
        } else if (const auto* container = dynamic_cast<const TOleContainer*>(item.control.get())) {
            const QByteArray storage = container->storageImage();
            if (const auto native = CompoundFile::rootStream(storage, QStringLiteral("Equation Native")))
                out += QStringLiteral("[OBJ%1]").arg(QString::fromLatin1(native->mid(8)));
            else if (const auto ole1 = CompoundFile::rootStream(storage, QStringLiteral("\001Ole10Native")))
                out += QStringLiteral("[%1 %2]").arg(CompoundFile::progId(storage), QString::fromLatin1(ole1->mid(12)));
            else
                out += QStringLiteral("[Objekt?]");
        } else if (item.table) {
            out += QStringLiteral("[Tabelle");
            for (const auto& row : item.table->rows)
                for (const RichTableCell& cell : row)
                    out += QStringLiteral(" {") + layout(*cell.document) + u'}';
            out += u']';
        } else {
            out += QStringLiteral("[%1]").arg(item.styleNo);
        }
    }
    return out;
}

struct PlacementCase {
    const char* name;
    const char* body;
    const char* expected; // layout(RE) after the pass
};

const PlacementCase kCases[] = {
    {"in a cell, then after the table and in a later paragraph",
     "{\\pard davor\\par}\\trowd\\cellx3000\\cellx6000\\pard\\intbl Zelle OBJ1 eins\\cell zwei\\cell\\row"
     "\\pard nach Tabelle OBJ2 x\\par{\\pard L OBJ3 x\\par}",
     "|«davor»|[Tabelle {|«Zelle »[Bild OBJ1]« eins»} {|«zwei»}]|«nach Tabelle »[OBJ2]« x»|«L »[OBJ3]« x»"},
    {"at the start of the paragraph after a table",
     "{\\pard davor\\par}\\trowd\\cellx3000\\pard\\intbl Zelle OBJ1\\cell\\row\\pard OBJ2 x\\par{\\pard L OBJ3 x\\par}",
     "|«davor»|[Tabelle {|«Zelle »[Bild OBJ1]}]|[OBJ2]« x»|«L »[OBJ3]« x»"},
    {"a picture right in front of an object", "{\\pard Bild PICT1OBJ1 danach\\par}{\\pard L OBJ2 x\\par}",
     "|«Bild »[PICT1][OBJ1]« danach»|«L »[OBJ2]« x»"},
    {"bold, then italic in front of an object", "{\\pard {\\b fett}{\\i x}OBJ1 y\\par}{\\pard L OBJ2\\par}",
     "|«fett»«x»[OBJ1]« y»|«L »[OBJ2]"},
    {"a space in another font in front of an object", "{\\pard {\\f1 Text} {\\f0 }OBJ1 y\\par}{\\pard L OBJ2 z\\par}",
     "|«Text»« »[OBJ1]« y»|«L »[OBJ2]« z»"},
    {"one Symbol character in front of an object", "{\\pard Winkel {\\f2 a}OBJ1 y\\par}{\\pard L OBJ2 z\\par}",
     "|«Winkel »«a»[OBJ1]« y»|«L »[OBJ2]« z»"},
    {"the document's last item", "{\\pard erst OBJ1 x\\par}{\\pard Ende OBJ2}", "|«erst »[OBJ1]« x»|«Ende »[OBJ2]"},
    {"objects side by side and at a paragraph's start", "{\\pard OBJ1OBJ2\\par}{\\pard OBJ3\\par}",
     "|[OBJ1][OBJ2]|[OBJ3]"},
    {"OLE1 objects of their own native data", "{\\pard Datei PKG1 und EQO2\\par}{\\pard OBJ3\\par}",
     "|«Datei »[Package 1]« und »[Equation.3 2]|[OBJ3]"},
    {"damaged OLE1 streams stay pictures", "{\\pard a HDR1 b LEN2 c OBJ3\\par}",
     "|«a »[Bild OBJ1]« b »[Bild OBJ2]« c »[OBJ3]"},
    {"\"°@\" typed in front of an object", "{\\pard \\'b0@ ab OBJ1\\par}{\\pard L OBJ2\\par}",
     "|« ab »[OBJ1]|«L »[OBJ2]"},
};

// The editors of the main window as the pass meets them: the source editor, RE with a window
// of its own, and the edit box that takes the focus.
struct Road {
    QWidget window;
    QWidget* reWidget = new QWidget(&window);
    QLineEdit* edit1 = new QLineEdit(&window);
    RichEdit editor{&window};
    RVStyle style;
    HostedEditor re{style, reWidget};
    ScriptedUi ui;

    bool load(const QByteArray& rtf)
    {
        std::unique_ptr<QTextDocument> source = SourceDocumentReader::readRtf(rtf);
        if (!source)
            return false;
        editor.setSourceDocument(std::move(source));
        return true;
    }
    void prepare()
    {
        PreparationPass(editor, re, ui, edit1, [this] { RestoreEmbeddedObject(re, reWidget, ui); }).run();
    }
};

} // namespace

TEST(ObjectPlacementTest, EveryObjectOutsideCellsBecomesTheContainerAtItsOwnPicture)
{
    for (const PlacementCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Road road;
        ASSERT_TRUE(road.load(documentRtf(c.body)));
        // What the source holds afterwards: itself, less "°@" typed in it.
        const QString before = road.editor.text().remove(PreparationPass::kObjectMarker);

        road.prepare();

        const QString result = layout(road.re.document());
        EXPECT_EQ(result.toStdString(), std::string(c.expected));
        EXPECT_FALSE(result.contains(PreparationPass::kObjectMarker));
        EXPECT_EQ(road.editor.text(), before);
        EXPECT_TRUE(road.ui.messages().isEmpty());
    }
}

TEST(ObjectPlacementTest, ARealPackageObjectBecomesALiveContainerWithItsNativeData)
{
    if (!testpaths::samplesAvailable())
        GTEST_SKIP() << "no samples beside this clone";
    Road road;
    ASSERT_TRUE(road.load(testpaths::readAll(testpaths::rtfSample(QStringLiteral("test_embedded_package.rtf")))));
    RichEdit& editor = road.editor;
    HostedEditor& re = road.re;
    const QList<int> positions = editor.embeddedObjectPositions();
    ASSERT_EQ(positions.size(), 1);
    const EmbeddedObject object = *editor.embeddedObjectAt(positions.front());
    ASSERT_EQ(object.className, QStringLiteral("Package"));
    ASSERT_FALSE(object.nativeData.startsWith("\xD0\xCF\x11\xE0"));

    road.prepare();

    const TOleContainer* container = nullptr;
    for (int i = 0; i < re.itemCount(); ++i) {
        EXPECT_NE(re.itemStyle(i), rvsPicture) << i;
        if (const auto* c = dynamic_cast<const TOleContainer*>(re.document().item(i).control.get()))
            container = c;
    }
    ASSERT_TRUE(container);
    const QByteArray storage = container->storageImage();
    QByteArray native(4, '\0');
    qToLittleEndian<quint32>(quint32(object.nativeData.size()), native.data());
    native += object.nativeData;
    EXPECT_EQ(CompoundFile::rootStream(storage, QStringLiteral("\001Ole10Native")), native);
    EXPECT_EQ(CompoundFile::progId(storage), QStringLiteral("Package"));
    EXPECT_EQ(CompoundFile::rootClassId(storage), QByteArray::fromHex("0C00030000000000C000000000000046"));
    EXPECT_TRUE(CompoundFile::rootStream(storage, QStringLiteral("\002OlePres000")));
    EXPECT_EQ(container->oleObject()->className(), QStringLiteral("Package"));
    EXPECT_FALSE(re.document().plainText().contains(PreparationPass::kObjectMarker));
}
