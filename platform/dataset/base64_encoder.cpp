#include "platform/dataset/base64_encoder.h"

#include <QtGlobal>

#include <array>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif
#include <cstring>

namespace xmldatapacket {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PULTIMP_BASE64_SSSE3 1
// Twelve bytes into sixteen characters a step: the bytes are spread so that each 32-bit lane
// holds one group of three, the four 6-bit values are moved into the four bytes of the lane by
// two multiplications, and each value is turned into its character by adding the offset of its
// range (A-Z, a-z, 0-9, +, /), found by table. Returns how many bytes it took.
__attribute__((target("ssse3"))) qsizetype base64Ssse3(const quint8* from, qsizetype size, char* to)
{
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qsizetype i = 0;
    // Sixteen bytes are loaded for twelve: the last step stops four short of the end.
    for (; i + 16 <= size; i += 12, to += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
        const __m128i values = _mm_or_si128(high, low);
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range)));
    }
    return i;
}
#endif

} // namespace

// Standard Base64 with padding, appended in place: the bodies are most of an export file, and
// Qt's toBase64 makes the writer take nearly twice as long (docs/benchmarks.md). Twelve bits,
// two characters, are looked up at a time where the vector steps do not reach.
void appendBase64(QByteArray& out, QByteArrayView bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const auto kPairs = [] {
        std::array<std::array<char, 2>, 4096> pairs {};
        for (std::size_t i = 0; i < pairs.size(); ++i)
            pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
        return pairs;
    }();
    const qsizetype start = out.size();
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const quint8*>(bytes.data());
    qsizetype i = 0;
#ifdef PULTIMP_BASE64_SSSE3
    static const bool kSsse3 = __builtin_cpu_supports("ssse3");
    if (kSsse3) {
        i = base64Ssse3(from, bytes.size(), to);
        to += i / 3 * 4;
    }
#endif
    for (; i + 3 <= bytes.size(); i += 3) {
        const quint32 triple = (quint32(from[i]) << 16) | (quint32(from[i + 1]) << 8) | from[i + 2];
        std::memcpy(to, kPairs[triple >> 12].data(), 2);
        std::memcpy(to + 2, kPairs[triple & 0xFFF].data(), 2);
        to += 4;
    }
    const qsizetype rest = bytes.size() - i;
    if (rest > 0) {
        const quint32 triple = (quint32(from[i]) << 16) | (rest == 2 ? quint32(from[i + 1]) << 8 : 0);
        to[0] = kAlphabet[(triple >> 18) & 0x3F];
        to[1] = kAlphabet[(triple >> 12) & 0x3F];
        to[2] = rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : '=';
        to[3] = '=';
    }
}

} // namespace xmldatapacket
