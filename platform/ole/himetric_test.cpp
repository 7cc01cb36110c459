/*
 * Runs Himetric::mulDiv over a table of exact, rounded, negative and failing cases; 2540 and 96
 * are the factors that fromPixels and toPixels pass at 96 pixels per inch.
 */
#include "platform/ole/himetric.h"

#include <gtest/gtest.h>

TEST(HimetricTest, MultiplyThenDivideRoundsToNearest)
{
    struct Case {
        int number, numerator, denominator, expected;
    };
    // Both signs of 3 / 2 are listed because integer division truncates toward zero, so a negative
    // product has to be rounded by its magnitude.
    const Case cases[] = {
        {48, 2540, 96, 1270},       // exact
        {1, 2540, 96, 26},          // 26.46 -> 26
        {3, 2540, 96, 79},          // 79.375 -> 79
        {1270, 96, 2540, 48},
        {529, 96, 2540, 20},        // 19.99 -> 20
        {635, 96, 2540, 24},        // 24.0
        {1, 3, 2, 2},               // halves away from zero
        {-1, 3, 2, -2},
        {5, 1, 0, -1},              // no resolution
        {2000000000, 2540, 1, -1},  // does not fit
        {2000000000, 2540, 96, -1},
        {1000000, 2540, 96, 26458333},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Himetric::mulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}
