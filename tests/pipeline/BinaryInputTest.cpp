// Page picture to 0/1 matrices: bit order, palette order, bottom-up rows, the three depths.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <random>
#include <string>
#include <vector>

#include "core/PageImage.h"
#include "pipeline/BinaryInput.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace {

// Checks how page pictures of 1, 8 and 24 bits become matrices. ImageToMatrix is held to grey
// bytes, and PrepareBinaryInput to two matrices with 1 for ink plus a picture thresholded in
// place. The first tests draw small pictures whose result is known by hand; the later ones pass
// random and decoded pictures to ExpectInkOf, which compares the result with ink worked out
// separately by InkByPixel.
void SetBit(CPageImage& img, int x, int yFromTop) {
    // Picture rows are stored from the bottom up, so in a picture 3 high the top line is
    // GetBits(2). The leftmost pixel of a byte is its highest bit: x = 9 lands in byte 1 as 0x80
    // >> 1 = 0x40. The OR can only set bits, so a pixel set once stays set.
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

// A failed conversion is recorded with EXPECT, because gtest's ASSERT macros cannot be used in a
// function that returns a value; the matrix is returned either way.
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
    // Sets the 27 paper pixels and leaves the three ink pixels at 0, the exact complement of the
    // bits in a.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            if (!((x == 1 && y == 0) || (x == 9 && y == 1) || (x == 4 && y == 2))) SetBit(b, x, y);
    CMatrix<unsigned char> ma = Grey(a), mb = Grey(b);
    for (int k = 0; k < 30; ++k) ASSERT_EQ(ma.m_pData[k], mb.m_pData[k]) << k;
    EXPECT_EQ(ma(0, 1), 0);
    EXPECT_EQ(ma(0, 0), 255);
}

// Equal entries give no contrast to go by, so the bit alone decides: 0 becomes 0 and 1 becomes
// 255. PrepareBinaryInput differs here: it goes by the colour, and two black entries make the
// whole page ink.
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
    // The sums are 61 and 382, so a third of each is 20.33 and 127.33. The first pixel also tells
    // a plain mean from a weighted lightness, which would give 18 or 22 depending on the channel
    // order.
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
    // The matrix still holds the 1 x 2 result from above, so this also checks that a used matrix
    // is resized to 2 x 2.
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
    // 179 here and 181 in the top line lie on either side of the level 180: the first must become
    // ink, the second paper.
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
    // A picture without pixels counts as success and gives zero rows, so a true result does not
    // promise that binary(0, 0) exists.
    EXPECT_TRUE(PrepareBinaryInput(none, binary, labels));
    EXPECT_EQ(binary.m_nRows, 0);
    CPageImage dot;
    dot.Create(1, 1, 8);  // index 0: black
    ASSERT_TRUE(PrepareBinaryInput(dot, binary, labels));
    EXPECT_EQ(binary(0, 0), 1);
}

namespace {

// Ink as the threshold defines it, one pixel at a time from the picture's colours: lightness
// 0.299 R + 0.587 G + 0.114 B, rounded, not above 180.
std::vector<std::vector<int>> InkByPixel(const CPageImage& img) {
    std::vector<std::vector<int>> ink(img.GetHeight(), std::vector<int>(img.GetWidth()));
    for (std::uint32_t y = 0; y < img.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < img.GetWidth(); ++x) {
            const CPageImage::Rgb c = img.GetPixelColor(x, y);
            // The weights are in thousandths and the 500 rounds to nearest. The colour (180, 181,
            // 180) sums to 180587, which gives 181 and so paper; cutting off the fraction would
            // give 180 and make it ink.
            const int lightness = (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
            ink[y][x] = !(lightness > 180);
        }
    return ink;
}

// Takes the picture by value, so the caller's copy keeps its depth and colours. A failed ASSERT
// leaves only this helper, and the calling test goes on with its next picture.
void ExpectInkOf(CPageImage img, const std::string& name) {
    // Must come before PrepareBinaryInput, which overwrites the picture with its one-bit version.
    const std::vector<std::vector<int>> expected = InkByPixel(img);
    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> labels;
    ASSERT_TRUE(PrepareBinaryInput(img, binary, labels)) << name;
    ASSERT_EQ(binary.m_nRows, (int)expected.size()) << name;
    ASSERT_EQ(labels.m_nRows, binary.m_nRows) << name;
    ASSERT_EQ(labels.m_nCols, binary.m_nCols) << name;
    for (int i = 0; i < binary.m_nRows; ++i)
        for (int j = 0; j < binary.m_nCols; ++j) {
            ASSERT_EQ(binary(i, j), expected[i][j]) << name << " at " << i << ", " << j;
            ASSERT_EQ(labels(i, j), expected[i][j]) << name << " at " << i << ", " << j;
        }
    // The picture itself is left thresholded: one bit, black ink, white background.
    ASSERT_EQ(img.GetBpp(), 1) << name;
    // Compares colours rather than bits, so the check holds whichever palette entry is black.
    for (int i = 0; i < binary.m_nRows; ++i)
        for (int j = 0; j < binary.m_nCols; ++j)
            ASSERT_EQ(img.GetPixelColor(j, i), expected[i][j] ? kBlack : kWhite) << name;
}

CPageImage RandomPicture(std::mt19937& rng, int w, int h, int bpp) {
    CPageImage img;
    img.Create(w, h, bpp);
    // Fills the whole stored row, not just the pixels. At 37 pixels and one bit each, the last 3
    // bits of the fifth byte are random too, so a conversion that let them through as pixels would
    // show up.
    for (std::uint32_t r = 0; r < img.GetHeight(); ++r)
        for (std::uint32_t k = 0; k < img.GetEffWidth(); ++k) img.GetBits(r)[k] = rng() & 0xff;
    return img;
}

}  // namespace

TEST(PrepareBinaryInput, InkOfEveryDepthAsThePixelsSayIt) {
    // The fixed seed gives the same pictures on each run of a build, so a failure can be repeated.
    std::mt19937 rng(5);
    struct Palette {
        const char* name;
        CPageImage::Rgb entry0, entry1;
    } bilevel[] = {
        {"white, black", kWhite, kBlack},
        {"black, white", kBlack, kWhite},
        {"both black", kBlack, kBlack},
        {"both white", kWhite, kWhite},
        {"greys either side of 180", {181, 181, 181}, {180, 180, 180}},
    };
    // Two equal entries must give a page of all ink or all paper whatever the bits are. With 181
    // and 180 the set bits are ink, which pins the level itself as ink.
    for (const Palette& p : bilevel) {
        CPageImage img = RandomPicture(rng, 37, 11, 1);  // rows end inside a byte
        img.SetPaletteColor(0, p.entry0[0], p.entry0[1], p.entry0[2]);
        img.SetPaletteColor(1, p.entry1[0], p.entry1[1], p.entry1[2]);
        ExpectInkOf(img, std::string("one bit, ") + p.name);
    }
    ExpectInkOf(RandomPicture(rng, 29, 13, 8), "grey ramp");
    // With random palette colours an index says nothing about lightness, so ink has to be found
    // through the palette, whereas ImageToMatrix copies the indices.
    CPageImage coloured = RandomPicture(rng, 29, 13, 8);
    for (int i = 0; i < 256; ++i)
        coloured.SetPaletteColor(i, rng() & 0xff, rng() & 0xff, rng() & 0xff);
    ExpectInkOf(coloured, "colour palette");
    // Red, green and blue weigh differently in the lightness, so mixed-up channels would turn some
    // pixels from ink to paper or back.
    ExpectInkOf(RandomPicture(rng, 31, 9, 24), "RGB");
}

TEST(PrepareBinaryInput, InkOfDecodedFiles) {
    // The sample pages (one bit) and a sixteen-bit grey file written here.
    std::vector<std::string> files = {std::string(TAVRIX_SAMPLES_DIR) + "/digits-page-1.png",
                                      std::string(TAVRIX_SAMPLES_DIR) + "/letters-page-1.png"};
    const tavrix::test::CTempDir dir("binary-input");
    const std::string sixteen = (dir / "sixteen-bit-grey.png").string();
    std::mt19937 rng(8);
    PIX* pix = pixCreate(45, 17, 16);
    ASSERT_NE(pix, nullptr);
    // Uses the full range of 16-bit values. The expected ink is taken from the picture after
    // decoding, so the test does not depend on how the loader reduces them.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 45; ++x) pixSetPixel(pix, x, y, rng() & 0xffff);
    ASSERT_EQ(pixWrite(sixteen.c_str(), pix, IFF_PNG), 0);
    pixDestroy(&pix);
    files.push_back(sixteen);
    for (const std::string& file : files) {
        CPageImage img;
        ASSERT_EQ(tavrix::test::LoadError(img, file), "");
        ExpectInkOf(img, file);
    }
}
