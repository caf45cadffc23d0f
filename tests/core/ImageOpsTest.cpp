// Crop, resize, grid resampling, box mean and unit normalisation, against hand-worked
// values and a slow reading of the bilinear rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ImageOps.h"
#include "support/Glyphs.h"

using namespace tavrix;

namespace {

ByteImage Filled(int rows, int cols, unsigned char v) {
    ByteImage m;
    m.init(rows, cols, true, v);
    m.m_nImageType = 0;
    return m;
}

// Values rise by 7 per row and 13 per column, so a swapped axis or an offset of one pixel changes
// the result. They wrap at 256 on larger images.
ByteImage Ramp(int rows, int cols) {
    ByteImage m;
    m.init(rows, cols, false, 0);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) m(i, j) = static_cast<unsigned char>((i * 7 + j * 13) % 256);
    m.m_nImageType = 1;
    return m;
}

// The bilinear value at target (x, y), written out plainly.
double SlowBilinear(const ByteImage& src, double s, int x, int y) {
    // Target coordinates are divided by the scale with no half-pixel shift: at scale 2, x = 3
    // reads source position 1.5, halfway between columns 1 and 2.
    double fy = y / s, fx = x / s;
    int r0 = (int)std::floor(fy), c0 = (int)std::floor(fx);
    // Past the last row or column the neighbour is the edge pixel itself, so the edge value
    // repeats and no read leaves the image.
    int r1 = r0 + 1 < src.m_nRows ? r0 + 1 : src.m_nRows - 1;
    int c1 = c0 + 1 < src.m_nCols ? c0 + 1 : src.m_nCols - 1;
    double dy = fy - r0, dx = fx - c0;
    double left = src(r0, c0) * (1 - dy) + src(r1, c0) * dy;
    double right = src(r0, c1) * (1 - dy) + src(r1, c1) * dy;
    return left * (1 - dx) + right * dx;
}

}  // namespace

TEST(Crop, ClampsCopiesAndRefuses) {
    ByteImage src = Ramp(10, 12);
    ByteImage out;
    // The arguments are left, top, right and bottom, the last two exclusive. Right is cut to 12
    // and bottom to 10, leaving 12 - 8 = 4 columns and 10 - 7 = 3 rows.
    ASSERT_TRUE(Crop(src, 8, 7, 20, 20, &out));
    EXPECT_EQ(out.m_nCols, 4);
    EXPECT_EQ(out.m_nRows, 3);
    EXPECT_EQ(out(0, 0), src(7, 8));
    EXPECT_EQ(out(2, 3), src(9, 11));
    EXPECT_EQ(out.m_nImageType, 1);

    ASSERT_TRUE(Crop(src, -5, -5, 100, 100, &out));  // whole image: a deep copy
    EXPECT_EQ(out.m_nCols, 12);
    EXPECT_NE(out.m_pData, src.m_pData);

    out.init(2, 2, true, 1);
    // Left equals right, so there is no area: the call fails and also empties the earlier contents
    // of out.
    EXPECT_FALSE(Crop(src, 5, 0, 5, 4, &out));
    EXPECT_EQ(out.m_nRows, 0);

    // With a null output the result replaces the source, here 4 - 1 = 3 columns by 6 - 2 = 4 rows.
    ASSERT_TRUE(Crop(src, 1, 2, 4, 6, nullptr));  // in place
    EXPECT_EQ(src.m_nCols, 3);
    EXPECT_EQ(src.m_nRows, 4);

    ByteImage view;
    view.copy(&src, true);
    // A view shares its elements with src, so cropping it in place is refused.
    EXPECT_FALSE(Crop(view, 0, 0, 1, 1, nullptr));
}

TEST(ScaleTo, CentresWithAspectKept) {
    ByteImage out;
    ByteImage square = Filled(20, 20, 1);
    ASSERT_TRUE(ScaleTo(square, 16, 16, &out, 0));
    for (int k = 0; k < 256; ++k) ASSERT_EQ(out.m_pData[k], 1);

    ByteImage tall = Filled(40, 10, 1);  // 10 columns, 40 rows
    // The scale is min(16/10, 16/40) = 0.4, giving 4 columns by 16 rows. The left margin is (16 -
    // 4) / 2 = 6, so the image fills columns 6 to 9 and the fill value 9 takes the rest.
    ASSERT_TRUE(ScaleTo(tall, 16, 16, &out, 9));
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(out(i, j), (j >= 6 && j <= 9) ? 1 : 9) << i << "," << j;
}

TEST(ScaleTo, NearOneIsACopyAndSmallSizesAreRefused) {
    ByteImage src = Ramp(16, 16), out;
    ASSERT_TRUE(ScaleTo(src, 16, 16, &out, 0));
    EXPECT_EQ(0, std::memcmp(out.m_pData, src.m_pData, 256));
    ByteImage big = Ramp(100, 100);
    ASSERT_TRUE(ScaleTo(big, 100, 100, &out, 0));
    EXPECT_EQ(0, std::memcmp(out.m_pData, big.m_pData, 10000));

    // A width of 2 is refused, yet out still gets the requested shape filled with 7. With a null
    // output there is nowhere separate to put that, and the source stays as it was.
    EXPECT_FALSE(ScaleTo(src, 2, 50, &out, 7));
    EXPECT_EQ(out.m_nCols, 2);
    EXPECT_EQ(out.m_nRows, 50);
    for (int k = 0; k < 100; ++k) ASSERT_EQ(out.m_pData[k], 7);
    EXPECT_FALSE(ScaleTo(src, 2, 50, nullptr, 7));
    EXPECT_EQ(src.m_nCols, 16);  // unchanged

    ByteImage empty;
    EXPECT_FALSE(ScaleTo(empty, 16, 16, &out, 3));
}

TEST(ScaleTo, AgreesWithSlowBilinear) {
    ByteImage src = Ramp(23, 37), out;
    ASSERT_TRUE(ScaleTo(src, 128, 128, &out, 255));
    // The width decides: s = 128/37, about 3.46. The image is then about 79.6 rows high, rounded
    // to 80, and starts at row 24 after truncation.
    const double s = std::min(128.0 / 37, 128.0 / 23);
    const int y0 = (int)((128 - 23 * s) * 0.5);
    for (int y = 0; y < (int)(23 * s + 0.5); ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(out(y0 + y, x), (int)(SlowBilinear(src, s, x, y) + 0.5)) << y << "," << x;
}

TEST(SampleToGrid, CornerCases) {
    ByteImage one = Filled(1, 1, 1);
    auto g = SampleToGrid(one, 64, 64, 0);
    for (int k = 0; k < 64 * 64; ++k) ASSERT_DOUBLE_EQ(g[k], 1.0);

    ByteImage wide = Filled(16, 32, 1);  // 32 columns, 16 rows
    // The scale is 2, so 16 rows become 32 and the margins above and below are 16 rows each.
    g = SampleToGrid(wide, 64, 64, 0);
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) ASSERT_EQ(g[i * 64 + j], (i >= 16 && i < 48) ? 1.0 : 0.0) << i;

    g = SampleToGrid(wide, 64, 64, 1);  // inverted inside, margins stay 0
    EXPECT_EQ(g[0], 0.0);
    EXPECT_EQ(g[20 * 64 + 5], 0.0);

    ByteImage ramp = Ramp(5, 3);
    g = SampleToGrid(ramp, 16, 16, 1);
    // The tiny reduction has to match the grid's own scale: without it the expected value would
    // move by about 1e-9, well past the 1e-12 tolerance. Here s is about 3.2, so x0 is 3 and the
    // top margin is 0.
    const double s = std::min(16.0 / 3, 16.0 / 5) - 1e-10;
    const int x0 = (int)((16 - 3 * s) * 0.5);
    EXPECT_NEAR(g[7 * 16 + x0 + 4], 1 - SlowBilinear(ramp, s, 4, 7), 1e-12);

    ByteImage empty;
    g = SampleToGrid(empty, 8, 8, 0);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(g[k], 0.0);
}

TEST(BoxMean3x3, UniformAndEdges) {
    std::vector<double> ones(64 * 64, 1.0), m(64 * 64);
    BoxMean3x3Into(ones.data(), m.data(), 64);
    for (int k = 0; k < 64 * 64; ++k) ASSERT_DOUBLE_EQ(m[k], 1.0);

    std::vector<double> grid(64 * 64, 0.0);
    grid[0] = 9;  // corner: five outside positions count as the centre
    BoxMean3x3Into(grid.data(), m.data(), 64);
    // The corner counts itself and five outside positions as 9, and its three real neighbours are
    // 0: 54 / 9 = 6. Cells 1 and 65 each see the 9 just once, giving 1.
    EXPECT_DOUBLE_EQ(m[0], (9.0 * 6) / 9);
    EXPECT_DOUBLE_EQ(m[1], 1.0);
    EXPECT_DOUBLE_EQ(m[65], 1.0);
}

TEST(NormalizeUnit, LengthRules) {
    struct Case {
        double length;
        // A length within a small tolerance of 1 is left unscaled, as 1.0005 is, while 1.002 is
        // already divided out. Zero length is left alone too, which avoids a division by zero.
        double expectFactor;
    } cases[] = {{1.0005, 1.0}, {2.0, 0.5}, {0.0, 1.0}, {1.002, 1 / 1.002}};
    for (const Case& c : cases) {
        std::vector<double> block(256, 0.0);
        block[3] = c.length;
        NormalizeUnit(block.data());
        EXPECT_NEAR(block[3], c.length * c.expectFactor, 1e-12) << "length " << c.length;
    }
}
