#pragma once

#include "platform/ole/ole_picture.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The standard presentation stream of an object's storage ("\2OlePres000"): the picture that
// any reader draws when the object's server is not there. Layout (little-endian), as OLE's
// presentation cache writes it:
//
//   clipboard format   u32 0xFFFFFFFF, then u32 the standard format number
//                      (3 metafile picture, 8 device-independent bitmap)
//   target device size u32 4: no target device (a larger value: that many bytes, counting itself)
//   aspect             u32 1 content, 4 icon
//   lindex             i32 -1
//   advise flags       u32 2
//   reserved           u32 0
//   width, height      i32 the extent in HIMETRIC
//   size               u32 N
//   data               N bytes: a Windows metafile without placeable header, or a DIB
//
// Everything read here is outside bytes: decoding checks every length against what remains.
namespace OlePresentationStream {

inline constexpr std::uint32_t kStandardFormatMarker = 0xFFFFFFFFu;
inline constexpr std::uint32_t kAlternateFormatMarker = 0xFFFFFFFEu;
inline constexpr std::uint32_t kMetafilePicture = 3;   // CF_METAFILEPICT
inline constexpr std::uint32_t kDib = 8;               // CF_DIB
inline constexpr std::uint32_t kNoTargetDevice = 4;
inline constexpr std::int32_t kAllPieces = -1;
inline constexpr std::uint32_t kAdviseFlags = 2;       // ADVF_PRIMEFIRST, as caches write it
inline constexpr int kFixedSize = 40;                  // the header of a standard format, without data

// "\2OlePres000", the first presentation stream, and "\2OlePres" that begins every one.
QString firstName();
QString namePrefix();
// Whether the name is a presentation stream's: "\2OlePres" and three digits.
bool isPresentationName(QStringView name);

struct Presentation {
    OlePicture picture; // "wmf" or "dib"; sizePixels from the extent at 96 pixels per inch
    int aspect = 1;
    QSize extentHimetric;
};

// The stream for a picture: a metafile stays a metafile (its placeable header dropped), every
// other format goes as a DIB of the picture drawn at its size. Empty when the picture cannot be
// had as either (no data, an undrawable or oversized picture) or the extent is empty.
QByteArray encode(const OlePicture& picture, int aspect, const QSize& extentHimetric);
// nullopt for anything but a metafile or DIB presentation whose lengths fit.
std::optional<Presentation> decode(const QByteArray& stream);

// The first presentation stream of the storage that decodes; nullopt when it has none (or the
// image is no compound file).
std::optional<Presentation> fromStorage(const QByteArray& storage);
// Whether the storage's root has a presentation stream; false for an invalid image.
bool storageHasPresentation(const QByteArray& storage);

} // namespace OlePresentationStream
