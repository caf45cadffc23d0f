// The quantised network's forward pass written out the plain way, from the stored numbers
// in record order: planes channel by channel, explicit zero padding, every sum in 64 bits,
// the requantisation as the exact rounding of v * multiplier / 2^shift (half up). Shared by
// the classifier tests and the tests on the shipped sets.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "classifiers/QuantConvNet.h"

namespace tavrix::test {

// floor(v * m / 2^sh + 1/2) clamped to 0 .. 255 for v > 0; 0 for v <= 0.
inline int ReferenceByte(std::int64_t v, std::int64_t m, int sh) {
    if (v <= 0) return 0;
    // The product is formed in 128 bits because two 64-bit factors can exceed a 64-bit integer.
    const __int128 num = __int128(v) * m;
    const __int128 den = __int128(1) << sh;
    // Adding the half is done in integers by doubling both sides. With num = 3 and den = 2 this is
    // (6 + 2) / 4 = 2, so 1.5 goes up; with num = 5 and den = 4 it is 14 / 8 = 1.
    const __int128 q = (2 * num + den) / (2 * den);  // non-negative: division floors
    return q > 255 ? 255 : int(q);
}

inline std::vector<double> QuantReference(const CQuantConvNet& net, const double* grid) {
    const SConvShape& s = net.Shape();
    const int L = int(s.channels.size());
    int C = 1, S = kConvGridSide;
    std::vector<std::int64_t> maps(kConvGridValues);
    for (int i = 0; i < kConvGridValues; ++i) {
        // std::round takes halves away from zero, and the clamp below then turns negative inputs
        // into 0.
        const double v = std::round(grid[i] * net.InputLevels());
        maps[std::size_t(i)] = std::int64_t(std::clamp(v, 0.0, 255.0));
    }
    for (int k = 0; k < L; ++k) {
        const SQuantLayer& q = net.Layer(k);
        // An odd S loses its last row and column in the pooling, though they still enter the sums
        // beside them: S = 5 gives H = 2, cy stops at 3 and yy still reaches 4.
        const int O = s.channels[std::size_t(k)], H = S / 2;
        std::vector<std::int64_t> next(std::size_t(O) * H * H);
        for (int o = 0; o < O; ++o)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < H; ++x) {
                    // All four sums may be negative, and a start at 0 would hide their real
                    // maximum, which the bias can still lift above zero.
                    std::int64_t best = INT64_MIN;
                    for (int py = 0; py < 2; ++py)
                        for (int px = 0; px < 2; ++px) {
                            const int cy = 2 * y + py, cx = 2 * x + px;
                            std::int64_t sum = 0;
                            for (int c = 0; c < C; ++c)
                                for (int ky = 0; ky < 3; ++ky)
                                    for (int kx = 0; kx < 3; ++kx) {
                                        const int yy = cy + ky - 1, xx = cx + kx - 1;
                                        // Leaving a term out equals adding a zero from the
                                        // padding.
                                        if (yy < 0 || yy >= S || xx < 0 || xx >= S) continue;
                                        sum += std::int64_t(q.weights[std::size_t(
                                                   ((o * C + c) * 3 + ky) * 3 + kx)]) *
                                               maps[std::size_t((c * S + yy) * S + xx)];
                                    }
                            best = std::max(best, sum);
                        }
                    // The bias is the same for the four pooled positions, so adding it once after
                    // the maximum gives the same value as adding it to each sum.
                    next[std::size_t((o * H + y) * H + x)] =
                        ReferenceByte(best + q.biases[std::size_t(o)], q.multipliers[std::size_t(o)],
                                      q.shifts[std::size_t(o)]);
                }
        // C and S must change together with maps, since the index arithmetic of the next layer
        // depends on both.
        maps.swap(next);
        C = O;
        S = H;
    }
    const SQuantLayer& qh = net.Layer(L);
    std::vector<std::int64_t> hidden(std::size_t(s.nHidden));
    for (int u = 0; u < s.nHidden; ++u) {
        std::int64_t sum = qh.biases[std::size_t(u)];
        // The maps are read flat, channel after channel, so each hidden unit owns maps.size()
        // consecutive weights.
        for (std::size_t i = 0; i < maps.size(); ++i)
            sum += std::int64_t(qh.weights[std::size_t(u) * maps.size() + i]) * maps[i];
        hidden[std::size_t(u)] =
            ReferenceByte(sum, qh.multipliers[std::size_t(u)], qh.shifts[std::size_t(u)]);
    }
    const SQuantLayer& qo = net.Layer(L + 1);
    std::vector<double> out(std::size_t(s.nOutputs));
    for (int j = 0; j < s.nOutputs; ++j) {
        std::int64_t sum = qo.biases[std::size_t(j)];
        for (int u = 0; u < s.nHidden; ++u)
            sum += std::int64_t(qo.weights[std::size_t(j * s.nHidden + u)]) * hidden[std::size_t(u)];
        // The output sums are not cut to bytes; their sign and size survive into the softmax.
        out[std::size_t(j)] = double(qo.scales[std::size_t(j)]) * double(sum);
    }
    // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow and total is at
    // least 1.
    const double m = *std::max_element(out.begin(), out.end());
    double total = 0.0;
    for (double& v : out) total += (v = std::exp(v - m));
    for (double& v : out) v /= total;
    return out;
}

}  // namespace tavrix::test
