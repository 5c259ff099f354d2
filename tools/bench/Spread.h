#pragma once

#include <algorithm>
#include <vector>

// The minimum and the median of a bench's repeated measurements.
struct Spread
{
    double min = 0;
    double median = 0;
};

inline Spread spreadOf(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}
