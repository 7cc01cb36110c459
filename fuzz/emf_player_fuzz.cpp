// The enhanced metafile player on any bytes: presentation pictures come from the documents' \result
// pictures and from the clipboard.
#include "platform/ole/emf_player.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    EmfPlayer::play(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), painter, QRect(0, 0, 64, 32));
    return 0;
}
