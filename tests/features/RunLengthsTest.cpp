// Tests of the run-length histograms: the class bounds, the worked 1 x 1 and 3 x 3 blocks,
// a bar between background pixels, and the diagonals that start in the left column.
#include <gtest/gtest.h>

#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"
#include "features/RunLengths.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::ImageFromRows;

std::vector<double> Rld(const ByteImage& image) {
    std::vector<double> out(64, -1.0);
    RunLengthHistograms(image, out.data());
    return out;
}

// 64 zeros with the given (index, value) pairs.
std::vector<double> Values(std::initializer_list<std::pair<int, double>> set) {
    std::vector<double> v(64, 0.0);
    for (auto [i, x] : set) v[i] = x;
    return v;
}

TEST(RunLengthsTest, ClassBounds) {
    const int cases[][2] = {{1, 0},  {2, 1},  {3, 1},   {4, 2},   {7, 2},
                            {8, 3},  {15, 3}, {16, 4},  {31, 4},  {32, 5},
                            {63, 5}, {64, 6}, {127, 6}, {128, 7}, {200, 7}};
    for (const auto& c : cases) EXPECT_EQ(RunLengthClass(c[0]), c[1]) << "length " << c[0];
}

TEST(RunLengthsTest, WorkedBlocks) {
    EXPECT_EQ(Rld(ImageFromRows({"#"})), Values({{0, 1}, {8, 1}, {16, 1}, {24, 1}}));
    // 3 x 3 ink: rows and columns of 3 (class 1); up-right diagonals of 1, 2, 3 and
    // down-right ones of 3, 2, 1 (classes 0, 1, 1).
    EXPECT_EQ(Rld(FilledImage(3, 3, 1)),
              Values({{1, 1}, {9, 1}, {16, 0.5}, {17, 1}, {24, 0.5}, {25, 1}}));
}

TEST(RunLengthsTest, BarBetweenTwoBackgroundPixels) {
    // One row of 22: background, 20 ink, background.
    const std::vector<double> v = Rld(ImageFromRows({".####################."}));
    EXPECT_EQ(v[4], 1);       // one horizontal ink run of 16..31
    EXPECT_EQ(v[8], 1);       // 20 vertical ink runs of 1
    EXPECT_EQ(v[32], 1);      // two horizontal background runs of 1
    EXPECT_EQ(v[32 + 8], 1);  // two vertical background runs of 1
    for (int i : {0, 1, 2, 3, 5, 6, 7, 33, 34, 35, 36}) EXPECT_EQ(v[i], 0) << i;
    // Only the diagonals from row 0 exist: one pixel each, the first pixel background.
    EXPECT_EQ(v[48], 1);
    EXPECT_EQ(v[56], 1);
    EXPECT_EQ(v[16], 0);
    EXPECT_EQ(v[24], 0);
}

TEST(RunLengthsTest, LongRunsAndBinsScaledInSinglePrecision) {
    EXPECT_EQ(Rld(FilledImage(1, 200, 1))[7], 1);
    // Three rows: two runs of 1 and one of 3 in the horizontal ink histogram -> 1 and 0.5.
    const std::vector<double> v = Rld(ImageFromRows({"#.#..", "###..", "....."}));
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 0.5);
    // Bins are divided as floats: 1 / 3 in single precision.
    const std::vector<double> third = Rld(ImageFromRows({"#.#.#.###"}));
    EXPECT_EQ(third[1], 1.0f / 3.0f);
    EXPECT_EQ(third[0], 1);
}

TEST(RunLengthsTest, DiagonalsSeeOnlyCellsReachedFromTheLeftColumn) {
    // Ink only at row 0, column 2 of a 3 x 3 image: the up-right diagonal from (2, 0)
    // reaches it, no down-right diagonal does.
    const std::vector<double> v = Rld(ImageFromRows({"..#", "...", "..."}));
    EXPECT_EQ(v[16], 1);
    EXPECT_EQ(v[24], 0);
    // Ink only at row 0, column 1: above every down-right diagonal (they start in rows 0..2
    // of the left column and run down), but on the up-right diagonal from (1, 0).
    const std::vector<double> w = Rld(ImageFromRows({".#.", "...", "..."}));
    EXPECT_EQ(w[24], 0);
    EXPECT_EQ(w[16], 1);  // up-right from (1, 0) passes (0, 1)
    // All-ink and all-background images leave the other kind's histograms at 0.
    for (int i = 32; i < 64; ++i) EXPECT_EQ(Rld(FilledImage(4, 6, 1))[i], 0) << i;
}

}  // namespace
