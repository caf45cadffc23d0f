// Slow literal readings of the shipped feature vector, for byte-for-byte comparisons with the
// extractor: the loci histogram with its count matrices, the ink grid resampled cell by cell
// with the bilinear rule, its 3 x 3 mean window by window, the Sobel (and Roberts) histograms
// zone by zone with atan2 bins, and the block normalisation of Extract.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ImageOps.h"

namespace tavrix::test {

// The loci histogram read literally: padded image, first pass recording left and up counts
// and the run totals, second pass binning every background position.
inline std::vector<double> LiteralLoci(const ByteImage& image, unsigned char background, int p,
                                       int q) {
    const int H = image.m_nRows, W = image.m_nCols;
    auto ink = [&](int i, int j) {  // P(i, j)
        return i >= 1 && j >= 1 && image(i - 1, j - 1) != background;
    };
    std::vector<std::vector<int>> left(H + 1, std::vector<int>(W + 1)), up = left;
    std::vector<int> rowRuns(H + 1, 0), colRuns(W + 1, 0);
    for (int i = 0; i <= H; ++i) {
        for (int j = 0; j <= W; ++j) {
            if (ink(i, j)) continue;
            left[i][j] = rowRuns[i];
            up[i][j] = colRuns[j];
            if (i >= 1 && j < W && ink(i, j + 1)) rowRuns[i] += 1;
            if (j >= 1 && i < H && ink(i + 1, j)) colRuns[j] += 1;
        }
    }
    std::vector<double> cells((p + 1) * (p + 1) * (q + 1) * (q + 1), 0.0);
    for (int i = 0; i <= H; ++i) {
        for (int j = 0; j <= W; ++j) {
            if (ink(i, j)) continue;
            const int L = left[i][j], R = rowRuns[i] - L, U = up[i][j], D = colRuns[j] - U;
            const int Lc = std::min(L, p), Rc = std::min(R, p), Uc = std::min(U, q),
                      Dc = std::min(D, q);
            cells[((Uc * (p + 1) + Lc) * (q + 1) + Dc) * (p + 1) + Rc] += 1;
        }
    }
    return cells;
}

// The gridWidth x gridHeight grid of the image, centred, aspect kept, every cell by the
// bilinear rule at (x / s, y / s) with the upper neighbours clamped; 1 - v when invert.
inline std::vector<double> LiteralGrid(const ByteImage& source, int gridWidth, int gridHeight,
                                       int invert) {
    std::vector<double> grid(std::size_t(gridWidth) * gridHeight, 0.0);
    if (source.empty()) return grid;
    const int W = source.m_nCols, H = source.m_nRows;
    const double s = std::min(double(gridWidth) / W, double(gridHeight) / H) - 1e-10;
    const double sw = W * s, sh = H * s;
    const int x0 = static_cast<int>((gridWidth - sw) * 0.5);
    const int y0 = static_cast<int>((gridHeight - sh) * 0.5);
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const double fy = y / s, fx = x / s;
            const int r0 = static_cast<int>(fy), r1 = std::min(H - 1, r0 + 1);
            const int c0 = static_cast<int>(fx), c1 = std::min(W - 1, c0 + 1);
            const double dy = fy - r0, dx = fx - c0;
            const double a = source(r0, c0) * (1 - dy) + source(r1, c0) * dy;
            const double b = source(r0, c1) * (1 - dy) + source(r1, c1) * dy;
            const double v = a * (1 - dx) + b * dx;
            grid[std::size_t(y0 + y) * gridWidth + x0 + x] = invert ? 1 - v : v;
        }
    }
    return grid;
}

// The 3 x 3 mean of a 64 x 64 grid, window by window; outside positions count as the centre.
inline std::vector<double> LiteralBoxMean(const std::vector<double>& grid) {
    constexpr int N = 64;
    std::vector<double> out(N * N);
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            const double centre = grid[i * N + j];
            double sum = 0;
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int r = i + di, c = j + dj;
                    sum += (r < 0 || r >= N || c < 0 || c >= N) ? centre : grid[r * N + c];
                }
            out[i * N + j] = sum / 9;
        }
    }
    return out;
}

inline int LiteralCentredBin(double gx, double gy) {
    constexpr double kPi = 3.141592653589793;
    double theta = std::atan2(gy, gx);
    if (theta < 0) theta += 2 * kPi;
    return static_cast<int>(theta * 8 / kPi + 0.5) % 16;
}

inline int LiteralSectorBin(double gx, double gy) {
    constexpr double kPi = 3.141592653589793;
    double theta = std::atan2(gy, gx);
    if (theta < 0) theta += 2 * kPi;
    return static_cast<int>(theta * 8 / kPi) % 16;
}

// Zone by zone, row by row: Sobel (and Roberts) of a(r, c), 0 outside N x N; a zero
// gradient adds nothing.
template <typename A>
void LiteralHistograms(const A& a, int N, double* sobel, double* roberts) {
    const int zone = N / 4;
    for (int zr = 0; zr < 4; ++zr) {
        for (int zc = 0; zc < 4; ++zc) {
            const int z = 4 * zr + zc;
            for (int r = zr * zone; r < zr * zone + zone; ++r) {
                for (int c = zc * zone; c < zc * zone + zone; ++c) {
                    const double gx = (a(r - 1, c + 1) + 2 * a(r, c + 1) + a(r + 1, c + 1)) -
                                      (a(r - 1, c - 1) + 2 * a(r, c - 1) + a(r + 1, c - 1));
                    const double gy = (a(r + 1, c - 1) + 2 * a(r + 1, c) + a(r + 1, c + 1)) -
                                      (a(r - 1, c - 1) + 2 * a(r - 1, c) + a(r - 1, c + 1));
                    if (gx != 0 || gy != 0)
                        sobel[16 * z + LiteralCentredBin(gx, gy)] += std::sqrt(gx * gx + gy * gy);
                    if (!roberts) continue;
                    const double g1 = a(r, c) - a(r + 1, c + 1), g2 = a(r, c + 1) - a(r + 1, c);
                    if (g1 != 0 || g2 != 0)
                        roberts[16 * z + LiteralSectorBin(g1, g2)] += std::sqrt(g1 * g1 + g2 * g2);
                }
            }
        }
    }
}

// "Gradient": the Sobel histogram of the 3 x 3 mean of the 64 x 64 ink grid.
inline std::vector<double> LiteralGradient(const ByteImage& image, unsigned char background = 0) {
    const std::vector<double> smooth = LiteralBoxMean(LiteralGrid(image, 64, 64, background));
    auto a = [&](int r, int c) {
        return r < 0 || r >= 64 || c < 0 || c >= 64 ? 0.0 : smooth[r * 64 + c];
    };
    std::vector<double> out(256, 0.0);
    LiteralHistograms(a, 64, out.data(), nullptr);
    return out;
}

// The shipped vector: "Loci81" then "Gradient", each block b scaled to
// scale * b / (sqrt(1 + |b|^2) * 2).
inline std::vector<double> LiteralShippedVector(const ByteImage& image, float scale) {
    std::vector<double> out;
    for (const std::vector<double>& block : {LiteralLoci(image, 0, 2, 2), LiteralGradient(image)}) {
        double sum = 0;
        for (double v : block) sum += v * v;
        const double c = std::sqrt(1 + sum);
        for (double v : block) out.push_back(scale * v / (c * 2));
    }
    return out;
}

// Byte-for-byte equality, naming the first value that differs (as a hexadecimal float).
inline ::testing::AssertionResult SameBytes(const std::vector<double>& got,
                                            const std::vector<double>& expected) {
    if (got.size() != expected.size())
        return ::testing::AssertionFailure()
               << got.size() << " values, expected " << expected.size();
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (std::memcmp(&got[k], &expected[k], sizeof(double)) == 0) continue;
        char a[40], b[40];
        std::snprintf(a, sizeof a, "%a", got[k]);
        std::snprintf(b, sizeof b, "%a", expected[k]);
        return ::testing::AssertionFailure() << "value " << k << " is " << a << ", expected " << b;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tavrix::test
