// Tests of the Gabor feature: the kernel values worked by hand, and a comparison with the
// literal convolution (kernel rows and columns in order, single-precision sums) and zone
// sums that take only positions inside the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "FeatureTestImages.h"
#include "features/FeatureExtractor.h"
#include "features/Gabor.h"

using namespace tavrix;

namespace {

using namespace tavrix::features;
using tavrix::test::FilledImage;
using tavrix::test::RandomGlyph;

TEST(GaborTest, KernelValues) {
    const CMatrix<float>& k0 = GaborKernel(0);
    const CMatrix<float>& k90 = GaborKernel(2);
    ASSERT_EQ(k0.m_nRows, 16);
    ASSERT_EQ(k0.m_nCols, 16);
    EXPECT_NEAR(k0(8, 10), -0.73699, 1e-5);
    EXPECT_NEAR(k0(10, 8), 0.73699, 1e-5);
    EXPECT_NEAR(k90(8, 10), 0.73699, 1e-5);
    EXPECT_NEAR(k90(10, 8), -0.73699, 1e-5);
    EXPECT_NEAR(k0(0, 0), 5.739e-5, 1e-8);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(GaborKernel(k)(8, 8), 1.0f) << "kernel " << k;
    // 45 and 135 degrees mirror each other across the vertical axis.
    for (int R = 1; R < 16; ++R)
        for (int K = 1; K < 16; ++K)
            EXPECT_NEAR(GaborKernel(1)(R, K), GaborKernel(3)(R, 16 - K), 1e-6) << R << "," << K;
}

// The literal filter: out(r, c) = sum over R, K in order of in(r + 8 - R, c + 8 - K) *
// kernel(R, K), rounded to float at each step, and zone sums over positions inside.
std::vector<double> LiteralGabor(const ByteImage& image) {
    const int H = image.m_nRows, W = image.m_nCols;
    const int zh = static_cast<int>(H * 0.25 + 0.5), zw = static_cast<int>(W * 0.25 + 0.5);
    std::vector<double> out(64, 0.0);
    for (int k = 0; k < 4; ++k) {
        const CMatrix<float>& kernel = GaborKernel(k);
        std::vector<float> F(std::size_t(H) * W, 0.0f);
        for (int r = 0; r < H; ++r)
            for (int c = 0; c < W; ++c)
                for (int R = 0; R < 16; ++R)
                    for (int K = 0; K < 16; ++K) {
                        const int sr = r + 8 - R, sc = c + 8 - K;
                        if (sr >= 0 && sr < H && sc >= 0 && sc < W)
                            F[r * W + c] += image(sr, sc) * kernel(R, K);
                    }
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                double sum = 0;
                for (int r = i * zh; r < i * zh + zh; ++r)
                    for (int c = j * zw; c < j * zw + zw; ++c)
                        if (r < H && c < W) sum += F[r * W + c];
                out[16 * k + 4 * i + j] = sum;
            }
    }
    return out;
}

std::vector<double> Gabor(const ByteImage& image) {
    std::vector<double> out(64, -1.0);
    GaborZoneSums(image, out.data());
    return out;
}

TEST(GaborTest, MatchesTheLiteralConvolution) {
    std::mt19937 rng(31);
    const std::pair<int, int> sizes[] = {{50, 40}, {40, 50}, {9, 13}, {6, 10}, {17, 6},
                                         {1, 30},  {30, 1},  {2, 2},  {70, 33}};
    for (auto [rows, cols] : sizes) {
        ByteImage glyph = RandomGlyph(rng, rows, cols);
        EXPECT_EQ(Gabor(glyph), LiteralGabor(glyph)) << rows << "x" << cols;
        // Pixel values other than 0 and 1 weigh in as they are.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) glyph(r, c) = static_cast<unsigned char>(rng() % 4);
        EXPECT_EQ(Gabor(glyph), LiteralGabor(glyph)) << rows << "x" << cols << " grey";
    }
}

TEST(GaborTest, ZonesBeyondTheImageSumOnlyWhatIsInside) {
    // Width 6: zw = 2, so zone column 3 (columns 6 and 7) lies wholly outside and is 0;
    // width 10: zw = 3, zone column 3 covers columns 9..11 of which only 9 exists.
    ByteImage six = FilledImage(8, 6, 1), ten = FilledImage(8, 10, 1);
    const std::vector<double> a = Gabor(six), b = Gabor(ten);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a[16 * k + 4 * i + 3], 0.0) << k << "," << i;
    EXPECT_EQ(b, LiteralGabor(ten));
    EXPECT_NE(b[3], 0.0);
}

TEST(GaborTest, BlankAndOnePixelHighRegionsGiveZeros) {
    for (double v : Gabor(FilledImage(20, 30, 0))) EXPECT_EQ(v, 0.0);
    for (double v : Gabor(FilledImage(1, 30, 1))) EXPECT_EQ(v, 0.0);  // zh = 0
    for (double v : Gabor(FilledImage(40, 1, 1))) EXPECT_EQ(v, 0.0);  // zw = 0
}

TEST(GaborTest, LastRowOfAHeightOfFourMPlusOneLiesInNoZone) {
    // H = 9: zones of 2 rows cover rows 0..7. Ink only on row 8 still spreads into rows 0..7
    // through the kernel, but the row itself is never summed.
    ByteImage image = FilledImage(9, 12, 0);
    for (int c = 0; c < 12; ++c) image(8, c) = 1;
    EXPECT_EQ(Gabor(image), LiteralGabor(image));
}

}  // namespace
