// The help window's readers of a help file's own bytes: the contents and index sitemaps, the
// "#SYSTEM" object and the page text decoding, on whatever bytes a damaged .chm holds.
#include "platform/htmlhelp/chm_sitemap.h"
#include "platform/htmlhelp/chm_system_info.h"
#include "platform/htmlhelp/chm_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ChmSitemap sitemap = ChmSitemap::parse(bytes);
    int previous = -1;
    for (const ChmSitemap::Entry& entry : sitemap.entries) {
        if (entry.level < 0 || entry.level > ChmSitemap::kMaxLevel || entry.level > previous + 1)
            __builtin_trap();
        previous = entry.level;
    }
    const ChmSystemInfo info = ChmSystemInfo::parse(bytes);
    (void)info;
    const QString text = chmtext::decodeEntities(chmtext::decodeHtml(bytes));
    (void)text;
    return 0;
}
