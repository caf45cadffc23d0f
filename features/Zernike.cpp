// Zernike moments over a fixed 91 x 91 frame. The basis is computed once from the radial
// polynomials with exact integer coefficients; a moment is then a weighted sum over the
// frame, taken only over the grid's non-zero cells (the others add exact zeros).
#include "features/Zernike.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "features/FeatureExtractor.h"

namespace tavrix::features {

namespace {

constexpr int kGrid = 64;
constexpr int kOffset = 13;  // first frame row and column of the grid

std::int64_t Factorial(int k) {
    std::int64_t f = 1;
    for (int i = 2; i <= k; ++i) f *= i;
    return f;
}

CVector<CVector<CMatrix<SCmplx>>> BuildBasis() {
    constexpr int N = kZernikeFrame;
    CVector<CVector<CMatrix<SCmplx>>> basis;
    RequireAllocated(basis.init(kZernikeOrders));
    for (int n = 1; n <= kZernikeOrders; ++n) {
        RequireAllocated(basis[n - 1].init(n + 1));
        for (auto& matrix : basis[n - 1]) RequireAllocated(matrix.init(N, N));
    }
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            const double x = (c - 45.5) / 45.5, y = (r - 45.5) / 45.5;
            const double theta = std::atan2(y, x);
            for (int n = 1; n <= kZernikeOrders; ++n) {
                for (int m = -n; m <= n; m += 2) {
                    const double R = zer_pol_R(n, m, x, y);
                    basis[n - 1][(m + n) / 2](r, c) = {R * std::cos(m * theta),
                                                       R * std::sin(m * theta)};
                }
            }
        }
    }
    return basis;
}

}  // namespace

double zer_pol_R(int n, int m, double x, double y) {
    const int a = std::abs(m);
    const double d = x * x + y * y;
    if (d > 1.000001) return 0;
    double sum = 0;
    for (int s = 0; s <= (n - a) / 2; ++s) {
        const std::int64_t coefficient =
            Factorial(n - s) /
            (Factorial(s) * Factorial((n + a) / 2 - s) * Factorial((n - a) / 2 - s));
        const double sign = s % 2 ? -1.0 : 1.0;
        sum += sign * double(coefficient) * std::pow(d, n / 2.0 - s);
    }
    return sum;
}

const CVector<CVector<CMatrix<SCmplx>>>& ZernikeBasis() {
    // Made by the first call (the others wait for it), never changed after.
    static const CVector<CVector<CMatrix<SCmplx>>> kBasis = BuildBasis();
    return kBasis;
}

void ZernikeMagnitudes(const ByteImage& image, unsigned char background, double* out) {
    const auto& basis = ZernikeBasis();
    const auto grid = SampleToGrid(image, kGrid, kGrid, background);
    // The non-zero cells of the frame, in raster order: frame offset and weight.
    std::vector<std::pair<int, double>> cells;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j)
            if (const double f = grid[i * kGrid + j]; f != 0)
                cells.emplace_back((kOffset + i) * kZernikeFrame + kOffset + j, f);
    int v = 0;
    for (int n = 1; n <= kZernikeOrders; ++n) {
        const double factor = n / std::numbers::pi;
        for (int k = 0; k <= n; ++k) {
            const SCmplx* V = basis[n - 1][k].m_pData;
            double re = 0, im = 0;
            for (const auto& [at, f] : cells) {
                re += f * V[at].re;
                im += f * V[at].im;
            }
            re *= factor;
            im = -im * factor;
            out[v++] = std::sqrt(re * re + im * im);
        }
    }
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::ZernikeMoment(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::ZernikeMagnitudes(*region, m_byBackground, Block(119));
    return 119;
}

}  // namespace tavrix
