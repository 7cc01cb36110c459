#include "platform/rtf/rtf_tokenizer.h"

#include <array>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes that end a text run.
constexpr std::array<bool, 256> makeSpecial()
{
    std::array<bool, 256> table{};
    table[static_cast<unsigned char>('\\')] = true;
    table[static_cast<unsigned char>('{')] = true;
    table[static_cast<unsigned char>('}')] = true;
    table[static_cast<unsigned char>('\r')] = true;
    table[static_cast<unsigned char>('\n')] = true;
    table[0] = true; // NUL bytes are dropped like line ends: they are never text
    return table;
}
constexpr std::array<bool, 256> kSpecial = makeSpecial();

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first byte from p on that ends a text run, or end. Text runs are most of a document's
// bytes (prose and picture hex), so this looks at 16 bytes a step where the CPU allows.
inline const char* scanText(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i nul = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, open)),
                _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, cr))),
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, nul)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !kSpecial[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

} // namespace

RtfTokenizer::Token RtfTokenizer::next()
{
    for (;;) {
        Token token;
        if (m_pos >= m_end)
            return token;
        const char* start = m_pos;
        token.offset = static_cast<std::size_t>(start - m_begin);
        const unsigned char c = static_cast<unsigned char>(*m_pos);
        if (!kSpecial[c]) {
            const char* p = scanText(m_pos + 1, m_end);
            token.type = Type::Text;
            token.word = std::string_view(m_pos, static_cast<std::size_t>(p - m_pos));
            m_pos = p;
            return token;
        }
        switch (c) {
        case '{':
            ++m_pos;
            token.type = Type::GroupStart;
            return token;
        case '}':
            ++m_pos;
            token.type = Type::GroupEnd;
            return token;
        case '\\':
            return readControl(start);
        default: // line ends and NUL: not part of the text
            ++m_pos;
            continue;
        }
    }
}

RtfTokenizer::Token RtfTokenizer::readControl(const char* start)
{
    Token token;
    token.offset = static_cast<std::size_t>(start - m_begin);
    m_pos = start + 1;
    if (m_pos >= m_end) { // a lone backslash at the end
        token.type = Type::End;
        return token;
    }
    const char c = *m_pos;
    if (!isLetter(c)) {
        ++m_pos;
        if (c == '\'') {
            token.type = Type::HexByte;
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_pos < m_end) {
                const int h = hexValue(*m_pos);
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++m_pos;
                ++digits;
            }
            token.symbol = static_cast<unsigned char>(value);
            return token;
        }
        if (c == '\r' || c == '\n') { // backslash before a line end is a paragraph mark
            token.type = Type::ControlWord;
            token.word = "par";
            return token;
        }
        token.type = Type::ControlSymbol;
        token.symbol = static_cast<unsigned char>(c);
        return token;
    }

    const char* wordStart = m_pos;
    while (m_pos < m_end && isLetter(*m_pos))
        ++m_pos;
    std::size_t length = static_cast<std::size_t>(m_pos - wordStart);
    if (length > kMaxWordLength)
        length = kMaxWordLength;
    token.type = Type::ControlWord;
    token.word = std::string_view(wordStart, length);

    bool negative = false;
    if (m_pos < m_end && *m_pos == '-' && m_pos + 1 < m_end && isDigit(m_pos[1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < m_end && isDigit(*m_pos)) {
        std::int64_t value = 0;
        while (m_pos < m_end && isDigit(*m_pos)) {
            if (value <= std::numeric_limits<std::int32_t>::max())
                value = value * 10 + (*m_pos - '0');
            ++m_pos;
        }
        if (negative)
            value = -value;
        if (value > std::numeric_limits<std::int32_t>::max())
            value = std::numeric_limits<std::int32_t>::max();
        if (value < std::numeric_limits<std::int32_t>::min())
            value = std::numeric_limits<std::int32_t>::min();
        token.hasParameter = true;
        token.parameter = static_cast<std::int32_t>(value);
    }
    if (m_pos < m_end && *m_pos == ' ')
        ++m_pos; // the delimiting space belongs to the control word

    if (token.word == "bin") {
        std::size_t count = token.hasParameter && token.parameter > 0 ? static_cast<std::size_t>(token.parameter) : 0;
        const std::size_t remaining = static_cast<std::size_t>(m_end - m_pos);
        if (count > remaining)
            count = remaining;
        token.type = Type::Binary;
        token.word = std::string_view(m_pos, count);
        m_pos += count;
    }
    return token;
}
