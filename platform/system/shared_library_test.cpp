/*
 * Loads a real library and calls into it, then asks for a library and a function that do not
 * exist.
 */
#include "platform/system/shared_library.h"

#include <gtest/gtest.h>

namespace {

// The C library's maths, which every Linux system has as a library of its own.
constexpr const char* kMaths = "libm.so.6";

TEST(SharedLibrary, LoadsByNameAndHandsOutFunctionsThatCanBeCalled)
{
    const std::unique_ptr<SharedLibrary> library = SharedLibrary::load(kMaths);
    ASSERT_NE(library, nullptr);
    // The target's type is what lookUp casts to, so it must match the function's real signature.
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(library->lookUp("cos", cosine));
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNoneAndLeavesTheTargetAlone)
{
    EXPECT_EQ(SharedLibrary::load("libdoes-not-exist.so.7"), nullptr);
    const std::unique_ptr<SharedLibrary> library = SharedLibrary::load(kMaths);
    ASSERT_NE(library, nullptr);
    int (*function)(int) = nullptr;
    // The maths library has no such function, so the pointer must keep its null.
    EXPECT_FALSE(library->lookUp("chm_open", function));
    EXPECT_EQ(function, nullptr);
}

} // namespace
