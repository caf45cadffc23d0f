// Tests of the profile, projection, size and zoning features on images with known answers:
// the worked column counts, the band rows, the contour differences of a diagonal, the sums
// of an inverted grid and the margins of the zoning grid.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"
#include "features/Profiles.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::ImageFromRows;

// An image of `rows` rows whose column x holds counts[x] ink pixels from the top.
ByteImage ColumnCounts(const std::vector<int>& counts, int rows) {
    ByteImage image = FilledImage(rows, static_cast<int>(counts.size()), 0);
    for (std::size_t x = 0; x < counts.size(); ++x)
        for (int y = 0; y < counts[x]; ++y) image(y, static_cast<int>(x)) = 1;
    return image;
}

std::vector<double> Profile(const ByteImage& image) {
    std::vector<double> out(7, 0.0);
    ColumnProfile(image, 0, out.data());
    return out;
}

TEST(ProfilesTest, ProfileOfTheWorkedColumnCounts) {
    // a = (0, 3, 1, 4, 0): m = 8, h = 2, q = 1; peaks at x = 1 (left) and x = 3 (right).
    const std::vector<double> v = Profile(ColumnCounts({0, 3, 1, 4, 0}, 4));
    EXPECT_DOUBLE_EQ(v[0], std::sqrt(1.0 + 4 + 0 + 9 + 1) / 8);
    EXPECT_DOUBLE_EQ(v[1], 3.0 / 8);
    EXPECT_DOUBLE_EQ(v[2], 5.0 / 8);
    EXPECT_DOUBLE_EQ(v[3], 0.375);
    EXPECT_DOUBLE_EQ(v[4], 0.5);
    // Four rows: both bands cover the whole image, 8 ink of 20 each time.
    EXPECT_DOUBLE_EQ(v[5], 0.4);
    EXPECT_DOUBLE_EQ(v[6], 0.4);
}

TEST(ProfilesTest, ProfileOfAMiddleColumn) {
    // Width 3, only the middle column inked (k = 5): the middle column is the right half's peak.
    const std::vector<double> v = Profile(ColumnCounts({0, 5, 0}, 5));
    const int q = 5 / 3;
    EXPECT_DOUBLE_EQ(v[0], std::sqrt(double(q * q + (5 - q) * (5 - q) + q * q)) / 5);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(v[3], 0);
    EXPECT_EQ(v[4], 1);
    for (double x : Profile(FilledImage(5, 3, 0))) EXPECT_EQ(x, 0.0) << "no ink writes nothing";
}

TEST(ProfilesTest, ProfileBandsAreNineTopRowsAndEightBottomRows) {
    struct SCase {
        int inkRow;
        double top, both;
    };
    // 20 rows x 4 columns, one inked row: top band rows 0..8 (36 pixels), bottom 12..19 (32).
    const SCase cases[] = {{0, 4.0 / 36, 4.0 / 68}, {8, 4.0 / 36, 4.0 / 68}, {9, 0, 0}, {11, 0, 0},
                           {12, 0, 4.0 / 68},       {19, 0, 4.0 / 68}};
    for (const SCase& c : cases) {
        ByteImage image = FilledImage(20, 4, 0);
        for (int x = 0; x < 4; ++x) image(c.inkRow, x) = 1;
        const std::vector<double> v = Profile(image);
        EXPECT_DOUBLE_EQ(v[5], c.top) << "ink row " << c.inkRow;
        EXPECT_DOUBLE_EQ(v[6], c.both) << "ink row " << c.inkRow;
    }
    // Ten rows: the bands overlap (rows 2..8 counted twice).
    ByteImage ten = FilledImage(10, 2, 0);
    ten(5, 0) = 1;
    const std::vector<double> v = Profile(ten);
    EXPECT_DOUBLE_EQ(v[5], 1.0 / 18);
    EXPECT_DOUBLE_EQ(v[6], 2.0 / 34);
}

TEST(ProfilesTest, ProfileDifferencesOfBlankFullAndDiagonalImages) {
    std::vector<double> out(60, 1.0);
    ByteImage blank = FilledImage(30, 20, 0);
    ProfileDifferences(blank, 0, out.data());
    for (double v : out) EXPECT_EQ(v, 0.0);
    ByteImage full = FilledImage(16, 16, 1);
    ProfileDifferences(full, 0, out.data());
    for (double v : out) EXPECT_EQ(v, 0.0);
    // The main diagonal (copied unscaled at 16 x 16): every contour steps by one.
    ByteImage diagonal = FilledImage(16, 16, 0);
    for (int k = 0; k < 16; ++k) diagonal(k, k) = 1;
    ProfileDifferences(diagonal, 0, out.data());
    for (int k = 0; k < 60; ++k) EXPECT_EQ(out[k], -0.0625) << k;
    // A column bar in the middle: left and right contours constant, top contour jumps.
    ByteImage bar = FilledImage(16, 16, 0);
    for (int y = 4; y < 16; ++y) bar(y, 7) = 1;
    ProfileDifferences(bar, 0, out.data());
    EXPECT_EQ(out[3 - 1], 0);                       // L[2] = L[3] = 16
    EXPECT_EQ(out[4 - 1], (16 - 7) * 0.0625);       // L[3] = 16, L[4] = 7
    EXPECT_EQ(out[15 + 4 - 1], (0 - 7) * 0.0625);   // R[3] = 0, R[4] = 7
    EXPECT_EQ(out[30 + 7 - 1], (16 - 4) * 0.0625);  // T[6] = 16, T[7] = 4
    EXPECT_EQ(out[30 + 8 - 1], (4 - 16) * 0.0625);
    EXPECT_EQ(out[45 + 7 - 1], (-1 - 15) * 0.0625);  // B[6] = -1, B[7] = 15
}

TEST(ProfilesTest, ProjectionsOfInkAndBlankSquares) {
    std::vector<double> out(94, 0.0);
    AddProjections(FilledImage(20, 20, 1), out.data());
    for (double v : out) EXPECT_NEAR(v, 0.0, 1e-9);
    std::fill(out.begin(), out.end(), 0.0);
    AddProjections(FilledImage(20, 20, 0), out.data());
    for (int k = 0; k < 32; ++k) EXPECT_DOUBLE_EQ(out[k], 16) << k;
    // Diagonal sums: value 47 + y - x holds 16 - |y - x| cells of 1.
    for (int d = -15; d <= 15; ++d) EXPECT_DOUBLE_EQ(out[47 + d], 16 - std::abs(d)) << d;
    for (int s = 0; s <= 30; ++s) EXPECT_DOUBLE_EQ(out[63 + s], 16 - std::abs(s - 15)) << s;
    // The margins of a tall region stay 0 although the grid is inverted.
    std::fill(out.begin(), out.end(), 0.0);
    AddProjections(FilledImage(40, 10, 0), out.data());
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out[16 + x], 0) << "margin column " << x;
    for (int x = 6; x < 10; ++x) EXPECT_DOUBLE_EQ(out[16 + x], 16) << "glyph column " << x;
}

TEST(ProfilesTest, SizeValues) {
    std::vector<double> out(3, 0.0);
    SizeValues(FilledImage(30, 12, 1), out.data());
    EXPECT_EQ(out, (std::vector<double>{12, 30, 500}));
}

TEST(ProfilesTest, ZoningFillsTheGridOnlyWhereTheRegionLies) {
    std::vector<double> out(72, -1.0);
    ZoneSums(FilledImage(20, 40, 1), 0, out.data());  // 2 : 1, the whole grid
    for (int k = 0; k < 72; ++k) EXPECT_NEAR(out[k], 100, 1e-9) << k;
    ZoneSums(FilledImage(25, 25, 1), 0, out.data());  // square: the middle 60 columns
    for (int zr = 0; zr < 6; ++zr) {
        for (int zc = 0; zc < 12; ++zc) {
            const double expected = zc >= 3 && zc <= 8 ? 100 : 0;
            EXPECT_NEAR(out[12 * zr + zc], expected, 1e-9) << zr << "," << zc;
        }
    }
}

}  // namespace
