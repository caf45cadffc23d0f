// Tests of the distortions: identity limits reproduce the image, stroke passes on known
// shapes, determinism per seed, and trimming to the ink.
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
