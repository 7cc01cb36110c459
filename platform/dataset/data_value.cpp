/*
 * Compares two values by the alternative they hold first and by content only when both hold the
 * same one, giving -1, 0 or 1.
 */
#include "platform/dataset/data_value.h"

#include <cmath>

namespace {

template <typename T> int compareNumbers(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        // NaN is neither less nor greater than a number, so the plain comparison would call it
        // equal to all of them. NaN against 5 gives 1, two NaNs give 0.
        const bool aNan = std::isnan(a);
        const bool bNan = std::isnan(b);
        if (aNan || bNan)
            return int(aNan) - int(bNan);
    }
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int compareValues(const DataValue& a, const DataValue& b)
{
    // The order of the variant's alternatives decides here, so a qint64 9 sorts before a quint64
    // 1.
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    switch (a.index()) {
    case 0:
        return 0;
    case 1:
        return compareNumbers(std::get<qint64>(a), std::get<qint64>(b));
    case 2:
        return compareNumbers(std::get<quint64>(a), std::get<quint64>(b));
    case 3:
        return compareNumbers(std::get<double>(a), std::get<double>(b));
    case 4: {
        const int c = QString::compare(std::get<QString>(a), std::get<QString>(b), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: {
        const int c = std::get<QByteArray>(a).compare(std::get<QByteArray>(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}
