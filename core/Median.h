// The middle value of a list of measures, as the page's measures take it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tavrix {

// The middle value of v (the upper of the two middle ones of an even count), v reordered; v
// holds one value at least.
template <class T>
T Median(std::vector<T>& v) {
    const auto middle = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

}  // namespace tavrix
