// Whether a block of stored values holds an infinity or a NaN, asked of every weight of a
// model set as it is loaded. Tested on the bit patterns without a branch per value, so that
// the compiler checks a vector of values at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrix {

namespace detail {

// True when no value's exponent, found in the Word of the pattern from bit kShift on, has
// all of kExponent's bits set. A 32-bit Word is compared as every vector unit can; a 64-bit
// one in one instruction a vector where the unit compares 64 bits wide.
template <typename T, typename Pattern, typename Word, int kShift, Word kExponent>
bool NoneHasExponent(const T* values, std::size_t n) {
    static_assert(sizeof(T) == sizeof(Pattern));
    Word bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Pattern bits;
        std::memcpy(&bits, values + i, sizeof bits);
        const auto word = Word(bits >> kShift);
        bad |= Word((word & kExponent) == kExponent);
    }
    return bad == 0;
}

}  // namespace detail

// True when none of the n values is an infinity or NaN (the exponent of all ones).
inline bool AllFinite(const double* values, std::size_t n) {
    return detail::NoneHasExponent<double, std::uint64_t, std::uint32_t, 32, 0x7FF00000u>(values,
                                                                                         n);
}

inline bool AllFinite(const float* values, std::size_t n) {
    return detail::NoneHasExponent<float, std::uint32_t, std::uint32_t, 0, 0x7F800000u>(values, n);
}

// AllFinite with the whole 64-bit patterns compared: for code built for a vector unit that
// compares 64 bits wide (AVX2), where it takes fewer instructions a value.
inline bool AllFinite64(const double* values, std::size_t n) {
    return detail::NoneHasExponent<double, std::uint64_t, std::uint64_t, 0,
                                   0x7FF0000000000000u>(values, n);
}

}  // namespace tavrix
