/*
 * Scales a number by a fraction in 64 bits, so the product cannot overflow before the division
 * rounds it.
 */
#include "platform/ole/himetric.h"

#include <cstdint>
#include <limits>

int Himetric::mulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    std::int64_t product = std::int64_t(number) * numerator;
    std::int64_t d = denominator;
    if (d < 0) {
        d = -d;
        product = -product;
    }
    // Adding half rounds the truncating division: 1 * 3 / 2 becomes (3 + 1) / 2 = 2.
    const std::int64_t half = d / 2;
    const std::int64_t result = product >= 0 ? (product + half) / d : -((-product + half) / d);
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}
