#pragma once

#include <QtGlobal>

#include <cstddef>

// Numbers of the binary datapacket, shared by its reader and writer. The byte layout is
// described in docs/datapacket_format.md. All numbers are little-endian.
namespace DatapacketFormat {

// Header.
inline constexpr quint32 kSignature = 0xBDE01996; // bytes 96 19 E0 BD
inline constexpr quint16 kVersionMajor = 1;
inline constexpr quint16 kVersionMinor = 0;
inline constexpr quint32 kHeaderSize = 24;
// Bit 1: the last header word holds the length of header and definition. Bit 0 is always set by
// the writer (the definition stored with the window carries it) and ignored by the reader.
inline constexpr quint32 kFlagDefinitionLength = 0x2;
inline constexpr quint32 kFlagsWritten = 0x3;

inline constexpr int kOffsetSignature = 0;
inline constexpr int kOffsetVersionMajor = 4;
inline constexpr int kOffsetVersionMinor = 6;
inline constexpr int kOffsetHeaderSize = 8;
inline constexpr int kOffsetFieldCount = 12;
inline constexpr int kOffsetRecordCount = 14;
inline constexpr int kOffsetFlags = 18;
inline constexpr int kOffsetDefinitionLength = 22;

// Type codes of fields and properties.
inline constexpr quint32 kKindShift = 16;
inline constexpr quint32 kKindMask = 0x3F; // after the shift
inline constexpr quint32 kSizeMask = 0xFFFF; // fixed size, element size or length-prefix size
inline constexpr quint32 kVarying = 0x00400000; // a length prefix stands in front of the value
inline constexpr quint32 kArray = 0x00800000; // a 32-bit element count, then the elements
inline constexpr quint32 kRoundtrip = 0x80000000; // the property travels with change sets

enum Kind : quint32 {
    kKindSigned = 1,
    kKindUnsigned = 2,
    kKindBoolean = 3,
    kKindFloat = 4,
    kKindDateTime = 8,
    kKindAnsiText = 9, // single-byte text (Windows-1252), ended by a zero byte in properties
    kKindWideText = 10, // UTF-16LE text
    kKindBytes = 11,
};

constexpr quint32 kindOf(quint32 type)
{
    return (type >> kKindShift) & kKindMask;
}
constexpr quint32 sizeOf(quint32 type)
{
    return type & kSizeMask;
}
constexpr bool isVarying(quint32 type)
{
    return (type & kVarying) != 0;
}
constexpr bool isArray(quint32 type)
{
    return (type & kArray) != 0;
}
constexpr quint32 makeType(quint32 kind, quint32 size, quint32 flags = 0)
{
    return (kind << kKindShift) | size | flags;
}

// The codes of the definition stored with the main window.
inline constexpr quint32 kTypeDateTime = 0x00080008;
inline constexpr quint32 kTypeWideText = 0x004A0001;
inline constexpr quint32 kTypeInteger = 0x00010004;
inline constexpr quint32 kTypeBlob = 0x004B0004;
inline constexpr quint32 kTypeProvFlags = 0x80010004;
inline constexpr quint32 kTypeWidth = 0x00020002;
inline constexpr quint32 kTypeSubtype = 0x00490002;
inline constexpr quint32 kTypeFieldList = 0x00820004;

// Field attribute word.
inline constexpr quint16 kAttrHidden = 0x0001;
inline constexpr quint16 kAttrReadOnly = 0x0002;
inline constexpr quint16 kAttrRequired = 0x0004;
inline constexpr quint16 kAttrLink = 0x0008;
inline constexpr quint16 kAttrUnNamed = 0x0010;

// Record encoding (ours). Per record: one row-state byte, a null bitmap of (fields + 7) / 8
// bytes (bit i of byte i / 8 set: field i has no value), then the value of every field that has
// one, in field order: a fixed value as its bytes, anything else as a 32-bit byte length and the
// bytes (UTF-16LE for wide text, Windows-1252 for single-byte text, without a zero byte).
inline constexpr quint8 kRowStateMask = 0x0F;

// Loading limits. A loaded table may hold in memory at most this many bytes per input byte plus
// the slack below (counted as fields x records x the size of a held value), so that a small
// hostile file of empty records cannot exhaust memory.
inline constexpr qint64 kMemoryPerInputByte = 4;
inline constexpr qint64 kMemorySlack = 64 * 1024 * 1024;
inline constexpr int kMaxFields = 65535;
// Largest file loadFromFile reads.
inline constexpr qint64 kMaxFileSize = qint64(1) << 31;

} // namespace DatapacketFormat
