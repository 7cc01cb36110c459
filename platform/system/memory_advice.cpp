/*
 * Shrinks the range inward to 2 MB borders before giving the hint.
 */
#include "platform/system/memory_advice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

std::size_t adviseLargePages(void* data, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    if (bytes < 2 * kLarge)
        return 0;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down: 4 MB starting one byte past a border leave a single
    // page of 2 MB.
    const std::uintptr_t first = (begin + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLarge - 1);
    if (last <= first)
        return 0;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    return last - first;
#else
    (void)data;
    (void)bytes;
    return 0;
#endif
}
