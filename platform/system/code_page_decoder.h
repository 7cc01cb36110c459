#pragma once

#include <cstddef>

// Turns one or two bytes of a Windows code page (by its number: 1250, 932, ...) into the one
// UTF-16 character they stand for, through the system's conversion (the C library's iconv
// here). The object keeps the conversion open; it is used by one thread at a time.
class CodePageDecoder {
public:
    // Whether this system can be asked for the code page at all; the program's own tables
    // (Windows-1252, Symbol) need no decoder.
    static bool knows(int codePage);

    explicit CodePageDecoder(int codePage);
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // False when the system lacks the code page: decode must not be called then.
    bool isOpen() const;
    // The character of count (1 or 2) bytes, or U+FFFF when they are not one whole character
    // of the basic plane (a lead byte alone, an undefined byte or pair).
    char16_t decode(const unsigned char* bytes, std::size_t count);

private:
    void* m_conversion;
};
