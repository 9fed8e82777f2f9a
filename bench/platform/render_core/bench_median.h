// The middle value of a benchmark's per-iteration figures (0 for none): a
// change of machine load during the run moves it less than the mean.
#pragma once

#include <algorithm>
#include <vector>

namespace pv_bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace pv_bench
