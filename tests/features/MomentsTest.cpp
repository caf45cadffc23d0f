// Tests of the moment features: the sector rule (the single-precision rounding of the angle
// decides the corners of a 3 x 3 image), the sector shares of a small image by hand, and the
// Hu invariants of the worked bar with their transposition and translation invariance.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"
#include "features/Moments.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::ImageFromRows;
using tavrix::test::RandomGlyph;

TEST(MomentsTest, SectorsOfTheThreeByThreePositions) {
    struct SCase {
        int x, y, sector;
    };
    // Centre (1, 1); the corners lie on the diagonals and fall by the float angle:
    // (2, 2) just above 45, (0, 2) above 135, (0, 0) below 225, (2, 0) below 315 degrees.
    const SCase cases[] = {{1, 1, 4}, {2, 1, 0}, {0, 1, 4}, {1, 0, 6}, {1, 2, 2},
                           {2, 2, 1}, {0, 2, 3}, {0, 0, 4}, {2, 0, 6}};
    for (const SCase& c : cases)
        EXPECT_EQ(MomentSector(c.x - 1, c.y - 1), c.sector) << "(" << c.x << ", " << c.y << ")";
    // Off the axes and diagonals: plain 45-degree sectors.
    EXPECT_EQ(MomentSector(3, 1), 0);
    EXPECT_EQ(MomentSector(1, 3), 1);
    EXPECT_EQ(MomentSector(-1, 3), 2);
    EXPECT_EQ(MomentSector(-3, 1), 3);
    EXPECT_EQ(MomentSector(-3, -1), 4);
    EXPECT_EQ(MomentSector(-1, -3), 5);
    EXPECT_EQ(MomentSector(1, -3), 6);
    EXPECT_EQ(MomentSector(3, -1), 7);
}

TEST(MomentsTest, SectorSharesOfABlankThreeByThreeImage) {
    std::vector<double> out(24, 0.0);
    SectorMoments(FilledImage(3, 3, 0), out.data());
    const double r2 = std::sqrt(2.0f), S = 4 + 4 * r2, M = S / 9;
    // Sector members (distances): 0 {1}, 1 {r2}, 2 {1}, 3 {r2}, 4 {r2, 1, 0}, 6 {1, r2}.
    const std::vector<std::vector<double>> members = {{1},        {r2}, {1},     {r2},
                                                      {r2, 1, 0}, {},   {1, r2}, {}};
    double T = 0;
    for (const auto& m : members)
        for (double d : m) T += (d - M) * (d - M);
    for (int s = 0; s < 8; ++s) {
        double sum = 0, dev = 0;
        for (double d : members[s]) sum += d;
        const double mean = members[s].empty() ? 0 : sum / members[s].size();
        for (double d : members[s]) dev += (d - mean) * (d - mean);
        EXPECT_DOUBLE_EQ(out[3 * s], members[s].size() / 9.0) << "sector " << s;
        EXPECT_NEAR(out[3 * s + 1], sum / S, 1e-15) << "sector " << s;
        EXPECT_NEAR(out[3 * s + 2], dev / T, 1e-15) << "sector " << s;
    }
}

TEST(MomentsTest, SectorMomentsTakeOnlyValueZeroPixels) {
    std::vector<double> out(24, 0.0);
    SectorMoments(FilledImage(6, 4, 1), out.data());
    for (double v : out) EXPECT_EQ(v, 0.0);
    // Shares of the pixel counts add up to 1 on any image with a value-0 pixel.
    std::mt19937 rng(8);
    SectorMoments(RandomGlyph(rng, 30, 20), out.data());
    double counts = 0, sums = 0, devs = 0;
    for (int s = 0; s < 8; ++s) {
        counts += out[3 * s];
        sums += out[3 * s + 1];
        devs += out[3 * s + 2];
    }
    EXPECT_NEAR(counts, 1, 1e-12);
    EXPECT_NEAR(sums, 1, 1e-12);
    EXPECT_LE(devs, 1 + 1e-12);  // within-sector spread never exceeds the total spread
}

std::vector<double> Hu(const ByteImage& image) {
    std::vector<double> out(7, -1.0);  // -1: not written
    HuMoments(image, 0, out.data());
    return out;
}

TEST(MomentsTest, HuValuesOfTheWorkedCases) {
    const std::vector<double> bar = Hu(ImageFromRows({"#####"}));
    EXPECT_DOUBLE_EQ(bar[0], 0.4);
    EXPECT_DOUBLE_EQ(bar[1], 0.16);
    for (int k = 2; k < 7; ++k) EXPECT_NEAR(bar[k], 0, 1e-15) << "phi" << k + 1;
    for (double v : Hu(ImageFromRows({"...", ".#.", "..."}))) EXPECT_EQ(v, 0.0);
    for (double v : Hu(FilledImage(4, 5, 0))) EXPECT_EQ(v, -1.0) << "no ink writes nothing";
}

TEST(MomentsTest, HuValuesAreInvariantUnderTranspositionAndTranslation) {
    std::mt19937 rng(21);
    for (int k = 0; k < 10; ++k) {
        const ByteImage glyph = RandomGlyph(rng, 30 + k, 22);
        const std::vector<double> hu = Hu(glyph), transposed = Hu(tavrix::test::Transposed(glyph));
        ByteImage shifted = FilledImage(glyph.m_nRows + 9, glyph.m_nCols + 4, 0);
        for (int r = 0; r < glyph.m_nRows; ++r)
            for (int c = 0; c < glyph.m_nCols; ++c) shifted(r + 7, c + 3) = glyph(r, c);
        const std::vector<double> moved = Hu(shifted);
        for (int i = 0; i < 7; ++i) {
            const double tolerance = 1e-9 * std::max(1e-6, std::fabs(hu[i]));
            EXPECT_NEAR(transposed[i], i < 6 ? hu[i] : -hu[i], tolerance) << "phi" << i + 1;
            EXPECT_NEAR(moved[i], hu[i], tolerance) << "phi" << i + 1;
        }
        EXPECT_NE(hu[6], 0.0);
    }
}

}  // namespace
