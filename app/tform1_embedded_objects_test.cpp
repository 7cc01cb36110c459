// The road of formula objects through the program: a task document whose objects are OLE1
// "Equation.3" objects with a compound file as native data and a metafile picture goes through
// Open, Prepare and Export; the containers reach RE, REL and RER and the lesson bodies of the
// export file, each with exactly the source's native data.
#include "app/lehrpult_folder.h"

#include "app/tform2.h"
#include "olecontainer/tolecontainer.h"
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/data_field.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richedit/conversion_list.h"
#include "platform/richedit/rich_edit.h"
#include "platform/richview/widget/rich_view_edit.h"
#include "platform/testsupport/test_paths.h"
#include "platform/ui/scripted_ui.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using oletest::objectRtf;

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A storage's streams besides the presentation stream a container adds: what the source
// brought, byte for byte.
QByteArray streamsHash(const QByteArray& storage)
{
    return sha256(oletest::streamsBesidesPresentation(storage).join(u'\n').toUtf8());
}

// The streams of the storages of the containers of a document, in item order.
QList<QByteArray> containerHashes(const RichDocument& document)
{
    QList<QByteArray> hashes;
    for (int i = 0; i < document.itemCount(); ++i) {
        const RichItem& item = document.item(i);
        if (item.styleNo != rvsComponent)
            continue;
        const auto* container = dynamic_cast<const TOleContainer*>(item.control.get());
        hashes.append(container && container->hasObject() ? streamsHash(container->storageImage()) : QByteArray("?"));
    }
    return hashes;
}

QList<QByteArray> bodyHashes(const QByteArray& body)
{
    RVStyle style;
    RichViewEditor editor(style);
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    editor.loadRVF(buffer);
    return containerHashes(editor.document());
}

class EmbeddedObjectsRoad : public StartedWindows {
protected:
    EmbeddedObjectsRoad() : StartedWindows(Converters::None) {}
};

} // namespace

TEST_F(EmbeddedObjectsRoad, FormulaObjectsTravelIntoTheLessonBodiesWithTheirNativeData)
{
    const QByteArray natives[] = {oletest::equationStorage("a^2+b^2"), oletest::equationStorage("c^2"),
        oletest::equationStorage("x_1"), oletest::equationStorage("x_2")};
    const QString path = m_root.filePath(QStringLiteral("Lehrpult/word_import/formeln.rtf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}aufgabe=1\\par Berechne " + objectRtf(natives[0])
               + " .\\par l\\'f6sung=1\\par Es ist " + objectRtf(natives[1]) + "\\par aufgabe=2\\par Zeige "
               + objectRtf(natives[2]) + " und " + objectRtf(natives[3]) + "\\par l\\'f6sung=2\\par klar\\par}");
    file.close();

    m_ui.openAnswers.push_back(path);
    m_form.WordBtn->click();
    ASSERT_EQ(m_form.Editor->embeddedObjectPositions().size(), 4);
    m_form.RunBtn->click();
    ASSERT_TRUE(m_ui.messages().isEmpty()) << m_ui.messages().join(u'\n').toStdString();

    // RE: a control item in place of every picture, each insertion one undo step.
    QList<QByteArray> expected;
    for (const QByteArray& native : natives)
        expected.append(streamsHash(native));
    EXPECT_EQ(containerHashes(m_form.RE->document()), expected);
    for (int i = 0; i < m_form.RE->itemCount(); ++i)
        EXPECT_NE(m_form.RE->itemStyle(i), rvsPicture) << i;
    EXPECT_EQ(m_form.RE->undoName(), QStringLiteral("rvInsertOLE"));

    m_form.EUser->setText(QStringLiteral("Anna"));
    m_form.EFach->setText(QStringLiteral("Mathe"));
    m_ui.confirmAnswers = {true};
    const QString exportFile = QDir::toNativeSeparators(m_root.filePath(QStringLiteral("Lehrpult/export_import/formeln")));
    m_ui.saveAnswers = {exportFile};
    m_form.ExportBtn->click();
    ASSERT_EQ(m_form.Lessons.QDX.recordCount(), 2) << m_ui.messages().join(u'\n').toStdString();

    // The last pair stays in the task and solution editors.
    EXPECT_EQ(containerHashes(m_form2.REL->document()), (QList<QByteArray>{expected[2], expected[3]}));
    EXPECT_TRUE(containerHashes(m_form2.RER->document()).isEmpty());

    // The export file's bodies, read back with the program's readers.
    ClientDataSet written;
    written.loadFromFile(exportFile + QStringLiteral(".xml"));
    ASSERT_EQ(written.recordCount(), 2);
    QList<QByteArray> body1, body2;
    for (written.first(); !written.eof(); written.next()) {
        body1 += bodyHashes(written.fieldByName(QStringLiteral("Body1")).asBytes());
        body2 += bodyHashes(written.fieldByName(QStringLiteral("Body2")).asBytes());
    }
    EXPECT_EQ(body1, (QList<QByteArray>{expected[0], expected[2], expected[3]}));
    EXPECT_EQ(body2, (QList<QByteArray>{expected[1]}));
}
