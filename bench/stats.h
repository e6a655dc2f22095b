// Summaries the benchmarks print.
#pragma once

#include <algorithm>
#include <vector>

struct MedianMax {
    double median, p90, max;
};

// Sorts a copy. For 15 values, the median is v[7] and p90 is v[13].
inline MedianMax Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)], v.back()};
}
