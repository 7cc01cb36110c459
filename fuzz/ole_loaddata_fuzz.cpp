// LoadData on any bytes: a "Data" stream as a lesson body carries it, read by a container with
// and without OldStreamFormat. What loads must save again with the same storage.
#include "olecontainer/tolecontainer.h"
#include "platform/ui/platform_error.h"

#include <QApplication>
#include <QBuffer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QWidget* g_window = nullptr;

void loadOnce(const QByteArray& bytes, bool oldStreamFormat)
{
    TOleContainer container(g_window);
    container.setOldStreamFormat(oldStreamFormat);
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    try {
        container.LoadData(input);
    } catch (const PlatformError&) {
        if (container.hasObject())
            std::abort(); // a failed load leaves the container empty
        return;
    }
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    container.SaveData(output);
    if (output.data().mid(12) != container.storageImage())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    g_window = new QWidget;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    loadOnce(bytes, false);
    loadOnce(bytes, true);
    return 0;
}
