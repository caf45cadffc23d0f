// Tests of the Kirsch and direction-code features: the blank cases, the border of a fully
// inked working image, the direction codes, the Kirsch maps of a half-inked square worked by
// hand, and the Roberts directions of a vertical edge.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"
#include "features/Kirsch.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::RandomGlyph;

std::vector<double> Codes(ByteImage& image, int zx, int zy, int n) {
    std::vector<double> out(zx * zy * 9, 0.0);
    AddDirectionCodes(image, 0, zx, zy, n, out.data());
    return out;
}

TEST(KirschTest, DirectionCodes) {
    const int cases[][3] = {{0, 0, 0},  {1, 0, 1},   {1, 1, 2},  {0, 1, 3}, {-1, 1, 4},
                            {-1, 0, 5}, {-1, -1, 6}, {0, -1, 7}, {1, -1, 8}};
    for (const auto& c : cases) EXPECT_EQ(DirectionCode(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(KirschTest, BlankRegions) {
    ByteImage blank = FilledImage(50, 40, 0);
    std::vector<double> kirsch(100, -1.0), wdc(256, 0.0);
    KirschZoneSums(blank, 0, kirsch.data());
    for (double v : kirsch) EXPECT_EQ(v, 0.0);
    AddRobertsDirections(blank, 0, wdc.data());
    for (double v : wdc) EXPECT_EQ(v, 0.0);
    struct SCase {
        int zx, zy, n;
    };
    for (SCase c : {SCase{4, 4, 10}, SCase{6, 3, 12}}) {
        const std::vector<double> codes = Codes(blank, c.zx, c.zy, c.n);
        double floor = 0;  // n * n additions of 0.01, in order
        for (int k = 0; k < c.n * c.n; ++k) floor += 0.01;
        for (int z = 0; z < c.zx * c.zy; ++z) {
            EXPECT_EQ(codes[9 * z], floor) << "zone " << z;
            for (int code = 1; code < 9; ++code) EXPECT_EQ(codes[9 * z + code], 0.0);
        }
    }
}

TEST(KirschTest, FullyInkedWorkingImageHasEdgesOnlyAlongTheLastRowAndColumn) {
    ByteImage full = FilledImage(40, 40, 1);  // the working size: used as it is
    const std::vector<double> codes = Codes(full, 4, 4, 10);
    const double r2 = std::sqrt(2.0);
    for (int z = 0; z < 16; ++z) {
        const bool lastColumn = z % 4 == 3, lastRow = z / 4 == 3;
        const int edges = (lastColumn ? 10 : 0) + (lastRow ? 10 : 0) - (lastColumn && lastRow);
        double floor = 0;
        for (int k = 0; k < 100 - edges; ++k) floor += 0.01;
        EXPECT_NEAR(codes[9 * z], floor, 1e-12) << "zone " << z;
        const int down = lastColumn ? (lastRow ? 9 : 10) : 0;   // last column above the corner
        const int along = lastRow ? (lastColumn ? 9 : 10) : 0;  // last row left of the corner
        EXPECT_NEAR(codes[9 * z + 8], down * r2, 1e-12) << "zone " << z;
        EXPECT_NEAR(codes[9 * z + 2], along * r2, 1e-12) << "zone " << z;
        EXPECT_EQ(codes[9 * z + 1], lastColumn && lastRow ? 1.0 : 0.0) << "zone " << z;
        for (int code : {3, 4, 5, 6, 7}) EXPECT_EQ(codes[9 * z + code], 0.0);
    }
}

TEST(KirschTest, WorkingSizeRegionsAreUsedUnscaledAndLeftUnchanged) {
    // Vertical stripes at exactly 72 x 36 and 40 x 40: above the last row every position has
    // (d1, d2) = (1, -1) or (-1, 1), codes 8 and 4 of weight sqrt(2) (the last column, inked,
    // meets the zero beyond it with code 8 too); the last row gives codes 1 and 3.
    for (auto [zx, zy, n] : {std::tuple{6, 3, 12}, std::tuple{4, 4, 10}}) {
        ByteImage stripes = FilledImage(zy * n, zx * n, 0);
        for (int r = 0; r < stripes.m_nRows; ++r)
            for (int c = 0; c < stripes.m_nCols; ++c) stripes(r, c) = c % 2;
        const ByteImage before = stripes;
        const std::vector<double> codes = Codes(stripes, zx, zy, n);
        double diagonal = 0;
        for (int z = 0; z < zx * zy; ++z) diagonal += codes[9 * z + 4] + codes[9 * z + 8];
        EXPECT_NEAR(diagonal, (zy * n - 1) * (zx * n) * std::sqrt(2.0), 1e-9);
        EXPECT_TRUE(
            std::equal(stripes.m_pData, stripes.m_pData + stripes.elementCount(), before.m_pData));
    }
    // After borrowing a region, a call on a region of another size scales into fresh storage.
    std::mt19937 rng(3);
    ByteImage other = RandomGlyph(rng, 30, 50);
    const std::vector<double> first = Codes(other, 4, 4, 10);
    ByteImage same = FilledImage(40, 40, 1);
    Codes(same, 4, 4, 10);
    same.release();
    EXPECT_EQ(Codes(other, 4, 4, 10), first);
}

TEST(KirschTest, KirschMapsOfAHalfInkedSquare) {
    // Columns 0..19 ink. Responses only at grid columns 19 and 20 (zone column 2); per row
    // they give M0 = 1 + 1, M1 = 15 + 15, M2 = 9 + 9, M3 = 9 + 9. The border rows 0 and 39
    // do not count, so zone rows 0 and 4 have 7 interior rows and the others 8.
    ByteImage half = FilledImage(40, 40, 0);
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 20; ++c) half(r, c) = 1;
    std::vector<double> v(100, -1.0);
    KirschZoneSums(half, 0, v.data());
    const double perRow[4] = {2, 30, 18, 18};
    for (int map = 0; map < 4; ++map) {
        for (int zr = 0; zr < 5; ++zr) {
            for (int zc = 0; zc < 5; ++zc) {
                const int rows = zr == 0 || zr == 4 ? 7 : 8;
                const double expected = zc == 2 ? perRow[map] * rows : 0;
                EXPECT_NEAR(v[25 * map + 5 * zr + zc], expected, 1e-6)
                    << "map " << map << " zone " << zr << "," << zc;
            }
        }
    }
}

TEST(KirschTest, RobertsDirectionsOfAVerticalEdge) {
    // Ink on the left half: x = a(r,c) - a(r+1,c+1) > 0 and y = a(r,c+1) - a(r+1,c) = -x on
    // the edge, -45 degrees: the edge of sector bins 13 and 14, which the rounding of the
    // resampled values decides. Zone rows 0..2 lie above the last grid row.
    ByteImage half = FilledImage(64, 64, 0);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 32; ++c) half(r, c) = 1;
    std::vector<double> v(256, 0.0);
    AddRobertsDirections(half, 0, v.data());
    double edge = 0;
    for (int z = 0; z < 12; ++z) {
        for (int bin = 0; bin < 16; ++bin) {
            if (bin == 13 || bin == 14)
                edge += v[16 * z + bin];
            else
                EXPECT_NEAR(v[16 * z + bin], 0.0, 1e-12) << "zone " << z << " bin " << bin;
        }
    }
    EXPECT_GT(edge, 0);
}

}  // namespace
