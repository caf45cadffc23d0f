// The page picture over Leptonica: files of several formats written here, read back as
// bottom-up rows with the one-bit layout and palette the recogniser expects.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/PageImage.h"

namespace fs = std::filesystem;

namespace {

// Ink pattern of the test pictures: 21 columns x 9 rows, asymmetric so flips show.
bool Ink(int x, int y) {
    return (x == 9 && y < 4) || (x + 2 * y) % 7 == 0 || (y == 8 && x > 15);
}
constexpr int kW = 21, kH = 9;

fs::path TempDir() {
    fs::path dir = fs::temp_directory_path() / ("tavrix-page-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Writes the pattern with Leptonica directly, as another program would.
void WritePattern(const fs::path& file, int format, int depth) {
    PIX* pix = pixCreate(kW, kH, 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixSetPixel(pix, x, y, Ink(x, y) ? 1 : 0);
    PIX* out = pix;
    if (depth == 8) out = pixConvert1To8(nullptr, pix, 255, 0);
    if (depth == 32) out = pixConvertTo32(pix);
    ASSERT_EQ(pixWrite(file.c_str(), out, format), 0) << file;
    if (out != pix) pixDestroy(&out);
    pixDestroy(&pix);
}

bool Dark(const CPageImage::Rgb& c) {
    return c[0] + c[1] + c[2] < 3 * 128;
}

bool BitAt(const CPageImage& img, int x, int yFromTop) {
    const std::uint8_t* row = img.GetBits(img.GetHeight() - 1 - yFromTop);
    return row[x / 8] & (0x80 >> (x % 8));
}

}  // namespace

TEST(PageImage, ReadsFormatsAndThresholdsToTwoEntryPalette) {
    struct Case {
        const char* name;
        int format;
        int depth;
        int expectBpp;
    } cases[] = {
        {"p1.png", IFF_PNG, 1, 1},       {"p8.png", IFF_PNG, 8, 8},
        {"p32.png", IFF_PNG, 32, 24},    {"p1.bmp", IFF_BMP, 1, 1},
        {"p8.bmp", IFF_BMP, 8, 8},       {"g4.tif", IFF_TIFF_G4, 1, 1},
        {"p8.tif", IFF_TIFF_ZIP, 8, 8},  {"p1.pnm", IFF_PNM, 1, 1},
        {"p8.pgm", IFF_PNM, 8, 8},       {"p8.gif", IFF_GIF, 8, 8},
        {"p8.jpg", IFF_JFIF_JPEG, 8, 8}, {"p32.webp", IFF_WEBP, 32, 24},
    };
    const fs::path dir = TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        WritePattern(file, c.format, c.depth);
        CPageImage img;
        ASSERT_TRUE(img.Load(file.string())) << img.LastError();
        EXPECT_EQ(img.GetWidth(), kW);
        EXPECT_EQ(img.GetHeight(), kH);
        EXPECT_EQ(img.GetBpp(), c.expectBpp);
        EXPECT_EQ(img.GetEffWidth() % 4, 0u);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(Dark(img.GetPixelColor(x, y)), Ink(x, y)) << x << "," << y;

        ASSERT_TRUE(img.Threshold(180));
        ASSERT_EQ(img.GetBpp(), 1);
        std::uint8_t r, g, b;
        ASSERT_TRUE(img.GetPaletteColor(0, &r, &g, &b));
        EXPECT_EQ(r + g + b, 0);
        ASSERT_TRUE(img.GetPaletteColor(1, &r, &g, &b));
        EXPECT_EQ(r + g + b, 3 * 255);
        EXPECT_FALSE(img.GetPaletteColor(2, &r, &g, &b));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) ASSERT_EQ(BitAt(img, x, y), !Ink(x, y)) << x << "," << y;
    }
    fs::remove_all(dir);
}

TEST(PageImage, OneBitRowsAreBottomUpMostSignificantBitFirst) {
    const fs::path dir = TempDir();
    // 10 x 2: top line ink at columns 0, 8 and 9; bottom line ink at column 1 only.
    PIX* pix = pixCreate(10, 2, 1);
    for (int x : {0, 8, 9}) pixSetPixel(pix, x, 0, 1);
    pixSetPixel(pix, 1, 1, 1);
    const fs::path file = dir / "ten.png";
    ASSERT_EQ(pixWrite(file.c_str(), pix, IFF_PNG), 0);
    pixDestroy(&pix);

    CPageImage img;
    ASSERT_TRUE(img.Load(file.string()));
    ASSERT_EQ(img.GetBpp(), 1);
    // Leptonica's bilevel pictures carry no palette: ink is bit 1, entry 1 is black.
    std::uint8_t r, g, b;
    img.GetPaletteColor(1, &r, &g, &b);
    EXPECT_EQ(r + g + b, 0);
    const std::uint8_t* bottom = img.GetBits(0);
    const std::uint8_t* top = img.GetBits(1);
    EXPECT_EQ(bottom[0], 0x40);
    EXPECT_EQ(bottom[1], 0x00);
    EXPECT_EQ(top[0], 0x80);
    EXPECT_EQ(top[1], 0xC0);  // columns 8 and 9: bits 0x80 and 0x40 of the second byte
    EXPECT_EQ(img.GetBits(2), nullptr);
    fs::remove_all(dir);
}

TEST(PageImage, BadFilesAreRefusedWithAReason) {
    const fs::path dir = TempDir();
    const fs::path text = dir / "notes.png";
    std::ofstream(text) << "this is not a picture";
    const fs::path empty = dir / "empty.png";
    std::ofstream(empty).close();
    std::string truncated;
    {
        WritePattern(dir / "whole.png", IFF_PNG, 8);
        std::ifstream in(dir / "whole.png", std::ios::binary);
        truncated.assign(std::istreambuf_iterator<char>(in), {});
        truncated.resize(truncated.size() / 2);
        std::ofstream(dir / "half.png", std::ios::binary) << truncated;
    }
    for (const fs::path& p : {text, empty, dir / "half.png", dir / "missing.png"}) {
        CPageImage img;
        EXPECT_FALSE(img.Load(p.string())) << p;
        EXPECT_FALSE(img.IsValid());
        EXPECT_FALSE(img.LastError().empty());
        EXPECT_EQ(img.GetBits(0), nullptr);
    }
    CPageImage img;
    EXPECT_FALSE(img.LoadFromMemory(nullptr, 0));
    fs::remove_all(dir);
}

TEST(PageImage, CropAndSaveRoundTrip) {
    CPageImage page;
    ASSERT_TRUE(page.Create(30, 20, 1));
    // ink (bit 0, black entry) everywhere except a light block at columns 5..14, lines 2..7
    for (std::uint32_t y = 2; y < 8; ++y) {
        std::uint8_t* row = page.GetBits(19 - y);
        for (int x = 5; x < 15; ++x) row[x / 8] |= 0x80 >> (x % 8);
    }
    CPageImage part;
    ASSERT_TRUE(page.Crop(4, 1, 16, 9, part));
    ASSERT_EQ(part.GetWidth(), 12u);
    ASSERT_EQ(part.GetHeight(), 8u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool light = x >= 1 && x <= 10 && y >= 1 && y <= 6;
            ASSERT_EQ(!Dark(part.GetPixelColor(x, y)), light) << x << "," << y;
        }
    EXPECT_FALSE(page.Crop(40, 0, 50, 5, part));
    EXPECT_FALSE(part.IsValid());

    const fs::path dir = TempDir();
    for (const char* name : {"crop.png", "crop.bmp", "crop.tif"}) {
        const std::string file = (dir / name).string();
        ASSERT_TRUE(page.Save(file)) << page.LastError();
        CPageImage back;
        ASSERT_TRUE(back.Load(file));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(Dark(back.GetPixelColor(x, y)), Dark(page.GetPixelColor(x, y))) << name;
    }
    EXPECT_FALSE(page.Save((dir / "crop.unknown").string()));
    fs::remove_all(dir);
}
