#pragma once

#include <cstdint>

// The binary property "Data" of TOleContainer (docs/ole_data_format.md), little-endian:
//   0  4  signature "BDOC" (the 32-bit number 0x434F4442), or with OldStreamFormat the
//         container's bounds in its parent as four 16-bit signed numbers: left, top, right, bottom
//   4  4  draw aspect, 32-bit signed: 1 content, 4 icon (old layout: right and bottom)
//   8  4  N, number of storage bytes that follow
//  12  N  the object's storage: a compound file image
namespace OleDataFormat {

inline constexpr std::uint32_t kSignature = 0x434F4442;
inline constexpr int kHeaderSize = 12;
inline constexpr int kAspectOffset = 4;
inline constexpr int kSizeOffset = 8;
inline constexpr std::int32_t kContentAspect = 1;
inline constexpr std::int32_t kIconAspect = 4;

} // namespace OleDataFormat
