// Page picture to 0/1 matrices: bit order, palette order, bottom-up rows, the three depths.
#include <gtest/gtest.h>

#include "core/PageImage.h"
#include "pipeline/BinaryInput.h"

namespace {

void SetBit(CPageImage& img, int x, int yFromTop) {
    img.GetBits(img.GetHeight() - 1 - yFromTop)[x / 8] |= std::uint8_t(0x80 >> (x % 8));
}

// 10 x 3 one-bit picture with the given palette and bits set at (x, y from top).
CPageImage OneBit(CPageImage::Rgb entry0, CPageImage::Rgb entry1,
                  std::initializer_list<std::pair<int, int>> bits) {
    CPageImage img;
    img.Create(10, 3, 1);
    img.SetPaletteColor(0, entry0[0], entry0[1], entry0[2]);
    img.SetPaletteColor(1, entry1[0], entry1[1], entry1[2]);
    for (auto [x, y] : bits) SetBit(img, x, y);
    return img;
}

CMatrix<unsigned char> Grey(const CPageImage& img) {
    CMatrix<unsigned char> m;
    EXPECT_TRUE(ImageToMatrix(&img, &m));
    return m;
}

const CPageImage::Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

}  // namespace

TEST(ImageToMatrix, OneBitColumnsPastTheFirstByte) {
    CPageImage img = OneBit(kWhite, kBlack, {{8, 0}, {9, 2}});
    CMatrix<unsigned char> m = Grey(img);
    ASSERT_EQ(m.m_nRows, 3);
    ASSERT_EQ(m.m_nCols, 10);
    EXPECT_EQ(m(0, 8), 0);  // top line, bit 0x80 of byte 1
    EXPECT_EQ(m(2, 9), 0);  // bottom line is the last matrix row, bit 0x40
    EXPECT_EQ(m(0, 9), 255);
    EXPECT_EQ(m(2, 8), 255);
}

TEST(ImageToMatrix, EitherPaletteOrderGivesTheSamePage) {
    // Ink at (1,0), (9,1), (4,2). Palette (white, black): ink has bit 1.
    CPageImage a = OneBit(kWhite, kBlack, {{1, 0}, {9, 1}, {4, 2}});
    // The same picture with the palette (black, white): ink has bit 0.
    CPageImage b = OneBit(kBlack, kWhite, {});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            if (!((x == 1 && y == 0) || (x == 9 && y == 1) || (x == 4 && y == 2))) SetBit(b, x, y);
    CMatrix<unsigned char> ma = Grey(a), mb = Grey(b);
    for (int k = 0; k < 30; ++k) ASSERT_EQ(ma.m_pData[k], mb.m_pData[k]) << k;
    EXPECT_EQ(ma(0, 1), 0);
    EXPECT_EQ(ma(0, 0), 255);
}

TEST(ImageToMatrix, BothEntriesBlackCountsEntryZeroAsDark) {
    CPageImage img = OneBit(kBlack, kBlack, {{3, 1}});
    CMatrix<unsigned char> m = Grey(img);
    EXPECT_EQ(m(1, 3), 255);  // bit-1 pixel: the opposite extreme, background after inversion
    EXPECT_EQ(m(0, 0), 0);
}

TEST(ImageToMatrix, GreyAndColourDepths) {
    CPageImage rgb;
    rgb.Create(2, 1, 24);
    std::uint8_t* px = rgb.GetBits(0);
    const std::uint8_t pixels[] = {10, 20, 31, 127, 127, 128};
    std::copy(std::begin(pixels), std::end(pixels), px);
    CMatrix<unsigned char> m = Grey(rgb);
    EXPECT_EQ(m(0, 0), 20);   // mean 20.33
    EXPECT_EQ(m(0, 1), 127);  // mean 127.33

    CPageImage indexed;
    indexed.Create(2, 2, 8);
    indexed.SetPaletteColor(126, 255, 255, 255);  // colours do not matter: indices are copied
    indexed.GetBits(1)[0] = 126;
    indexed.GetBits(1)[1] = 127;
    indexed.GetBits(0)[0] = 3;
    m = Grey(indexed);
    EXPECT_EQ(m(0, 0), 126);
    EXPECT_EQ(m(0, 1), 127);
    EXPECT_EQ(m(1, 0), 3);

    EXPECT_FALSE(ImageToMatrix(nullptr, &m));
    EXPECT_FALSE(ImageToMatrix(&indexed, nullptr));
}

TEST(PrepareBinaryInput, ThresholdsInPlaceAndFillsBothMatrices) {
    CPageImage img;
    img.Create(3, 2, 24);
    // top line: dark, light, mid-grey 181; bottom line: 179, white, black
    const std::uint8_t top[] = {0, 0, 0, 255, 255, 255, 181, 181, 181};
    const std::uint8_t bottom[] = {179, 179, 179, 255, 255, 255, 0, 0, 0};
    std::copy(std::begin(top), std::end(top), img.GetBits(1));
    std::copy(std::begin(bottom), std::end(bottom), img.GetBits(0));
    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> labels;
    ASSERT_TRUE(PrepareBinaryInput(img, binary, labels));
    EXPECT_EQ(img.GetBpp(), 1);
    const int expected[2][3] = {{1, 0, 0}, {1, 0, 1}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(binary(i, j), expected[i][j]) << i << "," << j;
            EXPECT_EQ(labels(i, j), expected[i][j]);
        }
    EXPECT_EQ(binary.m_nImageType, 0);
    EXPECT_EQ(labels.m_nImageType, 0);
}

TEST(PrepareBinaryInput, EmptyAndTinyPictures) {
    CPageImage none;
    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> labels;
    EXPECT_TRUE(PrepareBinaryInput(none, binary, labels));
    EXPECT_EQ(binary.m_nRows, 0);
    CPageImage dot;
    dot.Create(1, 1, 8);  // index 0: black
    ASSERT_TRUE(PrepareBinaryInput(dot, binary, labels));
    EXPECT_EQ(binary(0, 0), 1);
}
