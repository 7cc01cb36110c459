#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

// Splits RTF bytes into tokens: group starts and ends, control words with their optional
// parameter, control symbols, hex bytes (\'hh), raw binary runs (\binN) and runs of plain text.
// It knows nothing of what the words mean. The bytes are borrowed and must outlive the
// tokenizer; tokens point into them.
//
// Bad input never stops it: a control word longer than kMaxWordLength keeps its first letters
// (the rest are skipped), a parameter is clamped to the int32 range, \bin past the end yields
// what remains, an odd \'h yields the byte of the one digit, and the end of the bytes yields
// End tokens forever. Carriage returns and line feeds outside \bin data are dropped.
class RtfTokenizer {
public:
    enum class Type : std::uint8_t { End, GroupStart, GroupEnd, ControlWord, ControlSymbol, HexByte, Binary, Text };

    struct Token {
        Type type = Type::End;
        bool hasParameter = false;
        unsigned char symbol = 0;   // ControlSymbol: the character after the backslash; HexByte: the byte
        std::int32_t parameter = 0; // ControlWord
        std::string_view word;      // ControlWord: the letters; Text / Binary: the bytes
        std::size_t offset = 0;     // of the token's first byte
    };

    static constexpr std::size_t kMaxWordLength = 32;

    RtfTokenizer(const char* data, std::size_t size) : m_begin(data), m_pos(data), m_end(data + size) {}

    Token next();
    // The bytes from here up to the next backslash or brace (line ends included), consumed:
    // hex data of pictures and objects is taken a run at a time, not token by token.
    std::string_view takeDataRun();
    // The bytes not read yet, for a reader that takes running text itself (accented letters,
    // \'hh, cut text into many short tokens), and the step past what it took.
    std::string_view rest() const { return std::string_view(m_pos, static_cast<std::size_t>(m_end - m_pos)); }
    void advance(std::size_t n) { m_pos += std::min(n, static_cast<std::size_t>(m_end - m_pos)); }
    // Decodes the hex digits of [p, end) into out, two digits a byte; any other byte is skipped.
    // nibble carries a lone digit from one call to the next (-1: none). out needs room for
    // (end - p) / 2 + 1 bytes. Returns the end of the bytes written.
    static char* decodeHex(const char* p, const char* end, char* out, int& nibble);
    std::size_t offset() const { return static_cast<std::size_t>(m_pos - m_begin); }
    std::size_t size() const { return static_cast<std::size_t>(m_end - m_begin); }
    bool atEnd() const { return m_pos >= m_end; }

private:
    Token readControl(const char* start);

    const char* m_begin;
    const char* m_pos;
    const char* m_end;
};
