// Whether a block of stored values holds an infinity or a NaN, asked of every weight of a
// model set as it is loaded. Tested on the bit patterns without a branch per value, so that
// the compiler checks a vector of values at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrix {

namespace detail {

// True when no value's exponent, found in the 32 bits of the pattern from bit kShift on
// (compared 32 bits wide, as every vector unit can), has all of kExponent's bits set.
template <typename T, typename Pattern, int kShift, std::uint32_t kExponent>
bool NoneHasExponent(const T* values, std::size_t n) {
    static_assert(sizeof(T) == sizeof(Pattern));
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Pattern bits;
        std::memcpy(&bits, values + i, sizeof bits);
        const auto word = std::uint32_t(bits >> kShift);
        bad |= std::uint32_t((word & kExponent) == kExponent);
    }
    return bad == 0;
}

}  // namespace detail

// True when none of the n values is an infinity or NaN (the exponent of all ones).
inline bool AllFinite(const double* values, std::size_t n) {
    return detail::NoneHasExponent<double, std::uint64_t, 32, 0x7FF00000u>(values, n);
}

inline bool AllFinite(const float* values, std::size_t n) {
    return detail::NoneHasExponent<float, std::uint32_t, 0, 0x7F800000u>(values, n);
}

}  // namespace tavrix
