/*
 * Maps RTF font charsets to Windows code page numbers and builds the tables that turn a page's
 * bytes into UTF-16 units. A charset goes through forCharset, and the resulting number through
 * get, which builds the page on first request under a mutex and keeps it for the life of the
 * process. The constructor fills the tables and nothing changes them later, so a returned
 * reference is read without the lock.
 */
#include "platform/rtf/rtf_code_page.h"

#include "platform/system/code_page_decoder.h"
#include "platform/ui/windows1252.h"

#include <map>
#include <mutex>

namespace {

bool isDoubleBytePage(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

} // namespace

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
    // Replacing the number before the lookup lets unknown pages share the 1252 entry, so odd
    // numbers in documents cannot grow the map.
    if (codePage != kSymbol && !CodePageDecoder::knows(codePage))
        codePage = 1252;
    std::lock_guard lock(mutex);
    auto& slot = pages[codePage];
    if (!slot)
        slot.reset(new RtfCodePage(codePage));
    return *slot;
}

RtfCodePage::RtfCodePage(int number) : m_number(number)
{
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
    CodePageDecoder decoder(number);
    if (!decoder.isOpen())
        return; // the system lacks it: bytes stay Latin-1
    const bool dbcs = isDoubleBytePage(number);
    for (unsigned b = 0x80; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const char16_t c = decoder.decode(&byte, 1);
        // 0xFFFF means the byte alone gives no character. On a double-byte page that marks a lead
        // byte; elsewhere the Latin-1 value set above stays.
        if (c != 0xFFFF)
            m_single[b] = c;
        else if (dbcs && b != 0x80 && b != 0xFF)
            m_lead[b] = true;
    }
    if (dbcs) {
        m_pairs.assign(65536, u'\uFFFD');
        for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
            if (!m_lead[lead])
                continue;
            for (unsigned trail = 0x40; trail < 0xFF; ++trail) {
                const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
                const char16_t c = decoder.decode(bytes, 2);
                // For the bytes 0x82 0xA0 the index is 130 * 256 + 160 = 33440, as pair() computes
                // it.
                if (c != 0xFFFF)
                    m_pairs[lead * 256u + trail] = c;
            }
        }
    }
}
