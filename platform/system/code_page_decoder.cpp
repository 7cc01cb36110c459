/*
 * Maps a Windows code page number to an iconv name and converts one or two bytes of it to a UTF-16
 * code unit. The constructor opens the conversion once, decode uses it for each call and the
 * destructor closes it. An unlisted page and a failed iconv_open both leave the same closed value,
 * which isOpen tests.
 */
#include "platform/system/code_page_decoder.h"

#include <iconv.h>

namespace {

const char* iconvName(int codePage)
{
    switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 866: return "CP866";
    case 10000: return "MACINTOSH";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10007: return "MAC-CYRILLIC";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 20127: return "ASCII";
    default: return nullptr;
    }
}

// The value iconv_open itself returns on failure, so one comparison covers both ways of not being
// open.
const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

} // namespace

bool CodePageDecoder::knows(int codePage) { return iconvName(codePage) != nullptr; }

CodePageDecoder::CodePageDecoder(int codePage)
    : m_conversion(knows(codePage) ? iconv_open("UTF-16LE", iconvName(codePage)) : kClosed)
{
}

CodePageDecoder::~CodePageDecoder()
{
    if (isOpen())
        iconv_close(m_conversion);
}

bool CodePageDecoder::isOpen() const { return m_conversion != kClosed; }

char16_t CodePageDecoder::decode(const unsigned char* bytes, std::size_t count)
{
    // Puts the conversion back to its initial state, so a call does not depend on the one before.
    iconv(m_conversion, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = count;
    std::size_t outLeft = sizeof out;
    if (iconv(m_conversion, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return 0xFFFF;
    // Two bytes are one UTF-16 unit; a surrogate pair would give four.
    if (sizeof out - outLeft != 2)
        return 0xFFFF;
    // Low byte first: 0x42, 0x30 become 0x3042.
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}
