#pragma once

#include <array>
#include <memory>
#include <vector>

// A Windows code page as RtfReader decodes it: a table for the single bytes and, for the
// double-byte pages (932, 936, 949, 950, 1361), lead-byte flags and a table of byte pairs.
// Tables are made once per process by the system's CodePageDecoder (Windows-1252 from the program's
// own table, Windows1252) and shared; lookups are plain
// array reads. Bytes the page does not define decode as U+FFFD (pairs) or as the byte's own
// Latin-1 character (single bytes), so nothing is dropped.
class RtfCodePage {
public:
    // The page for a code page number; an unknown number gives Windows-1252. Thread-safe.
    static const RtfCodePage& get(int codePage);
    // Code page of a font's \fcharset, or 0 when the charset means "the document's page".
    // Charset 2 (Symbol) gives kSymbol.
    static int forCharset(int charset);

    static constexpr int kSymbol = 42; // byte codes kept as characters (U+0000 to U+00FF)

    int number() const { return m_number; }
    bool isDoubleByte() const { return !m_pairs.empty(); }
    bool isLeadByte(unsigned char byte) const { return m_lead[byte]; }
    char16_t single(unsigned char byte) const { return m_single[byte]; }
    char16_t pair(unsigned char lead, unsigned char trail) const { return m_pairs[lead * 256u + trail]; }

private:
    explicit RtfCodePage(int number);

    int m_number;
    std::array<char16_t, 256> m_single{};
    std::array<bool, 256> m_lead{};
    std::vector<char16_t> m_pairs; // 65,536 entries for double-byte pages, else empty
};
