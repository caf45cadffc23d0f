// Tests of the gradient histograms. "Gradient" (the shipped feature) and the two 128 x 128
// types are compared with slow literal readings that visit the zones in order and bin every
// pixel with atan2; the ink grid and its mean with their cell-by-cell readings and their row
// spans; the four-column and the plain Sobel rows with each other; the bins, the edge cases
// of the working image (margins, 127 and 129 pixels, zero padding) and the unit halves of
// "GradientSR" by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "SlowReference.h"
#include "features/FeatureExtractor.h"
#include "features/Gradient.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using namespace tavrix::test;

constexpr double kPi = 3.141592653589793;

// The 128 x 128 working image: positions beyond the scaled image, and beyond row or column
// 127 of a copy that is larger, are 0.
std::vector<double> LiteralGray(ByteImage& image, bool withRoberts) {
    ByteImage scaled;
    ScaleTo(image, 128, 128, &scaled, 255);
    auto a = [&](int r, int c) -> double {
        if (r < 0 || c < 0 || r >= 128 || c >= 128) return 0;
        if (r >= scaled.m_nRows || c >= scaled.m_nCols) return 0;
        return scaled(r, c);
    };
    std::vector<double> out(withRoberts ? 512 : 256, 0.0);
    LiteralHistograms(a, 128, out.data(), withRoberts ? out.data() + 256 : nullptr);
    if (withRoberts) {
        NormalizeUnit(out.data());
        NormalizeUnit(out.data() + 256);
    }
    return out;
}

std::vector<double> Gradient(const ByteImage& image, unsigned char background = 0) {
    std::vector<double> out(256, 0.0);
    AddSobelGradients(image, background, out.data());
    return out;
}

std::vector<double> Gray(ByteImage& image) {
    std::vector<double> out(256, 0.0);
    AddGraySobelGradients(image, out.data());
    return out;
}

std::vector<double> SobelRoberts(ByteImage& image) {
    std::vector<double> out(512, 0.0);
    AddSobelRobertsGradients(image, out.data());
    return out;
}

TEST(GradientTest, CentredBinEqualsTheAtan2FormulaEverywhere) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<std::pair<double, double>> directions = {
        {0, 1}, {0, -1}, {1, 0},   {-1, 0}, {-0.0, 1}, {-0.0, -1}, {1, -0.0},   {-1, -0.0},
        {1, 1}, {-1, 1}, {-1, -1}, {1, -1}, {3, 4},    {-4, 3},    {1e-300, 1}, {1, 1e-300}};
    for (int k = 0; k < 100000; ++k) directions.emplace_back(unit(rng), unit(rng));
    // Directions on and next to every bin edge, at several lengths.
    for (int e = 0; e < 16; ++e) {
        const double beta = (2 * e - 1) * kPi / 16;
        for (double offset : {0.0, 1e-15, -1e-15, 1e-12, -1e-12, 2e-10, -2e-10, 1e-9, -1e-9, 1e-8,
                              -1e-8, 1e-6, -1e-6}) {
            for (double length : {1e-3, 1.0, 4.0, 1020.0}) {
                directions.emplace_back(length * std::cos(beta + offset),
                                        length * std::sin(beta + offset));
            }
        }
    }
    for (auto [gx, gy] : directions)
        ASSERT_EQ(CentredDirectionBin(gx, gy), LiteralCentredBin(gx, gy)) << gx << ", " << gy;
}

TEST(GradientTest, BinsOfTheWorkedDirections) {
    const double a350 = 350 * kPi / 180;
    EXPECT_EQ(CentredDirectionBin(std::cos(a350), std::sin(a350)), 0);
    EXPECT_EQ(SectorDirectionBin(std::cos(a350), std::sin(a350)), 15);
    EXPECT_EQ(CentredDirectionBin(-4, 0), 8);  // vertical edge, ink on the left
    EXPECT_EQ(CentredDirectionBin(0, 4), 4);
    EXPECT_EQ(SectorDirectionBin(1, 0), 0);
    EXPECT_EQ(SectorDirectionBin(0, 1), 4);
    EXPECT_EQ(SectorDirectionBin(-1, 0), 8);
    EXPECT_EQ(SectorDirectionBin(1, -1), 14);
}

TEST(GradientTest, ShippedGradientEqualsTheLiteralReadingOnRandomGlyphs) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 8; ++round) {
        for (auto [rows, cols] : GlyphSizes()) {
            const ByteImage glyph = RandomGlyph(rng, rows, cols);
            ASSERT_TRUE(SameBytes(Gradient(glyph), LiteralGradient(glyph)))
                << rows << "x" << cols << " round " << round;
            // A background value of 1 inverts the grid inside the scaled region.
            if (round == 0) {
                ASSERT_TRUE(SameBytes(Gradient(glyph, 1), LiteralGradient(glyph, 1)))
                    << rows << "x" << cols;
            }
        }
    }
}

// The ink grid and its 3 x 3 mean equal their cell-by-cell readings, and every value
// outside the row spans they report is zero.
TEST(GradientTest, InkGridAndMeanEqualTheirCellReadingsInsideTheirSpans) {
    std::mt19937 rng(31);
    std::vector<ByteImage> images = {FilledImage(0, 0, 0), FilledImage(1, 1, 1),
                                     FilledImage(30, 20, 0), FilledImage(64, 64, 1)};
    for (auto [rows, cols] : GlyphSizes()) images.push_back(RandomGlyph(rng, rows, cols));
    auto outsideIsZero = [](const std::vector<double>& g, const SRowSpans& spans) {
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 64; ++c)
                if ((c < spans.first[r] || c > spans.last[r]) && g[r * 64 + c] != 0) return false;
        return true;
    };
    for (const ByteImage& image : images) {
        for (int invert : {0, 1}) {
            std::vector<double> grid(64 * 64, 0.0), mean(64 * 64, 0.0), plainMean(64 * 64, 0.0);
            SRowSpans spans, meanSpans;
            SampleToGridInto(image, 64, 64, invert, grid.data(), &spans);
            const std::vector<double> literal = LiteralGrid(image, 64, 64, invert);
            ASSERT_TRUE(SameBytes(grid, literal)) << image.m_nRows << "x" << image.m_nCols;
            ASSERT_TRUE(outsideIsZero(literal, spans)) << image.m_nRows << "x" << image.m_nCols;
            BoxMean3x3Into(grid.data(), mean.data(), 64, &spans, &meanSpans);
            BoxMean3x3Into(grid.data(), plainMean.data(), 64);
            const std::vector<double> literalMean = LiteralBoxMean(literal);
            ASSERT_TRUE(SameBytes(mean, literalMean)) << image.m_nRows << "x" << image.m_nCols;
            ASSERT_TRUE(SameBytes(plainMean, literalMean));
            ASSERT_TRUE(outsideIsZero(literalMean, meanSpans));
        }
    }
}

// Rows whose only ink lies at their first or last byte, beside a multiple of eight bytes
// or nowhere: the first and last ink of each source row decide which cells are computed.
TEST(GradientTest, InkGridOfSparseRowsEqualsTheCellReading) {
    for (int cols : {1, 2, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 70}) {
        ByteImage image = FilledImage(12, cols, 0);
        const int marks[][2] = {{0, 0},  {1, cols - 1}, {2, 7},  {3, 8},  {4, 15}, {5, 16},
                                {6, 17}, {7, cols - 9}, {9, 0},  {9, cols - 1}, {10, cols / 2}};
        for (const auto& [r, c] : marks)
            if (c >= 0 && c < cols) image(r, c) = 1;
        for (int invert : {0, 1}) {
            std::vector<double> grid(64 * 64, 0.0);
            SRowSpans spans;
            SampleToGridInto(image, 64, 64, invert, grid.data(), &spans);
            const std::vector<double> literal = LiteralGrid(image, 64, 64, invert);
            ASSERT_TRUE(SameBytes(grid, literal)) << cols << " columns, invert " << invert;
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c)
                    if (c < spans.first[r] || c > spans.last[r])
                        ASSERT_EQ(literal[r * 64 + c], 0.0) << cols << ": " << r << ", " << c;
        }
    }
}

// Sobel rows four columns at a time and one at a time give the same bytes as the literal
// reading, with and without row spans, also for gradients next to the bin edges (linear
// ramps whose direction is within 1e-12 rad of an edge, which take the atan2 path, or a few
// 1e-9 rad from it, about where the four-column rows stop trusting their comparisons).
TEST(GradientTest, WideAndPlainSobelRowsEqualTheLiteralReading) {
    std::mt19937 rng(8);
    std::vector<SPaddedImage<double>> images;
    for (auto [rows, cols] : GlyphSizes())
        images.push_back(SmoothedInkGrid(RandomGlyph(rng, rows, cols), 0));
    for (int e = 0; e < 16; ++e) {
        for (double offset : {0.0, 1e-12, -1e-12, 1e-9, -1e-9, 3e-9, -3e-9, 1e-3}) {
            const double theta = (2 * e - 1) * kPi / 16 + offset;
            SPaddedImage<double> ramp(64);
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 64; ++c)
                    ramp.row(r)[c] = 100 + c * std::cos(theta) + r * std::sin(theta);
            images.push_back(std::move(ramp));
        }
    }
    for (std::size_t k = 0; k < images.size(); ++k) {
        for (bool withSpans : {true, false}) {
            SPaddedImage<double> a = images[k];
            if (!withSpans) a.spans = {};
            auto at = [&](int r, int c) { return a.row(r)[c]; };  // the border reads 0
            std::vector<double> literal(256, 0.0), wide(256, 0.0), plain(256, 0.0);
            LiteralHistograms(at, 64, literal.data(), nullptr);
            AddSobelHistogram(a, wide.data(), true);
            AddSobelHistogram(a, plain.data(), false);
            ASSERT_TRUE(SameBytes(wide, literal)) << "image " << k << " spans " << withSpans;
            ASSERT_TRUE(SameBytes(plain, literal)) << "image " << k << " spans " << withSpans;
        }
    }
}

TEST(GradientTest, BlankRegionGivesZerosForGradientButNotForTheGrayTypes) {
    for (double v : Gradient(FilledImage(50, 40, 0))) EXPECT_EQ(v, 0.0);
    // The 255 margin meets the 0 background along the edges of the scaled area.
    ByteImage blank = FilledImage(32, 64, 0);
    const std::vector<double> gray = Gray(blank);
    EXPECT_GT(*std::max_element(gray.begin(), gray.end()), 0);
    EXPECT_TRUE(SameBytes(gray, LiteralGray(blank, false)));
    // At 128 x 128 the region is copied: no margin, and nothing against the padding.
    ByteImage exact = FilledImage(128, 128, 0);
    for (double v : Gray(exact)) EXPECT_EQ(v, 0.0);
    for (double v : SobelRoberts(exact)) EXPECT_EQ(v, 0.0);
}

TEST(GradientTest, VerticalEdgeWithInkOnTheLeftGoesToBinEight) {
    ByteImage half = FilledImage(128, 128, 0);
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 64; ++c) half(r, c) = 1;
    const std::vector<double> v = Gray(half);
    // Zones 5 and 6 (rows 32..63, columns 32..95) see only the edge: 32 rows of magnitude 4.
    for (int z : {5, 6}) {
        for (int bin = 0; bin < 16; ++bin)
            EXPECT_EQ(v[16 * z + bin], bin == 8 ? 128.0 : 0.0) << "zone " << z << " bin " << bin;
    }
    // Zone 4 holds the left border against the zero padding: direction 0.
    EXPECT_EQ(v[16 * 4 + 0], 32 * 4.0);
}

TEST(GradientTest, GrayTypesMatchTheLiteralReadingIncluding127And129) {
    std::mt19937 rng(77);
    const std::pair<int, int> sizes[] = {{50, 40},   {128, 128}, {127, 127}, {129, 129}, {127, 129},
                                         {129, 127}, {128, 127}, {130, 60},  {1, 1},     {3, 200}};
    for (auto [rows, cols] : sizes) {
        ByteImage glyph = RandomGlyph(rng, rows, cols);
        const ByteImage before = glyph;
        EXPECT_TRUE(SameBytes(Gray(glyph), LiteralGray(glyph, false))) << rows << "x" << cols;
        const std::vector<double> sr = SobelRoberts(glyph), literal = LiteralGray(glyph, true);
        for (int k = 0; k < 512; ++k)
            ASSERT_NEAR(sr[k], literal[k], 1e-15) << rows << "x" << cols << " value " << k;
        EXPECT_TRUE(std::equal(glyph.m_pData, glyph.m_pData + glyph.elementCount(), before.m_pData))
            << "region changed";
    }
}

TEST(GradientTest, RegionsOf127And129PixelsReadAs128By128ZeroBeyond) {
    // 129 x 129 ink: the 129th row and column are not visited, so it reads as 128 x 128 ink.
    ByteImage big = FilledImage(129, 129, 1), exact = FilledImage(128, 128, 1);
    EXPECT_EQ(Gray(big), Gray(exact));
    EXPECT_EQ(SobelRoberts(big), SobelRoberts(exact));
    // 127 x 127 ink: the 128th row and column count as 0.
    ByteImage small = FilledImage(127, 127, 1), padded = FilledImage(128, 128, 0);
    for (int r = 0; r < 127; ++r)
        for (int c = 0; c < 127; ++c) padded(r, c) = 1;
    EXPECT_EQ(Gray(small), Gray(padded));
    EXPECT_EQ(SobelRoberts(small), SobelRoberts(padded));
}

TEST(GradientTest, SobelRobertsHalvesHaveUnitLength) {
    std::mt19937 rng(9);
    ByteImage glyph = RandomGlyph(rng, 50, 40);
    const std::vector<double> v = SobelRoberts(glyph);
    double s = 0, r = 0;
    for (int k = 0; k < 256; ++k) s += v[k] * v[k];
    for (int k = 256; k < 512; ++k) r += v[k] * v[k];
    EXPECT_NEAR(s, 1, 1e-12);
    EXPECT_NEAR(r, 1, 1e-12);
}

TEST(GradientTest, MethodsAddIntoTheirBlock) {
    CFeatureExtractor fx;
    std::mt19937 rng(4);
    ByteImage glyph = RandomGlyph(rng, 40, 50);
    fx.m_nCount = 81;
    EXPECT_EQ(fx.Gradient(&glyph), 256);
    const std::vector<double> expected = LiteralGradient(glyph);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(fx.m_vBuffer[81 + k], expected[k]) << k;
}

}  // namespace
