/*
 * Splits RTF bytes into tokens: braces, control words and symbols, hex bytes, raw binary and runs
 * of text. next() drops line ends and NULs, returns text runs itself and passes each backslash to
 * readControl. Words taken from the input are views into it, so the input must outlive the tokens.
 * For bulk data a caller can use takeDataRun instead, which continues at the same position as the
 * tokens, and turn digits into bytes with decodeHex, whose pending half byte carries over from one
 * run to the next.
 */
#include "platform/rtf/rtf_tokenizer.h"

#include "platform/rtf/rtf_hex_digits.h"

#include <array>
#include <limits>

#if defined(__SSE2__)
#include <immintrin.h>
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
// Index it with an unsigned char: a plain char from 0x80 up may be negative.
constexpr std::array<bool, 256> kSpecial = makeSpecial();

inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first byte from p on that ends a text run, or end. Text runs are most of a document's
// bytes (prose and picture hex), so this looks at 16 or 32 bytes a step where the CPU allows.
// Bytes up to 0x0D all end a run: line ends and NUL are the ones that matter, the few others
// (tabs, control bytes) merely start a new run, so one comparison covers them all.
#if defined(__SSE2__)
#if defined(__GNUC__) && !defined(__AVX2__)
__attribute__((target("avx2"))) const char* scanTextAvx2(const char* p, const char* end)
{
    // Returns the first hit, or the start of a tail shorter than 32 bytes that the caller still
    // has to scan.
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    const __m256i low = _mm256_set1_epi8(0x0D);
    while (end - p >= 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // The minimum with 0x0D equals the byte only when the byte is at most 0x0D, compared
        // unsigned: 0x0A matches, 0xE9 does not. A signed comparison would take bytes from 0x80 up
        // for low ones.
        const __m256i hit = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, backslash), _mm256_cmpeq_epi8(v, open)),
            _mm256_or_si256(_mm256_cmpeq_epi8(v, close), _mm256_cmpeq_epi8(_mm256_min_epu8(v, low), v)));
        // Bit i stands for byte i, so the count of trailing zeros is the offset of the first hit:
        // mask 10100 in binary gives 2.
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
        if (mask != 0)
            return p + __builtin_ctz(mask);
        p += 32;
    }
    return p;
}
// Asked once during static initialisation. A scan that ran earlier would see false and simply use
// SSE2.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

inline const char* scanText(const char* p, const char* end)
{
#if defined(__GNUC__) && !defined(__AVX2__)
    // The result may be a hit or just the start of the tail. The loops below look at it again
    // either way, so the two cases need no telling apart.
    if (kHasAvx2 && end - p >= 64)
        p = scanTextAvx2(p, end);
#endif
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    const __m128i low = _mm_set1_epi8(0x0D);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, open)),
            _mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(_mm_min_epu8(v, low), v)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
    // The table does not contain tabs and other control bytes, so in this tail they do not end a
    // run as they do above. Callers must not rely on where such runs are split.
    while (p < end && !kSpecial[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}
#else
inline const char* scanText(const char* p, const char* end)
{
    while (p < end && !kSpecial[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}
#endif

// The first backslash or brace from p on, or end.
inline const char* scanData(const char* p, const char* end)
{
#if defined(__SSE2__)
    // Unlike scanText this does not stop at line ends, so wrapped hex comes back as one run and
    // decodeHex passes over the breaks.
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '\\' && *p != '{' && *p != '}')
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
            // The first byte is already known to be text, so the scan starts after it. Starting on
            // a tab would stop at once, give an empty run and never move on.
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
            // m_pos still points at the backslash; readControl sets it from start.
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
            // Takes at most two digits and leaves anything else for the next token: \'e9 gives
            // 0xE9, \'4 before a letter g gives 4, and no digit at all gives 0.
            while (digits < 2 && m_pos < m_end) {
                const int h = kHexDigit[static_cast<unsigned char>(*m_pos)];
                if (h < 0)
                    break;
                value = value * 16 + h;
                ++m_pos;
                ++digits;
            }
            token.symbol = static_cast<unsigned char>(value);
            return token;
        }
        // Of a CR LF pair only the CR is taken here. next() drops the LF, so the pair makes one
        // paragraph mark.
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
    // Only the reported name is cut; m_pos is already past the whole word, so the excess letters
    // do not turn into text.
    std::size_t length = static_cast<std::size_t>(m_pos - wordStart);
    if (length > kMaxWordLength)
        length = kMaxWordLength;
    token.type = Type::ControlWord;
    token.word = std::string_view(wordStart, length);

    bool negative = false;
    // A hyphen belongs to the number only when a digit follows; otherwise it stays in the input as
    // text.
    if (m_pos < m_end && *m_pos == '-' && m_pos + 1 < m_end && isDigit(m_pos[1])) {
        negative = true;
        ++m_pos;
    }
    if (m_pos < m_end && isDigit(*m_pos)) {
        std::int64_t value = 0;
        while (m_pos < m_end && isDigit(*m_pos)) {
            // Stops adding once the value is past the 32-bit range but still consumes the digits.
            // The largest value reached is 21474836479, which fits in 64 bits. The sign is applied
            // before the clamping, so that -2147483648 survives.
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
    // Just one space is taken; a second one is text.
    if (m_pos < m_end && *m_pos == ' ')
        ++m_pos; // the delimiting space belongs to the control word

    // The raw bytes start right after the delimiting space and may contain braces and backslashes,
    // so they are stepped over here as one token. A missing or negative count gives an empty
    // token, and a count beyond the input is cut to what is left.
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

// Starts where the last token ended, so bytes already returned as text are not in it. The run is
// empty when a backslash or brace comes next.
std::string_view RtfTokenizer::takeDataRun()
{
    const char* start = m_pos;
    m_pos = scanData(m_pos, m_end);
    return std::string_view(start, static_cast<std::size_t>(m_pos - start));
}

// nibble is -1 when no digit is pending, else the high digit left from the call before. "4a6"
// writes 0x4A and leaves 6; a following "f" then completes 0x6F. out needs room for half the
// digits, the pending one included.
char* RtfTokenizer::decodeHex(const char* p, const char* end, char* out, int& nibble)
{
    const auto* in = reinterpret_cast<const unsigned char*>(p);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);
    int hi = nibble;
    for (;;) {
#if defined(__SSE2__)
        // Sixteen digits a step while the data is all digits and pairs start on a step; a line
        // end or any other byte is passed one byte at a time below.
        if (hi < 0) {
            const __m128i zero = _mm_set1_epi8('0');
            const __m128i nine = _mm_set1_epi8(9);
            const __m128i lowerA = _mm_set1_epi8('a');
            const __m128i five = _mm_set1_epi8(5);
            const __m128i caseBit = _mm_set1_epi8(0x20);
            const __m128i ten = _mm_set1_epi8(10);
            const __m128i lowNibble = _mm_set1_epi16(0x00F0);
            while (stop - in >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                const __m128i digit = _mm_sub_epi8(v, zero);
                // The subtraction wraps, so bytes below '0' become large and fail the unsigned
                // test along with those above '9'. The letter test works the same way after
                // folding upper case to lower.
                const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
                const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, caseBit), lowerA);
                const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
                if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
                    break;
                // Digits keep their distance from '0' and letters add ten to theirs: 'c' gives 2 +
                // 10 = 12.
                const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, digit),
                    _mm_andnot_si128(isDigit, _mm_add_epi8(letter, ten)));
                // Byte pairs (high digit first) become one byte in each 16-bit lane.
                const __m128i bytes = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(value, 4), lowNibble), _mm_srli_epi16(value, 8));
                // For "4A" the lane holds 0x0A04: shifted left and masked it gives 0x40, shifted
                // right 0x0A, together 0x4A. No lane exceeds 255, so the saturating pack changes
                // nothing.
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(bytes, bytes));
                out += 8;
                in += 16;
            }
        }
        // One byte at a time up to and including the next byte that is not a digit.
        const auto* const chunkEnd = stop - in > 16 ? in + 16 : stop;
        // Stops after 16 bytes or after a byte that is no digit, so that the fast loop gets
        // another try. While a high digit is pending the fast loop is skipped, because its pairs
        // would be off by one.
        while (in < chunkEnd) {
            const int v = kHexDigit[*in++];
            if (v < 0)
                break;
            if (hi < 0) {
                hi = v;
            } else {
                *out++ = static_cast<char>((hi << 4) | v);
                hi = -1;
            }
        }
        if (in >= stop)
            break;
#else
        while (in < stop) {
            const int v = kHexDigit[*in++];
            if (v < 0)
                continue;
            if (hi < 0) {
                hi = v;
            } else {
                *out++ = static_cast<char>((hi << 4) | v);
                hi = -1;
            }
        }
        break;
#endif
    }
    // An odd last digit goes back to the caller and is not written.
    nibble = hi;
    return out;
}
