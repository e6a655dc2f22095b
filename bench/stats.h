// Summaries the benchmarks print.
#pragma once

#include <algorithm>
#include <vector>

struct MedianMax {
    double median, max;
};

inline MedianMax Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}
