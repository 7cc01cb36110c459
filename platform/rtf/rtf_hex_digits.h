#pragma once

#include <array>
#include <cstddef>

// The value of a byte as a hex digit (0 to 15), or -1 for a byte that is no hex digit: the one
// table through which the tokenizer and the reader decode \'hh and the hex data of pictures and
// objects.
constexpr std::array<signed char, 256> makeHexDigits()
{
    std::array<signed char, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    return table;
}
inline constexpr std::array<signed char, 256> kHexDigit = makeHexDigits();
