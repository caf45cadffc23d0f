// Tests of the extractor frame: the method table and its value counts, the block
// normalisation of Extract, the refusal of lists that pass the 1000-value buffer, and the
// parsing of type lists from the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "core/Error.h"
#include "features/FeatureExtractor.h"

using namespace tavrix;

namespace {

using tavrix::test::FilledImage;
using tavrix::test::RandomGlyph;

class FrameTest : public ::testing::Test {
  protected:
    static std::vector<double> Vector(const CFeatureExtractor& fx) {
        return {fx.m_vBuffer.begin(), fx.m_vBuffer.begin() + fx.m_nCount};
    }
};

TEST_F(FrameTest, StartsWithTwoContourBlocksAndScaleOne) {
    // A fresh extractor and the start list: 200 zeros (two empty "ContourFFT" blocks).
    CFeatureExtractor fx;
    EXPECT_EQ(fx.m_nCount, 0);
    EXPECT_EQ(fx.m_fScale, 1.0f);
    EXPECT_EQ(fx.m_byBackground, 0);
    EXPECT_EQ(fx.m_byInk, 1);
    ASSERT_EQ(fx.m_vBuffer.size(), 1000);
    ASSERT_EQ(fx.m_vTypes.size(), 2);
    EXPECT_EQ(fx.m_vTypes[0], 0);
    EXPECT_EQ(fx.m_vTypes[1], 0);
    ByteImage glyph = FilledImage(20, 10, 1);
    fx.Extract(&glyph);
    EXPECT_EQ(fx.m_nCount, 200);
    for (double v : fx.m_vBuffer) EXPECT_EQ(v, 0.0);
}

// The names are the system's own; the counts are worked out from what each method computes,
// and a list of that type alone gives that many values.
TEST_F(FrameTest, EveryTypeHasItsNameAndTheCountOfItsDefinition) {
    struct SType {
        const char* name;
        int count;
    } types[kFeatureTypeCount] = {
        {"ContourFFT", 100},                // a block of 100 left at zero
        {"Loci81", 3 * 3 * 3 * 3},          // four directions, each count 0 .. 2
        {"Loci144", 4 * 4 * 3 * 3},         // two directions capped at 3, two at 2
        {"Loci256", 4 * 4 * 4 * 4},         // all four 0 .. 3
        {"Moment", 8 * 3},                  // count, distance, spread per sector
        {"Moment7", 7},                     // the Hu invariants
        {"Profile", 1 + 2 + 2 + 2},         // spread; side shares; their peaks; band shares
        {"ProfileDif", 4 * 15},             // 15 steps between 16 rows or columns, four sides
        {"Projection", 16 + 16 + 31 + 31},  // rows, columns, both diagonals of 16 x 16
        {"Size", 3},                        // width, height, 500
        {"Zoning", 6 * 12},                 // zones of 120 x 60
        // n + 1 repetitions of each order n = 1 .. 14
        {"ZernikeMoment", 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11 + 12 + 13 + 14 + 15},
        {"Gradient", 16 * 16},        // zones x directions
        {"Gradient_Gray", 16 * 16},   // the same on the scaled copy
        {"WDC_Binary1", 16 * 9},      // 4 x 4 zones, 9 codes
        {"WDC_Binary2", 18 * 9},      // 6 x 3 zones, 9 codes
        {"Kirsch", 4 * 25},           // four maps, 25 zones
        {"WDC", 16 * 16},             // zones x Roberts directions
        {"GradientSR", 2 * 16 * 16},  // Sobel, then Roberts
        {"Cavity", 5},                // up to five cavities
        {"Gabor", 4 * 16},            // orientations x zones
        {"RLD", 8 * 2 * 4},           // length classes x ink or background x directions
    };
    ByteImage glyph = FilledImage(20, 10, 1);
    for (int t = 0; t < kFeatureTypeCount; ++t) {
        EXPECT_STREQ(kFeatureNames[t], types[t].name) << "type " << t;
        EXPECT_EQ(FeatureValueCount(t), types[t].count) << types[t].name;
        EXPECT_EQ(ParseFeatureTypes(types[t].name), std::vector<unsigned char>{(unsigned char)t});
        CFeatureExtractor fx({static_cast<unsigned char>(t)}, 1.0f);
        fx.Extract(&glyph);
        EXPECT_EQ(fx.m_nCount, types[t].count) << types[t].name;
    }
    EXPECT_THROW(FeatureValueCount(22), tavrix::CTavrixError);
    EXPECT_THROW(FeatureValueCount(-1), tavrix::CTavrixError);
}

// Every method, on several region shapes, returns its count, writes only inside its block
// and writes nothing when given no matrix.
class MethodTest : public ::testing::TestWithParam<int> {};

TEST_P(MethodTest, WritesOnlyItsBlockAndReturnsItsCount) {
    const int t = GetParam();
    const int n = FeatureValueCount(t);
    CFeatureExtractor fx;
    std::mt19937 rng(7);
    std::vector<ByteImage> regions;
    for (auto [rows, cols] : std::vector<std::pair<int, int>>{{0, 0},
                                                              {1, 1},
                                                              {1, 9},
                                                              {9, 1},
                                                              {3, 3},
                                                              {40, 50},
                                                              {128, 128},
                                                              {127, 129},
                                                              {129, 127},
                                                              {36, 72},
                                                              {16, 16}})
        regions.push_back(rows * cols > 4 ? RandomGlyph(rng, rows, cols)
                                          : FilledImage(rows, cols, 1));
    regions.push_back(FilledImage(40, 40, 1));
    constexpr double kSentinel = -12345.0;
    const int at = 1000 - n - 3;
    for (ByteImage& region : regions) {
        std::fill(fx.m_vBuffer.begin(), fx.m_vBuffer.end(), kSentinel);
        std::fill(fx.m_vBuffer.begin() + at, fx.m_vBuffer.begin() + at + n, 0.0);
        fx.m_nCount = static_cast<std::int16_t>(at);
        EXPECT_EQ((fx.*fx.m_pfnMethods[t])(&region), n);
        EXPECT_EQ(fx.m_nCount, at);
        for (int i = 0; i < 1000; ++i) {
            if (i >= at && i < at + n) {
                EXPECT_TRUE(std::isfinite(fx.m_vBuffer[i]))
                    << kFeatureNames[t] << " value " << i - at << " of " << region.m_nRows << "x"
                    << region.m_nCols;
            } else {
                ASSERT_EQ(fx.m_vBuffer[i], kSentinel)
                    << kFeatureNames[t] << " wrote index " << i << " outside its block";
            }
        }
    }
    std::fill(fx.m_vBuffer.begin(), fx.m_vBuffer.end(), kSentinel);
    EXPECT_EQ((fx.*fx.m_pfnMethods[t])(nullptr), n);
    for (double v : fx.m_vBuffer) ASSERT_EQ(v, kSentinel) << kFeatureNames[t];
    // No room for the block: refused, nothing written ("ContourFFT" writes nothing anyway).
    fx.m_nCount = static_cast<std::int16_t>(1001 - n);
    ByteImage glyph = FilledImage(10, 10, 1);
    if (t != 0) {
        EXPECT_THROW((fx.*fx.m_pfnMethods[t])(&glyph), tavrix::CTavrixError);
    }
    for (double v : fx.m_vBuffer) ASSERT_EQ(v, kSentinel) << kFeatureNames[t];
}

INSTANTIATE_TEST_SUITE_P(AllTypes, MethodTest, ::testing::Range(0, kFeatureTypeCount),
                         [](const auto& info) { return std::string(kFeatureNames[info.param]); });

TEST_F(FrameTest, ShippedConfigurationGivesTwoBlocksBelowUnitLength) {
    CFeatureExtractor fx({1, 12}, 2.0f);
    std::mt19937 rng(3);
    ByteImage glyph = RandomGlyph(rng, 50, 40);
    fx.Extract(&glyph);
    ASSERT_EQ(fx.m_nCount, 337);
    double loci = 0, gradient = 0;
    for (int i = 0; i < 81; ++i) loci += fx.m_vBuffer[i] * fx.m_vBuffer[i];
    for (int i = 81; i < 337; ++i) gradient += fx.m_vBuffer[i] * fx.m_vBuffer[i];
    EXPECT_GT(loci, 0.5);
    EXPECT_LT(loci, 1.0);
    EXPECT_GT(gradient, 0.5);
    EXPECT_LT(gradient, 1.0);
    for (int i = 337; i < 1000; ++i) ASSERT_EQ(fx.m_vBuffer[i], 0.0);
}

TEST_F(FrameTest, EachBlockIsScaledByItsOwnLength) {
    // Raw blocks from the methods themselves, then the normalisation by hand.
    CFeatureExtractor fx({9, 1, 0, 9}, 3.0f);
    std::mt19937 rng(5);
    ByteImage glyph = RandomGlyph(rng, 30, 12);
    CFeatureExtractor raw;
    std::vector<double> expected;
    for (int t : {9, 1, 0, 9}) {
        raw.m_nCount = 0;
        std::fill(raw.m_vBuffer.begin(), raw.m_vBuffer.end(), 0.0);
        const int n = (raw.*raw.m_pfnMethods[t])(&glyph);
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += raw.m_vBuffer[i] * raw.m_vBuffer[i];
        for (int i = 0; i < n; ++i)
            expected.push_back(3.0 * raw.m_vBuffer[i] / (std::sqrt(1 + sum) * 4));
    }
    fx.Extract(&glyph);
    ASSERT_EQ(fx.m_nCount, 3 + 81 + 100 + 3);
    const std::vector<double> got = Vector(fx);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], expected[i]) << i;
    // The "Size" block of 12 x 30 by hand: c = sqrt(1 + 144 + 900 + 250000), L = 4.
    const double c = std::sqrt(1.0 + 144 + 900 + 250000);
    EXPECT_DOUBLE_EQ(got[0], 3 * 12 / (c * 4));
    EXPECT_DOUBLE_EQ(got[1], 3 * 30 / (c * 4));
    EXPECT_DOUBLE_EQ(got[2], 3 * 500 / (c * 4));
    for (int i = 84; i < 184; ++i) EXPECT_EQ(got[i], 0.0) << "ContourFFT stays zero";
}

TEST_F(FrameTest, ExtractionDoesNotDependOnThePreviousRegion) {
    CFeatureExtractor fx({1, 12, 19, 21}, 1.0f);
    std::mt19937 rng(11);
    ByteImage a = RandomGlyph(rng, 45, 33), b = RandomGlyph(rng, 120, 90);
    fx.Extract(&a);
    const std::vector<double> first = Vector(fx);
    fx.Extract(&b);
    fx.Extract(&a);
    EXPECT_EQ(Vector(fx), first);
}

TEST_F(FrameTest, ListsPassingTheBufferAreRefusedBeforeAnythingIsWritten) {
    CFeatureExtractor fx;
    ByteImage glyph = FilledImage(20, 20, 1);
    std::fill(fx.m_vBuffer.begin(), fx.m_vBuffer.end(), 7.0);
    // Set directly, bypassing SetTypes: 512 + 512 values.
    fx.m_vTypes.init(2);
    fx.m_vTypes[0] = 18;
    fx.m_vTypes[1] = 18;
    EXPECT_THROW(fx.Extract(&glyph), tavrix::CTavrixError);
    EXPECT_EQ(fx.m_vBuffer.size(), 1000);
    for (double v : fx.m_vBuffer) ASSERT_EQ(v, 7.0);
    // A number that is no type.
    fx.m_vTypes[1] = 22;
    EXPECT_THROW(fx.Extract(&glyph), tavrix::CTavrixError);
    // Exactly 1000 values is fine.
    fx.SetTypes({18, 3, 14, 1, 5});
    fx.Extract(&glyph);
    EXPECT_EQ(fx.m_nCount, 1000);
}

TEST(FeatureTypeListTest, ParsesNumbersAndNames) {
    struct SCase {
        const char* text;
        std::vector<unsigned char> types;
    };
    const SCase cases[] = {
        {"1,12", {1, 12}},
        {"Loci81,Gradient", {1, 12}},
        {" loci81 , 12 ", {1, 12}},
        {"0", {0}},
        {"GradientSR,gradient_gray,ZERNIKEMOMENT", {18, 13, 11}},
        {"21,RLD,Cavity,19", {21, 21, 19, 19}},
        {"18,3,14,1,5", {18, 3, 14, 1, 5}},
    };
    for (const SCase& c : cases) EXPECT_EQ(ParseFeatureTypes(c.text), c.types) << c.text;
}

TEST(FeatureTypeListTest, RefusesBadEntriesNamingThem) {
    struct SCase {
        const char* text;
        const char* named;
    };
    const SCase cases[] = {
        {"", "empty"},         {"  ", "empty"},    {"1,,12", "empty entry"},
        {"1,", "empty entry"}, {"22", "22"},       {"Loci", "\"Loci\""},
        {"-1", "\"-1\""},      {"1.5", "\"1.5\""}, {"99999999999", "99999999999"},
        {"18,18", "1024"},     {"18,3,3", "1024"},
    };
    for (const SCase& c : cases) {
        try {
            ParseFeatureTypes(c.text);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const tavrix::CTavrixError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
                << "\"" << c.text << "\" gave: " << e.what();
        }
    }
}

TEST_F(FrameTest, SetTypesValidatesAndKeepsTheOldListOnError) {
    CFeatureExtractor fx;
    fx.SetTypes({1, 12});
    EXPECT_THROW(fx.SetTypes({18, 18}), tavrix::CTavrixError);
    EXPECT_THROW(fx.SetTypes({1, 30}), tavrix::CTavrixError);
    ASSERT_EQ(fx.m_vTypes.size(), 2);
    EXPECT_EQ(fx.m_vTypes[0], 1);
    EXPECT_EQ(fx.m_vTypes[1], 12);
    // Each extractor follows its own list: an empty one writes nothing, another its type.
    CFeatureExtractor own({9}, 1.0f);
    fx.SetTypes({});
    ByteImage glyph = FilledImage(5, 5, 1);
    fx.Extract(&glyph);
    EXPECT_EQ(fx.m_nCount, 0);
    own.Extract(&glyph);
    EXPECT_EQ(own.m_nCount, 3);
    // The list given at construction is validated the same way.
    EXPECT_THROW(own.SetTypes({18, 18}), tavrix::CTavrixError);
    EXPECT_THROW(CFeatureExtractor({1, 22}, 1.0f), tavrix::CTavrixError);
    ASSERT_EQ(own.m_vTypes.size(), 1);
    EXPECT_EQ(own.m_vTypes[0], 9);
}

}  // namespace
