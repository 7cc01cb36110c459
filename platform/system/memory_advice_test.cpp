/*
 * Checks how many bytes are advised for ranges at different offsets in one block, and that the
 * block's contents survive all the hints.
 */
#include "platform/system/memory_advice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::size_t kLarge = std::size_t(2) << 20;

// Memory from aligned_alloc must go back through free, not delete.
struct FreeMemory {
    void operator()(unsigned char* p) const { std::free(p); }
};

// The hint covers the whole large pages inside the range, none under two of them, and changes
// no byte.
TEST(MemoryAdvice, TheHintCoversTheWholeLargePagesInsideTheRange)
{
    const std::size_t size = 5 * kLarge;
    // Starting on a 2 MB border makes each case's offset its exact distance from one.
    const std::unique_ptr<unsigned char, FreeMemory> memory(
        static_cast<unsigned char*>(std::aligned_alloc(kLarge, size)));
    ASSERT_NE(memory, nullptr);
    unsigned char* const data = memory.get();
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i * 7);

    struct Case {
        std::size_t offset;
        std::size_t bytes;
        std::size_t advised;
    };
#if defined(__linux__)
    // The last case runs from half a page to two and a half pages, so just the page between
    // borders 1 and 2 is whole.
    const Case cases[] = {
        { 0, 5 * kLarge, 5 * kLarge },
        { 1, 5 * kLarge - 1, 4 * kLarge },
        { 1, 4 * kLarge, 3 * kLarge },
        { 0, 2 * kLarge, 2 * kLarge },
        { 0, 2 * kLarge - 1, 0 },
        { kLarge / 2, 2 * kLarge, kLarge },
    };
#else
    const Case cases[] = { { 0, 5 * kLarge, 0 } };
#endif
    for (const Case& c : cases)
        EXPECT_EQ(adviseLargePages(data + c.offset, c.bytes), c.advised) << c.offset << " " << c.bytes;

    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(data[i], static_cast<unsigned char>(i * 7)) << i;
}

} // namespace
