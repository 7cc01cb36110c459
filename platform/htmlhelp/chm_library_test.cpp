/*
 * Checks that loading either yields every function pointer or nothing at all, for ChmLibrary and
 * for ChmHtmlHelp on top of it.
 */
#include "platform/htmlhelp/chm_html_help.h"
#include "platform/htmlhelp/chm_library.h"

#include <gtest/gtest.h>

TEST(ChmLibrary, LoadsChmlibBySonameWithAllItsEntryPoints)
{
    // Needs chmlib installed; otherwise the assertion below ends the test before a null library is
    // dereferenced.
    const std::shared_ptr<ChmLibrary> library = ChmLibrary::load();
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->open, nullptr);
    EXPECT_NE(library->close, nullptr);
    EXPECT_NE(library->resolveObject, nullptr);
    EXPECT_NE(library->retrieveObject, nullptr);
    EXPECT_NE(library->enumerate, nullptr);
    EXPECT_NE(ChmHtmlHelp::load(), nullptr);
}

TEST(ChmLibrary, IsUnavailableWhenMissingOrWithoutItsEntryPoints)
{
    EXPECT_EQ(ChmLibrary::load("libdoes-not-exist.so.7"), nullptr);
    EXPECT_EQ(ChmHtmlHelp::load("libdoes-not-exist.so.7"), nullptr);
    // A library that loads but is not chmlib.
    EXPECT_EQ(ChmLibrary::load("libm.so.6"), nullptr);
}
