#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// The OLE1 object stream that RTF's \objdata carries: a header (OLE version, format id) and
// three length-prefixed ANSI names (class, topic, item), then for an embedded object the native
// data (for current objects a compound file image, for older ones whatever the server wrote).
// Anything after the native data (a presentation block) is not interpreted.
struct Ole1Stream {
    static constexpr std::uint32_t kVersion = 0x00000501;
    static constexpr std::uint32_t kFormatLinked = 1;
    static constexpr std::uint32_t kFormatEmbedded = 2;

    std::uint32_t version = kVersion;
    std::uint32_t formatId = kFormatEmbedded;
    QByteArray className; // without the terminating NUL
    QByteArray topic;
    QByteArray item;
    QByteArray nativeData;

    // Every length is checked against the bytes that remain; damaged or foreign bytes give
    // nullopt. A linked object has no native data.
    static std::optional<Ole1Stream> parse(QByteArrayView bytes);
    // The stream for an embedded object, without a presentation block.
    QByteArray serialize() const;
    bool isCompoundFile() const;
};
