// Restoring and streaming many formula objects, as a long task document with a formula in every
// other line has them. Goals (ours): 1000 objects restored into RE in under 2 s, and their
// containers streamed out and read back (one copy of RE's range into REL) in under 1 s.
#include "olecontainer/tolecontainer.h"
#include "platform/ole/ole_test_objects.h"
#include "platform/richview/component_stream.h"
#include "platform/richview/rich_view_editor.h"
#include "platform/richview/test_fixtures.h"
#include "platform/ui/scripted_ui.h"
#include "prepare/restore_embedded_object.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <vector>

using rvtest::HostedEditor;

// Success depends on the counts alone: the two times are printed beside their goals and leave the
// exit code as it is.
int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, since Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TOleContainer::registerClass();
    constexpr int kObjects = 1000;

    QWidget window;
    auto* host = new QWidget(&window);
    RVStyle style;
    HostedEditor re(style, host);
    RichDocument document;
    // Each round appends two items, so text i lands at item 2 * i and its picture at 2 * i + 1:
    // task 3 is items 6 and 7.
    for (int i = 0; i < kObjects; ++i) {
        RichItem text;
        text.text = QStringLiteral("Aufgabe %1: ").arg(i);
        document.append(std::move(text));
        RichItem picture;
        picture.styleNo = rvsPicture;
        // Keeps the picture in the paragraph of the text before it.
        picture.paragraphStart = false;
        picture.setPicture(std::make_shared<RichPicture>(RichPicture{"wmf", oletest::formulaMetafile(), QSize(48, 20)}));
        document.append(std::move(picture));
    }
    re.setDocument(std::move(document));
    ScriptedUi ui;

    // Built ahead of the timer, so that only clipboard, selection and restoring are measured.
    std::vector<OleClipboardObject> objects;
    for (int i = 0; i < kObjects; ++i) {
        // The letter repeats every 26 objects, but the appended index keeps the bytes distinct: 0
        // and 26 both start with 'a' and end in "0" and "26".
        OleClipboardObject object = oletest::equationObject(QByteArray(600, char('a' + i % 26)) + QByteArray::number(i));
        object.presentation = OlePicture{"wmf", oletest::formulaMetafile(), QSize(48, 20)};
        objects.push_back(std::move(object));
    }

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kObjects; ++i) {
        oletest::putOnClipboard(objects[std::size_t(i)]);
        // Selects picture i as a whole, offset 0 to 1. The fixed index holds only while each
        // restore swaps one item for one item.
        re.selectRange(2 * i + 1, 0, 2 * i + 1, 1);
        RestoreEmbeddedObject(re, host, ui);
    }
    const qint64 restoreMs = timer.elapsed();
    int restored = 0;
    // Counted after the time is taken, so the check costs the result nothing.
    for (int i = 0; i < re.itemCount(); ++i)
        restored += re.itemStyle(i) == rvsComponent ? 1 : 0;

    timer.restart();
    int copied = 0;
    for (int i = 0; i < re.itemCount(); ++i) {
        // Passes over the texts and any picture still unrestored, so copied can't exceed restored.
        if (re.itemStyle(i) != rvsComponent)
            continue;
        ComponentWriter writer;
        re.document().item(i).control->writeProperties(writer);
        auto copy = ClassRegistry::create(QStringLiteral("TOleContainer"));
        ComponentReader reader(writer.properties());
        copy->readProperties(reader);
        // A copy counts only if it holds an object after reading.
        copied += static_cast<TOleContainer*>(copy->widget())->hasObject() ? 1 : 0;
    }
    const qint64 streamMs = timer.elapsed();

    std::printf("restored %d of %d objects in %lld ms (goal: under 2000 ms)\n", restored, kObjects,
        static_cast<long long>(restoreMs));
    std::printf("streamed and read back %d containers in %lld ms (goal: under 1000 ms)\n", copied,
        static_cast<long long>(streamMs));
    return restored == kObjects && copied == kObjects ? 0 : 1;
}
