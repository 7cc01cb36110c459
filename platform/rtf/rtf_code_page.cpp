/*
 * Turns RTF charsets into code pages and code pages into lookup tables from bytes to UTF-16. A
 * page's tables are filled once, on its first request, and shared from then on, so iconv is needed
 * only while building. Single bytes, lead bytes and byte pairs have separate tables, the last two
 * being filled for double-byte pages.
 */
#include "platform/rtf/rtf_code_page.h"

#include "platform/ui/windows1252.h"

#include <iconv.h>

#include <map>
#include <mutex>

namespace {

// Null marks a page as unsupported, which makes the lookup fall back to 1252.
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

// A double-byte page must be listed here as well as in the name table, or its lead bytes are taken
// for unmapped single bytes.
bool isDoubleBytePage(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

// Converts up to two bytes with iconv; returns U+FFFF when they are not one BMP character.
char16_t convert(iconv_t cd, const unsigned char* bytes, std::size_t count)
{
    // Returns the converter to its initial state, so an earlier failed conversion cannot affect
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = count;
    std::size_t outLeft = sizeof out;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return 0xFFFF;
    // One BMP character is exactly two bytes of UTF-16; the larger buffer lets a longer result be
    // seen and refused here.
    if (sizeof out - outLeft != 2)
        return 0xFFFF;
    // Joined low byte first, as UTF-16LE lays them out on any host: 0x10 0x04 gives U+0410.
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
}

} // namespace

// An unlisted charset gives 0, which the page lookup below would turn into 1252.
int RtfCodePage::forCharset(int charset)
{
    switch (charset) {
    case 2: return kSymbol;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

const RtfCodePage& RtfCodePage::get(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<RtfCodePage>> pages;
    // Done before the map is consulted, so all unsupported numbers share the 1252 entry.
    if (codePage != kSymbol && !iconvName(codePage))
        codePage = 1252;
    // Held while a page is built, so two threads cannot build it twice. Pages are never removed,
    // which keeps the returned references valid.
    std::lock_guard lock(mutex);
    auto& slot = pages[codePage];
    if (!slot)
        slot.reset(new RtfCodePage(codePage));
    return *slot;
}

RtfCodePage::RtfCodePage(int number) : m_number(number)
{
    // Every byte starts as its own value; Symbol keeps this mapping, and bytes below 0x80 keep it
    // on all pages.
    for (unsigned b = 0; b < 256; ++b)
        m_single[b] = static_cast<char16_t>(b);
    if (number == kSymbol)
        return;
    if (number == 1252) {
        // The program's own table: the same bytes on every system, without the C library.
        for (unsigned b = 0x80; b < 256; ++b)
            m_single[b] = Windows1252::toUnicode(quint8(b)).unicode();
        return;
    }
    iconv_t cd = iconv_open("UTF-16LE", iconvName(number));
    if (cd == reinterpret_cast<iconv_t>(-1))
        return; // the C library lacks it: bytes stay Latin-1
    const bool dbcs = isDoubleBytePage(number);
    for (unsigned b = 0x80; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const char16_t c = convert(cd, &byte, 1);
        // On a double-byte page a byte that is no character alone is taken for a lead byte: in
        // 932, 0xB1 is a katakana letter but 0x81 starts a pair. On other pages it keeps its
        // Latin-1 value.
        if (c != 0xFFFF)
            m_single[b] = c;
        else if (dbcs && b != 0x80 && b != 0xFF)
            m_lead[b] = true;
    }
    if (dbcs) {
        // Indexed directly by lead * 256 + trail: in 932 the pair 0x82 0xA0 is slot 33440 and
        // holds U+3042. Pairs without a character keep U+FFFD.
        m_pairs.assign(65536, u'\uFFFD');
        for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
            if (!m_lead[lead])
                continue;
            for (unsigned trail = 0x40; trail < 0xFF; ++trail) {
                const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                const char16_t c = convert(cd, bytes, 2);
                if (c != 0xFFFF)
                    m_pairs[lead * 256u + trail] = c;
            }
        }
    }
    iconv_close(cd);
}
