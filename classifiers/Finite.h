// Whether a block of stored values holds an infinity or a NaN, asked of every weight of a
// model set as it is loaded. Tested on the bit patterns without a branch per value, so that
// the compiler checks a vector of values at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrix {

// True when none of the n values has the all-ones exponent of an infinity or NaN.
inline bool AllFinite(const double* values, std::size_t n) {
    // The exponent lies in the upper half of the bit pattern: compared 32 bits wide, as
    // every vector unit can.
    constexpr std::uint32_t kExponent = 0x7FF00000u;
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        const auto high = std::uint32_t(bits >> 32);
        bad |= std::uint32_t((high & kExponent) == kExponent);
    }
    return bad == 0;
}

inline bool AllFinite(const float* values, std::size_t n) {
    constexpr std::uint32_t kExponent = 0x7F800000u;
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        bad |= std::uint32_t((bits & kExponent) == kExponent);
    }
    return bad == 0;
}

}  // namespace tavrix
