// Tests of the Zernike moments: identities of the radial polynomial, the basis on the frame,
// the equal magnitudes of +m and -m, and a comparison with the literal sum over the whole
// 91 x 91 frame (the method sums only the non-zero grid cells).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"
#include "features/Zernike.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::RandomGlyph;

TEST(ZernikeTest, RadialPolynomialIdentities) {
    // All five points lie inside the unit disk, where the closed forms below hold. The farthest is
    // (0.6, -0.7) with r2 = 0.36 + 0.49 = 0.85, which makes R(2, 0) = 2 * 0.85 - 1 = 0.7.
    const double points[][2] = {{0.1, 0.2}, {-0.5, 0.3}, {0.6, -0.7}, {0.0, 0.9}, {0.3, 0.0}};
    for (const auto& p : points) {
        const double x = p[0], y = p[1];
        const double r2 = x * x + y * y, rho = std::sqrt(r2);
        EXPECT_NEAR(zer_pol_R(2, 0, x, y), 2 * r2 - 1, 1e-14);
        EXPECT_NEAR(zer_pol_R(1, 1, x, y), rho, 1e-14);
        EXPECT_NEAR(zer_pol_R(1, -1, x, y), rho, 1e-14);
        EXPECT_NEAR(zer_pol_R(4, 0, x, y), 6 * r2 * r2 - 6 * r2 + 1, 1e-14);
        EXPECT_NEAR(zer_pol_R(3, 1, x, y), 3 * rho * r2 - 2 * rho, 1e-14);
        EXPECT_NEAR(zer_pol_R(4, 2, x, y), 4 * r2 * r2 - 3 * r2, 1e-14);
        EXPECT_NEAR(zer_pol_R(14, 14, x, y), std::pow(rho, 14), 1e-14);
    }
}

TEST(ZernikeTest, RadialPolynomialIsOneOnTheCircleAndZeroOutside) {
    for (int n = 1; n <= 14; ++n) {
        // n - |m| has to be even, hence the step of 2: n = 3 gives m = -3, -1, 1, 3.
        for (int m = -n; m <= n; m += 2) {
            // The coefficients of order 14 reach 14! / (7! 7!) scale: exact integers needed.
            EXPECT_NEAR(zer_pol_R(n, m, 1.0, 0.0), 1.0, 1e-9) << n << "," << m;
            EXPECT_NEAR(zer_pol_R(n, m, 0.6, 0.8), 1.0, 1e-9) << n << "," << m;
            // 0.64 + 0.36012 = 1.00012 is past the disk's tolerance, so the result must be exactly
            // 0, not merely small.
            EXPECT_EQ(zer_pol_R(n, m, 0.8, 0.6001), 0.0) << n << "," << m;
            EXPECT_EQ(zer_pol_R(n, m, -1.0, -1.0), 0.0) << n << "," << m;
        }
    }
    // The tolerance of the disk: 1.000001 still counts as inside.
    EXPECT_NEAR(zer_pol_R(2, 0, std::sqrt(1.0000005), 0), 1.000001, 1e-9);
}

TEST(ZernikeTest, BasisHasTheFrameShapeAndVanishesInTheCorners) {
    const auto& basis = ZernikeBasis();
    ASSERT_EQ(basis.size(), 14);
    for (int n = 1; n <= 14; ++n) {
        // Order n sits at index n - 1 and repetition m at k = (m + n) / 2, so n + 1 matrices cover
        // -n to n.
        ASSERT_EQ(basis[n - 1].size(), n + 1);
        for (int k = 0; k <= n; ++k) {
            const CMatrix<SCmplx>& V = basis[n - 1][k];
            ASSERT_EQ(V.m_nRows, 91);
            ASSERT_EQ(V.m_nCols, 91);
            // Pixel (0, 0) maps to x = y = -1, so r2 = 2. Even (90, 90), at 44.5 / 45.5 = 0.978 on
            // both axes, has r2 = 1.91 and lies outside the disk.
            for (auto [r, c] : {std::pair{0, 0}, {0, 90}, {90, 0}, {90, 90}}) {
                EXPECT_EQ(V(r, c).re, 0.0);
                EXPECT_EQ(V(r, c).im, 0.0);
            }
        }
    }
    // One value by hand: n = 2, m = 2 at row 45, column 60.
    const double x = (60 - 45.5) / 45.5, y = (45 - 45.5) / 45.5, theta = std::atan2(y, x);
    // For n = m = 2 the radial part is rho squared, so no root is taken; here it is about 0.1017.
    const double R = (x * x + y * y);
    EXPECT_NEAR(basis[1][2](45, 60).re, R * std::cos(2 * theta), 1e-14);
    EXPECT_NEAR(basis[1][2](45, 60).im, R * std::sin(2 * theta), 1e-14);
}

// Orders 1 to 14 hold n + 1 values each: 2 + 3 + ... + 15 = 119. A magnitude can't be negative, so
// a slot left at -1 shows up as a failure.
std::vector<double> Zernike(const ByteImage& image) {
    std::vector<double> out(119, -1.0);
    ZernikeMagnitudes(image, 0, out.data());
    return out;
}

// The moments read literally: the 91 x 91 frame with the grid at 13 .. 76, summed whole.
std::vector<double> LiteralZernike(const ByteImage& image) {
    const auto grid = SampleToGrid(image, 64, 64, 0);
    std::vector<double> frame(91 * 91, 0.0);
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) frame[(13 + i) * 91 + 13 + j] = grid[i * 64 + j];
    std::vector<double> out;
    for (int n = 1; n <= 14; ++n) {
        for (int m = -n; m <= n; m += 2) {
            double re = 0, im = 0;
            for (int r = 0; r < 91; ++r) {
                for (int c = 0; c < 91; ++c) {
                    const double x = (c - 45.5) / 45.5, y = (r - 45.5) / 45.5;
                    // The grid's first cell, at frame position (13, 13), has x = y = -32.5 / 45.5
                    // = -0.714 and r2 = 1.02, so R is 0 and the cell adds nothing.
                    const double R = zer_pol_R(n, m, x, y), theta = std::atan2(y, x);
                    re += frame[r * 91 + c] * R * std::cos(m * theta);
                    // Subtracted because the moment uses the conjugate of the basis; the sign
                    // doesn't change the magnitude.
                    im -= frame[r * 91 + c] * R * std::sin(m * theta);
                }
            }
            re *= n / std::numbers::pi;
            im *= n / std::numbers::pi;
            out.push_back(std::sqrt(re * re + im * im));
        }
    }
    return out;
}

TEST(ZernikeTest, BlankRegionGivesZeros) {
    for (double v : Zernike(FilledImage(30, 20, 0))) EXPECT_EQ(v, 0.0);
}

TEST(ZernikeTest, MatchesTheLiteralFrameSumAndPairsOfRepetitions) {
    std::mt19937 rng(17);
    for (auto [rows, cols] : {std::pair{50, 40}, {12, 30}, {64, 64}, {1, 1}}) {
        const ByteImage glyph = RandomGlyph(rng, rows, cols);
        const std::vector<double> got = Zernike(glyph), literal = LiteralZernike(glyph);
        // The bound grows with the magnitude but stays at 1e-9 near 0, where a purely relative one
        // would demand exact equality.
        for (int k = 0; k < 119; ++k)
            EXPECT_NEAR(got[k], literal[k], 1e-9 * (1 + literal[k]))
                << rows << "x" << cols << " " << k;
        int v = 0;  // first value of order n
        for (int n = 1; n <= 14; ++n) {
            // Places k and n - k hold opposite repetitions, whose moments are conjugates for a
            // real image, so the magnitudes agree up to rounding. With n = 3, v is 5 and k = 1
            // compares m = -1 at index 6 with m = 1 at index 7. For even n, k = n / 2 meets
            // itself.
            for (int k = 0; k <= n; ++k)
                EXPECT_NEAR(got[v + k], got[v + n - k], 1e-9 * (1 + got[v + k]))
                    << "order " << n << " repetition " << -n + 2 * k;
            v += n + 1;
        }
    }
}

}  // namespace
