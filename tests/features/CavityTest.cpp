// Tests of the cavity feature: rings and holes of known areas, the order by left column, the
// limits of the three sweeps, the 4-pixel and 50-region rules, the byte keys of wide regions,
// and images with more holes than 254 byte labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "FeatureTestImages.h"
#include "features/Cavity.h"
#include "features/FeatureExtractor.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::ImageFromRows;

std::vector<double> Areas(const ByteImage& image) {
    std::vector<double> out(5, 0.0);
    CavityAreas(image, 0, out.data());
    return out;
}

std::vector<double> Five(std::initializer_list<double> first) {
    std::vector<double> v(5, 0.0);
    std::copy(first.begin(), first.end(), v.begin());
    return v;
}

// Ink everywhere except background rectangles {row, col, rows, cols}.
ByteImage WithHoles(int rows, int cols, const std::vector<std::array<int, 4>>& holes) {
    ByteImage image = FilledImage(rows, cols, 1);
    for (const auto& h : holes)
        for (int r = h[0]; r < h[0] + h[2]; ++r)
            for (int c = h[1]; c < h[1] + h[3]; ++c) image(r, c) = 0;
    return image;
}

TEST(CavityTest, CasesWithKnownAreas) {
    struct SCase {
        const char* name;
        ByteImage image;
        std::vector<double> areas;
    };
    const SCase cases[] = {
        {"ring", WithHoles(7, 7, {{1, 1, 5, 5}}), Five({25})},
        // The right hole comes first in label order; the left column decides.
        {"eight",
         ImageFromRows({"##########", "#####....#", "#...#....#", "#...######", "##########"}),
         Five({6, 8})},
        {"three pixels", ImageFromRows({"#####", "#...#", "#####"}), Five({})},
        {"four pixels", ImageFromRows({"####", "#..#", "#..#", "####"}), Five({4})},
        {"two rows", ImageFromRows({"#..#", "#..#"}), Five({})},
        {"two columns", ImageFromRows({"#.", "..", "..", "#."}), Five({})},
        {"open ring", ImageFromRows({"###.###", "#.....#", "#.....#", "#######"}), Five({})},
        // Background touching the outside only through a corner gap is reached.
        {"corner gap", ImageFromRows({".#####", "#....#", "#....#", "######"}), Five({})},
        // The sweeps do not follow a path that turns back up: the tail of row 2 stays a cavity.
        {"sweep limit", WithHoles(7, 10, {{2, 2, 5, 1}, {2, 3, 1, 5}}), Five({4})},
        {"blank", FilledImage(6, 6, 0), Five({})},
        {"six holes",
         WithHoles(4, 25,
                   {{1, 1, 2, 2},
                    {1, 5, 2, 3},
                    {1, 9, 2, 4},
                    {1, 14, 2, 2},
                    {1, 17, 2, 1},
                    {1, 19, 2, 5}}),
         Five({4, 6, 8, 4, 10})},
    };
    for (const SCase& c : cases) EXPECT_EQ(Areas(c.image), c.areas) << c.name;
}

TEST(CavityTest, BorderOfInkMakesEveryBackgroundPixelACavity) {
    ByteImage image = ImageFromRows({"######", "#..#.#", "#..#.#", "######"});
    EXPECT_EQ(Areas(image), Five({4}));  // the 2-pixel hole is ignored
    ByteImage region = image;
    CFeatureExtractor fx;
    EXPECT_EQ(fx.Cavity(&region), 5);
    EXPECT_EQ(fx.m_vBuffer[0], 4);
    EXPECT_EQ(region(1, 1), 0) << "the region itself is not changed";
}

TEST(CavityTest, WideRegionsCompareLeftColumnsModulo256) {
    // A hole at column 260 (key 4) sorts before one at column 10.
    EXPECT_EQ(Areas(WithHoles(7, 300, {{2, 10, 2, 2}, {2, 260, 3, 3}})), Five({9, 4}));
}

TEST(CavityTest, OnlyTheFirstFiftyRegionsAreExamined) {
    // Fifty one-pixel holes (ignored), then 2 x 2 holes that are never looked at.
    std::vector<std::array<int, 4>> holes;
    for (int k = 0; k < 60; ++k) holes.push_back({1, 1 + 3 * k, k < 50 ? 1 : 2, k < 50 ? 1 : 2});
    EXPECT_EQ(Areas(WithHoles(4, 181, holes)), Five({}));
    holes[49] = {1, 1 + 3 * 49, 2, 2};
    EXPECT_EQ(Areas(WithHoles(4, 181, holes)), Five({4}));
}

TEST(CavityTest, MoreHolesThanByteLabelsDoNotWrapIntoOtherRegions) {
    // 300 holes of 2 x 2 in 20 rows; the first hole of each row is 2 x 3. Byte labels would
    // run out at hole 254 and the wrapped labels would join later holes to the first ones.
    std::vector<std::array<int, 4>> holes;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 15; ++j) holes.push_back({1 + 3 * i, 1 + 4 * j, 2, j == 0 ? 3 : 2});
    const ByteImage image = WithHoles(61, 61, holes);
    EXPECT_EQ(Areas(image), Five({6, 4, 4, 4, 4}));
    // The same image with the holes of the last rows filled, so that 254 labels suffice.
    std::vector<std::array<int, 4>> fewer(holes.begin(), holes.begin() + 240);
    EXPECT_EQ(Areas(WithHoles(61, 61, fewer)), Five({6, 4, 4, 4, 4}));
}

TEST(CavityTest, QuicksortSettlesEqualKeys) {
    struct SCase {
        std::vector<unsigned char> keys;
        std::vector<int> order;
    };
    const SCase cases[] = {
        {{5, 3, 5, 1, 3}, {3, 1, 4, 0, 2}},
        {{1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},
        {{5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}},
        {{7, 7, 7}, {2, 1, 0}},
        {{200, 4}, {1, 0}},
        {{9}, {0}},
    };
    for (const SCase& c : cases) {
        std::vector<unsigned char> keys = c.keys;
        std::vector<int> values;
        for (int k = 0; k < static_cast<int>(keys.size()); ++k) values.push_back(k);
        SortCavityKeys(keys.data(), values.data(), 0, static_cast<int>(keys.size()) - 1);
        EXPECT_EQ(values, c.order) << "keys starting " << int(c.keys[0]);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
}

}  // namespace
