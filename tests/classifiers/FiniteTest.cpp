// The finiteness check of loaded weights against std::isfinite, value by value: every kind
// of value at every place of blocks long enough to run the vector loop and its tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "classifiers/Finite.h"

using namespace tavrix;

namespace {

template <typename T, typename Bits>
std::vector<T> Values() {
    using L = std::numeric_limits<T>;
    std::vector<T> v = {0,
                        -T(0),
                        T(1.5),
                        -T(3),
                        L::min(),
                        L::denorm_min(),
                        L::max(),
                        L::lowest(),
                        L::infinity(),
                        -L::infinity(),
                        L::quiet_NaN(),
                        -L::quiet_NaN(),
                        L::signaling_NaN()};
    // A NaN with only the lowest fraction bit set, and the pattern just below infinity's
    // (the largest finite value).
    const T inf = L::infinity();
    Bits infBits;
    std::memcpy(&infBits, &inf, sizeof inf);
    for (const Bits bits : {Bits(infBits | 1), Bits(infBits - 1)}) {
        T x;
        std::memcpy(&x, &bits, sizeof x);
        v.push_back(x);
    }
    return v;
}

template <typename T, typename Bits>
void CheckEveryPlace() {
    for (const T value : Values<T, Bits>()) {
        for (std::size_t n = 1; n <= 19; ++n) {
            for (std::size_t at = 0; at < n; ++at) {
                std::vector<T> block(n, T(0.25));
                block[at] = value;
                EXPECT_EQ(AllFinite(block.data(), n), bool(std::isfinite(value)))
                    << "value " << value << " at " << at << " of " << n;
            }
        }
    }
}

TEST(Finite, DoublesAgreeWithIsFiniteEverywhereInTheBlock) {
    CheckEveryPlace<double, std::uint64_t>();
}

TEST(Finite, FloatsAgreeWithIsFiniteEverywhereInTheBlock) {
    CheckEveryPlace<float, std::uint32_t>();
}

TEST(Finite, AnEmptyBlockIsFinite) {
    EXPECT_TRUE(AllFinite(static_cast<const double*>(nullptr), 0));
    EXPECT_TRUE(AllFinite(static_cast<const float*>(nullptr), 0));
}

}  // namespace
