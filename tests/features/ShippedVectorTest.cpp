// The shipped feature vector ("Loci81" and "Gradient", scale 2.0) equals the slow literal
// reading byte for byte on random glyphs, on tiny, blank, full, noisy and huge regions, and
// on the real regions of the sample pages and of the letter samples.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FeatureTestImages.h"
#include "SlowReference.h"
#include "features/FeatureExtractor.h"

using namespace tavrix;

namespace {

using namespace tavrix::test;

// Builds a new extractor for the region, so no member state carries over, and copies the first
// m_nCount buffer values out before that extractor is destroyed. The slow side yields 81 + 256 =
// 337 values and SameBytes compares sizes first, so m_nCount has to be 337 too.
std::vector<double> Shipped(ByteImage& region) {
    CFeatureExtractor fx({1, 12}, 2.0f);
    fx.Extract(&region);
    return {fx.m_vBuffer.begin(), fx.m_vBuffer.begin() + fx.m_nCount};
}

void ExpectAllEqualTheSlowReading(std::vector<ByteImage>& regions, const std::string& what) {
    for (std::size_t k = 0; k < regions.size(); ++k) {
        ByteImage& region = regions[k];
        ASSERT_TRUE(SameBytes(Shipped(region), LiteralShippedVector(region, 2.0f)))
            << what << " " << k << " (" << region.m_nRows << " x " << region.m_nCols << ")";
    }
}

TEST(ShippedVectorTest, RandomAndExtremeRegionsEqualTheSlowReading) {
    // The fixed seed repeats the same draws on every run, so a reported region index can be found
    // again.
    std::mt19937 rng(4242);
    std::vector<ByteImage> regions;
    for (int round = 0; round < 4; ++round)
        for (auto [rows, cols] : GlyphSizes()) regions.push_back(RandomGlyph(rng, rows, cols));
    // Empty, single pixels, single rows and columns, blank and full, huge and elongated.
    for (auto [rows, cols, value] : std::vector<std::tuple<int, int, int>>{{0, 0, 0},
                                                                           {1, 1, 1},
                                                                           {1, 1, 0},
                                                                           {1, 23, 1},
                                                                           {23, 1, 1},
                                                                           {2, 2, 1},
                                                                           {30, 20, 0},
                                                                           {30, 20, 1},
                                                                           {64, 64, 1},
                                                                           {700, 900, 1}})
        regions.push_back(FilledImage(rows, cols, static_cast<unsigned char>(value)));
    // Only the first element spells out std::pair; the bare braces after it take their type from
    // it.
    for (auto [rows, cols] : {std::pair{900, 700}, {30, 1500}, {1500, 30}, {3, 250}})
        regions.push_back(RandomGlyph(rng, rows, cols));
    // Pixel noise: many short runs and gradients in every direction.
    for (int k = 0; k < 10; ++k) {
        // Sides run from 1 to 90, never 0, and rows is drawn before cols.
        const int rows = 1 + static_cast<int>(rng() % 90), cols = 1 + static_cast<int>(rng() % 90);
        ByteImage noise = FilledImage(rows, cols, 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) noise(r, c) = rng() % 3 == 0;
        regions.push_back(std::move(noise));
    }
    ExpectAllEqualTheSlowReading(regions, "region");
}

TEST(ShippedVectorTest, SamplePageRegionsEqualTheSlowReading) {
    for (const char* page : {"digits-page-1", "digits-page-2", "letters-page-1"}) {
        std::vector<ByteImage> regions = SamplePageRegions(page);
        // A short list ends the whole test and leaves the remaining pages unread, while a
        // differing region ends only the helper and the next page still runs.
        ASSERT_GE(regions.size(), 200u) << page << ": its pieces and its 100 cells";
        ExpectAllEqualTheSlowReading(regions, page);
    }
}

TEST(ShippedVectorTest, HandwrittenLettersEqualTheSlowReading) {
    TAVRIX_NEED_DATA(tavrix::test::DataFile(tavrix::test::kLetterFile));
    std::vector<ByteImage> letters = LoadLetterSamples(1000);
    // With no letters the helper's loop would never run and the test would pass without comparing
    // anything.
    ASSERT_FALSE(letters.empty()) << "the letter file did not decode";
    ExpectAllEqualTheSlowReading(letters, "letter sample");
}

}  // namespace
