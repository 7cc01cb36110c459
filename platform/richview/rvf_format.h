#pragma once

#include <cstdint>

// Options of the document's own format ("RichView Format").
enum RVFOption : unsigned {
    rvfoSavePicturesBody = 1u << 0,
    rvfoSaveControlsBody = 1u << 1,
    rvfoSaveBinary = 1u << 2,
    rvfoSaveTextStyles = 1u << 3,
    rvfoSaveParaStyles = 1u << 4,
    rvfoSaveDocProperties = 1u << 5,
    rvfoLoadDocProperties = 1u << 6,
};
using RVFOptions = unsigned;
inline constexpr RVFOptions kDefaultRVFOptions = rvfoSavePicturesBody | rvfoSaveControlsBody | rvfoSaveBinary
    | rvfoSaveTextStyles | rvfoSaveParaStyles | rvfoSaveDocProperties | rvfoLoadDocProperties;

// The document's own binary format ("RichView Format"), shared by RvfWriter and RvfReader.
// docs/rvf_format.md gives the byte layout. All numbers are little-endian.
namespace rvf {

// "PRVF"
inline constexpr char kMagic[4] = {'P', 'R', 'V', 'F'};
inline constexpr std::uint16_t kVersion = 1;
inline constexpr int kHeaderSize = 12; // magic, u16 version, u16 reserved, u32 content flags

// Content flags of the header: what the file holds.
enum ContentFlag : std::uint32_t {
    kHasTextStyles = 1u << 0,
    kHasParaStyles = 1u << 1,
    kHasListStyles = 1u << 2,
    kHasDocProperties = 1u << 3,
    kHasPictureBodies = 1u << 4,
    kHasControlBodies = 1u << 5,
};

// Sections follow the header: u8 tag, u32 payload length, payload. A reader skips a section
// with a tag it does not know; kEnd closes the file.
enum SectionTag : std::uint8_t {
    kEnd = 0,
    kTextStyles = 1,
    kParaStyles = 2,
    kListStyles = 3,
    kDocProperties = 4,
    kItems = 5,
};

// Value types of a streamed control property.
enum PropertyType : std::uint8_t {
    kBool = 1,
    kInteger = 2,  // i64
    kIdent = 3,    // string naming an enumeration member
    kString = 4,
    kBinary = 5,   // u32 length, bytes
};

// Item flag bits.
enum ItemFlag : std::uint8_t {
    kParagraphStart = 1u << 0,
    kLineBreak = 1u << 1,
};

// Tables inside table cells nest at most this deep; deeper input is rejected.
inline constexpr int kMaxNesting = 16;

} // namespace rvf
