// Tests of the loci histograms: the worked cells of small images, caps, and a comparison on
// random glyphs with a slow literal two-pass reading that keeps the left and up counts in
// matrices, as the method is described.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "SlowReference.h"
#include "features/FeatureExtractor.h"
#include "features/Loci.h"

using namespace tavrix;

namespace {

using tavrix::features::AddLociHistogram;
using tavrix::test::FilledImage;
using tavrix::test::ImageFromRows;
using tavrix::test::LiteralLoci;
using tavrix::test::RandomGlyph;

std::vector<double> Loci(const ByteImage& image, int p, int q, unsigned char background = 0) {
    std::vector<double> out((p + 1) * (p + 1) * (q + 1) * (q + 1), 0.0);
    AddLociHistogram(image, background, p, q, out.data());
    return out;
}

TEST(LociTest, SingleInkPixelFillsThreeCells) {
    const std::vector<double> cells = Loci(ImageFromRows({"#"}), 2, 2);
    std::vector<double> expected(81, 0.0);
    expected[0] = 1;  // (0, 0): no run anywhere
    expected[3] = 1;  // (0, 1): one run below
    expected[1] = 1;  // (1, 0): one run to the right
    EXPECT_EQ(cells, expected);
}

TEST(LociTest, BlankImageCountsEveryPaddedPositionInCellZero) {
    const std::vector<double> cells = Loci(FilledImage(7, 11, 0), 2, 2);
    EXPECT_EQ(cells[0], 8 * 12);
    for (int k = 1; k < 81; ++k) EXPECT_EQ(cells[k], 0) << k;
}

TEST(LociTest, HorizontalBarSeparatesAboveFromBelow) {
    // Bar on image row 2 of 5 rows x 6 columns, padded row 3. The padding column has no run
    // above or below; the bar's row has background only in the padding column.
    const ByteImage bar = ImageFromRows({"......", "......", "######", "......", "......"});
    const std::vector<double> cells = Loci(bar, 2, 2);
    std::vector<double> expected(81, 0.0);
    expected[3] = 18;   // padded rows 0..2, columns 1..6: D = 1
    expected[27] = 12;  // padded rows 4..5, columns 1..6: U = 1
    expected[0] = 5;    // the padding column outside the bar's row
    expected[1] = 1;    // the padding column of the bar's row: R = 1
    EXPECT_EQ(cells, expected);
}

TEST(LociTest, CountsBeyondTheCapGoToTheCappedCell) {
    // One row of five runs. Padded row 1: the padding column sees R = 5 (capped 2, cell 2);
    // the gaps see (L, R) = (1, 4) cell 11, (2, 3) and (3, 2) cell 20, (4, 1) cell 19 and
    // (5, 0) cell 18.
    const std::vector<double> cells = Loci(ImageFromRows({"#.#.#.#.#."}), 2, 2);
    std::vector<double> expected(81, 0.0);
    expected[0] = 6;  // padded row 0 above background columns, and its padding column
    expected[3] = 5;  // padded row 0 above the five ink pixels: D = 1
    expected[2] = 1;
    expected[11] = 1;
    expected[20] = 2;
    expected[19] = 1;
    expected[18] = 1;
    EXPECT_EQ(cells, expected);
}

TEST(LociTest, Loci144CellsOfTheWorkedPositions) {
    // Row "#.#.#.": the last padded position has L = 3, R = 0, U = D = 0: cell 36.
    EXPECT_EQ(Loci(ImageFromRows({"#.#.#."}), 3, 2)[36], 1);
    // The centre (row 4, column 5) has three runs left and right and two above and below:
    // U = 2, L = 3, D = 2, R = 3 goes to the last cell, 143, and no other position does.
    const ByteImage cross = ImageFromRows({
        ".....#.....",  //
        "...........",  //
        ".....#.....",  //
        "...........",  //
        "#.#.#.#.#.#",  //
        "...........",  //
        ".....#.....",  //
        "...........",  //
        ".....#.....",  //
    });
    const std::vector<double> cells = Loci(cross, 3, 2);
    EXPECT_EQ(cells[143], 1);
    EXPECT_EQ(cells, LiteralLoci(cross, 0, 3, 2));
}

TEST(LociTest, BackgroundValueDecidesWhatIsInk) {
    // With background 1 the roles swap: a 1x1 image of value 0 is then the ink pixel.
    EXPECT_EQ(Loci(ImageFromRows({"."}), 2, 2, 1), Loci(ImageFromRows({"#"}), 2, 2, 0));
    // Any value other than the background is ink.
    EXPECT_EQ(Loci(ImageFromRows({"2.3"}), 2, 2), Loci(ImageFromRows({"#.#"}), 2, 2));
}

TEST(LociTest, MatchesTheLiteralReadingOnRandomGlyphs) {
    std::mt19937 rng(2024);
    const int caps[3][2] = {{2, 2}, {3, 2}, {3, 3}};
    for (int round = 0; round < 6; ++round) {
        for (auto [rows, cols] : tavrix::test::GlyphSizes()) {
            const ByteImage glyph = RandomGlyph(rng, rows, cols);
            for (auto [p, q] : caps)
                ASSERT_EQ(Loci(glyph, p, q), LiteralLoci(glyph, 0, p, q))
                    << rows << "x" << cols << " p " << p << " q " << q << " round " << round;
        }
    }
}

TEST(LociTest, MatchesTheLiteralReadingOnHandwrittenLetters) {
    TAVRIX_NEED_DATA(tavrix::test::DataFile(tavrix::test::kLetterFile));
    const std::vector<ByteImage> letters = tavrix::test::LoadLetterSamples(400);
    EXPECT_EQ(letters.size(), 400u) << "the sample file stopped decoding early";
    for (std::size_t k = 0; k < letters.size(); ++k) {
        ASSERT_EQ(Loci(letters[k], 2, 2), LiteralLoci(letters[k], 0, 2, 2)) << "sample " << k;
        ASSERT_EQ(Loci(letters[k], 3, 3), LiteralLoci(letters[k], 0, 3, 3)) << "sample " << k;
    }
}

TEST(LociTest, MatchesTheLiteralReadingOnNoise) {
    // Pixel noise makes many short runs in both directions, the hardest case for run starts.
    std::mt19937 rng(99);
    for (int k = 0; k < 40; ++k) {
        const int rows = 1 + static_cast<int>(rng() % 70), cols = 1 + static_cast<int>(rng() % 70);
        ByteImage noise = FilledImage(rows, cols, 0);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) noise(r, c) = (rng() % 3 == 0) ? 1 : 0;
        ASSERT_EQ(Loci(noise, 2, 2), LiteralLoci(noise, 0, 2, 2)) << rows << "x" << cols;
        ASSERT_EQ(Loci(noise, 3, 3), LiteralLoci(noise, 0, 3, 3)) << rows << "x" << cols;
    }
}

TEST(LociTest, MethodsAddTheirHistogramAtTheCount) {
    CFeatureExtractor fx;
    std::mt19937 rng(1);
    ByteImage glyph = RandomGlyph(rng, 50, 40);
    fx.m_nCount = 100;
    EXPECT_EQ(fx.Loci256(&glyph), 256);
    const std::vector<double> expected = LiteralLoci(glyph, 0, 3, 3);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(fx.m_vBuffer[100 + k], expected[k]) << k;
}

}  // namespace
