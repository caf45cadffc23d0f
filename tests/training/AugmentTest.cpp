// Tests of the distortions: identity limits reproduce the image, stroke passes on known
// shapes, edge noise that never cuts a stroke, half-covered pixels as ink, no blank copy,
// determinism per seed, and trimming to the ink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/training/Pixels.h"
#include "training/Augment.h"

namespace tavrix {
namespace {

using test::FromPixels;
using test::Pixels;

const std::vector<std::string> kShape = {
    "..##....", ".####...", "##..##..", "##...###", ".######.",
};

TEST(Augment, TrimToInkCutsEmptyMarginsOnly) {
    EXPECT_EQ(Pixels(TrimToInk(FromPixels({"....", ".#..", "..#.", "...."}))), "#./.#/");
    EXPECT_EQ(Pixels(TrimToInk(FromPixels(kShape))), Pixels(FromPixels(kShape)));
    EXPECT_EQ(Pixels(TrimToInk(FromPixels({"...", "..."}))), ".../.../");  // no ink: unchanged
}

TEST(Augment, NoDistortionGivesTheImageBack) {
    SAugmentLimits none{0, 0, 0, 0, 0};
    CRandom rng(5);
    EXPECT_EQ(Pixels(Augment(FromPixels(kShape), rng, none)), Pixels(FromPixels(kShape)));
}

TEST(Augment, ThickenGrowsRightAndDown) {
    EXPECT_EQ(Pixels(Thicken(FromPixels({"#.", ".."}))), "##./##./.../");
    EXPECT_EQ(Pixels(Thicken(FromPixels({".#"}))), ".##/.##/");
}

TEST(Augment, ThinRemovesOneEdgeOfThickStrokesOnly) {
    // A 4 x 4 block loses its left column and top row; a one-pixel diagonal and a 2 x 2
    // dot stay whole.
    EXPECT_EQ(Pixels(Thin(FromPixels({"####", "####", "####", "####"}))), "..../.###/.###/.###/");
    EXPECT_EQ(Pixels(Thin(FromPixels({"#...", ".#..", "..##", "..##"}))), "#.../.#../..##/..##/");
}

TEST(Augment, SameSeedSameCopyOtherSeedOtherCopy) {
    const auto image = FromPixels(kShape);
    CRandom a(11), b(11), c(12);
    const std::string first = Pixels(Augment(image, a));
    EXPECT_EQ(first, Pixels(Augment(image, b)));
    bool differs = false;
    for (int k = 0; k < 5 && !differs; ++k) differs = Pixels(Augment(image, c)) != first;
    EXPECT_TRUE(differs);
}

// The 8-connected pieces of ink in m (a plain flood fill).
int InkPieces(const CMatrix<unsigned char>& m) {
    std::vector<char> seen(std::size_t(m.m_nRows) * std::size_t(m.m_nCols), 0);
    int pieces = 0;
    for (int r0 = 0; r0 < m.m_nRows; ++r0)
        for (int c0 = 0; c0 < m.m_nCols; ++c0) {
            if (!m(r0, c0) || seen[std::size_t(r0 * m.m_nCols + c0)]) continue;
            ++pieces;
            std::vector<std::pair<int, int>> stack{{r0, c0}};
            seen[std::size_t(r0 * m.m_nCols + c0)] = 1;
            while (!stack.empty()) {
                const auto [r, c] = stack.back();
                stack.pop_back();
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int y = r + dr, x = c + dc;
                        if (y < 0 || y >= m.m_nRows || x < 0 || x >= m.m_nCols || !m(y, x))
                            continue;
                        char& s = seen[std::size_t(y * m.m_nCols + x)];
                        if (!s) s = 1, stack.emplace_back(y, x);
                    }
            }
        }
    return pieces;
}

// Edge noise alone (no affine change, no stroke pass), with a share far above the default,
// never cuts a stroke one pixel wide: straight, stepped, bent, crossed. Each copy stays one
// piece of ink.
TEST(Augment, EdgeNoiseNeverCutsOnePixelStrokes) {
    const std::vector<std::vector<std::string>> strokes = {
        {"#", "#", "#", "#", "#", "#", "#", "#"},
        {"##########"},
        {"##......", ".##.....", "..###...", "....##..", ".....###"},
        {"#.....", "#.....", "#.....", "######"},
        {"...#...", "...#...", "#######", "...#...", "...#..."},
        {"#.#.#.#", ".#.#.#."},
    };
    const SAugmentLimits noiseOnly{0, 0, 0, 0, 0.5};
    for (const auto& stroke : strokes) {
        const auto image = FromPixels(stroke);
        ASSERT_EQ(InkPieces(image), 1);
        for (std::uint64_t seed = 1; seed <= 300; ++seed) {
            CRandom rng(seed);
            const auto copy = Augment(image, rng, noiseOnly);
            ASSERT_EQ(InkPieces(copy), 1) << Pixels(image) << " seed " << seed << ": "
                                          << Pixels(copy);
        }
    }
}

// Edge noise flipping every pixel it may (share 1), worked by hand on a stroke of three
// pixels in its frame of one pixel: the paper beside the ink becomes ink; the middle pixel
// (two ink neighbours) goes, as the ink around it stays one piece; the two ends (one ink
// neighbour each) stay.
TEST(Augment, EdgeNoiseKeepsTheEndsOfStrokes) {
    const SAugmentLimits allNoise{0, 0, 0, 0, 1.0};
    CRandom rng(1);
    EXPECT_EQ(Pixels(Augment(FromPixels({"#", "#", "#"}), rng, allNoise)),
              ".#./###/#.#/###/.#./");
    EXPECT_EQ(Pixels(Augment(FromPixels({"###"}), rng, allNoise)), ".###./##.##/.###./");
}

// A distortion that leaves no ink never gives a blank sample: a single pixel shrunk to
// nothing comes back as the undistorted pixel; every copy of it has ink.
TEST(Augment, ABlankCopyIsNeverKept) {
    const auto dot = FromPixels({"#"});
    const SAugmentLimits shrink{0, 0.9, 0, 0, 0};
    int blankWouldBe = 0;
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        CRandom rng(seed);
        const auto copy = Augment(dot, rng, shrink);
        ASSERT_GT(copy.m_nRows, 0);
        bool ink = false;
        for (int r = 0; r < copy.m_nRows; ++r)
            for (int c = 0; c < copy.m_nCols; ++c) ink = ink || copy(r, c);
        EXPECT_TRUE(ink) << "seed " << seed << ": " << Pixels(copy);
        blankWouldBe += Pixels(copy) == "#/";
    }
    EXPECT_GT(blankWouldBe, 0);  // some copies did shrink to nothing and fell back
}

// A pixel half covered by ink is ink: halving the width maps every output centre midway
// between two source columns, so one ink column of a pair is enough (worked by hand: the
// bilinear weights are 1/2 and 1/2).
TEST(Augment, HalfCoveredPixelsAreInk) {
    EXPECT_EQ(Pixels(AffineDistortion(FromPixels({"#.#.", "#.#."}), 0, 0.5, 1, 0)),
              "..../.##./.##./..../");
    EXPECT_EQ(Pixels(AffineDistortion(FromPixels({"##..", "##.."}), 0, 0.5, 1, 0)),
              "..../.#../.#../..../");
    EXPECT_EQ(Pixels(AffineDistortion(FromPixels({"#...", "...."}), 0, 0.5, 1, 0)),
              "..../.#../..../..../");
}

TEST(Augment, RandomHelpersStayInRange) {
    CRandom r(3);
    for (int k = 0; k < 1000; ++k) {
        const double u = r.Uniform(-2, 3);
        ASSERT_GE(u, -2);
        ASSERT_LT(u, 3);
        ASSERT_LT(r.Below(7), 7u);
    }
    EXPECT_NE(MixSeed(1, 2), MixSeed(2, 1));
    EXPECT_EQ(MixSeed(1, 2, 3, 4), MixSeed(1, 2, 3, 4));
}

}  // namespace
}  // namespace tavrix
