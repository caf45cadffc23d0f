// The page picture over Leptonica: files of several formats written here, read back as
// bottom-up rows with the one-bit layout and palette the recogniser expects.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/Errors.h"
#include "core/PageImage.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace fs = std::filesystem;
using tavrix::test::LoadError;

namespace {

// Ink pattern of the test pictures: 21 columns x 9 rows, asymmetric so flips show.
bool Ink(int x, int y) {
    return (x == 9 && y < 4) || (x + 2 * y) % 7 == 0 || (y == 8 && x > 15);
}
// 21 is not a multiple of 8, so one-bit rows end inside a byte and an error in the row length or
// the padding shows.
constexpr int kW = 21, kH = 9;


// Writes the pattern with Leptonica directly, as another program would.
void WritePattern(const fs::path& file, int format, int depth) {
    PIX* pix = pixCreate(kW, kH, 1);
    // In Leptonica's one-bit pictures a set bit is black, so ink is written as 1.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) pixSetPixel(pix, x, y, Ink(x, y) ? 1 : 0);
    PIX* out = pix;
    // The last two arguments are the grey values for bit 0 and bit 1: ground becomes 255 and ink
    // 0.
    if (depth == 8) out = pixConvert1To8(nullptr, pix, 255, 0);
    if (depth == 32) out = pixConvertTo32(pix);
    ASSERT_EQ(pixWrite(file.c_str(), out, format), 0) << file;
    // For depth 1 `out` is the same picture as `pix`; destroying it here as well would release it
    // twice.
    if (out != pix) pixDestroy(&out);
    pixDestroy(&pix);
}

// Dark means a mean channel value below 128. Comparing with the middle and not with exact black
// leaves room for lossy formats such as JPEG.
bool Dark(const CPageImage::Rgb& c) {
    return c[0] + c[1] + c[2] < 3 * 128;
}

// Reads the stored bit and ignores the palette. The line counts from the top and is turned into a
// bottom-up row; for x = 9 the bit is 0x40 of byte 1.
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
    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        WritePattern(file, c.format, c.depth);
        CPageImage img;
        ASSERT_EQ(LoadError(img, file.string()), "");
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

TEST(PageImage, ThresholdOfOneBitRowsClearsWhatLiesPastTheLastPixel) {
    // 37 pixels a row: eight bytes, of which byte 4 holds pixels 32 .. 36 in its top five
    // bits. Palette (white, black) at level 180: index 0 is light, so every bit flips; the
    // bits past pixel 36 and bytes 5 .. 7, random here, come out zero.
    CPageImage img;
    img.Create(37, 3, 1);
    ASSERT_EQ(img.GetEffWidth(), 8u);
    // White first is the reverse of the order Threshold leaves behind, so the palette and the bits
    // both have to change.
    img.SetPaletteColor(0, 255, 255, 255);
    img.SetPaletteColor(1, 0, 0, 0);
    for (std::uint32_t r = 0; r < 3; ++r) std::fill_n(img.GetBits(r), 8, std::uint8_t(0xA5));
    ASSERT_TRUE(img.Threshold(180));
    // 0xA5 is 10100101 and flips to 01011010, which is 0x5A. In byte 4 only the top five bits are
    // pixels: 01011 followed by three cleared bits is 0x58.
    const std::uint8_t expected[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x58, 0, 0, 0};
    for (std::uint32_t r = 0; r < 3; ++r)
        for (int k = 0; k < 8; ++k) EXPECT_EQ(img.GetBits(r)[k], expected[k]) << r << ", " << k;
    // Starting from 1 makes the zero sum below prove that the call wrote all three values.
    std::uint8_t red = 1, green = 1, blue = 1;
    ASSERT_TRUE(img.GetPaletteColor(0, &red, &green, &blue));
    EXPECT_EQ(red + green + blue, 0);
    EXPECT_EQ(img.GetNumColors(), 2u);
}

TEST(PageImage, OneBitRowsAreBottomUpMostSignificantBitFirst) {
    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
    // 10 x 2: top line ink at columns 0, 8 and 9; bottom line ink at column 1 only.
    PIX* pix = pixCreate(10, 2, 1);
    for (int x : {0, 8, 9}) pixSetPixel(pix, x, 0, 1);
    pixSetPixel(pix, 1, 1, 1);
    const fs::path file = dir / "ten.png";
    ASSERT_EQ(pixWrite(file.c_str(), pix, IFF_PNG), 0);
    pixDestroy(&pix);

    CPageImage img;
    ASSERT_EQ(LoadError(img, file.string()), "");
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
    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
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
    const struct {
        fs::path file;
        const char* reason;
    } cases[] = {
        {text, "not a picture this program can decode"},
        {empty, "not a picture this program can decode"},
        // libpng's own words, in our message rather than on stderr
        {dir / "half.png",
         "the picture cannot be decoded (the PNG decoder: read error in memio_png_read_data)"},
        {dir / "missing.png", "the file cannot be opened"},
    };
    // Standard error goes to a file of the test's own while the pages are loaded.
    const int saved = ::dup(2);
    const int errors = ::open((dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errors, 0);
    ::dup2(errors, 2);
    for (const auto& c : cases) {
        CPageImage img;
        img.Create(4, 4, 8);  // a failed load leaves no picture behind
        EXPECT_EQ(LoadError(img, c.file.string()),
                  "cannot read image \"" + c.file.string() + "\": " + c.reason);
        EXPECT_FALSE(img.IsValid());
        EXPECT_EQ(img.GetBits(0), nullptr);
    }
    ::dup2(saved, 2);
    ::close(saved);
    ::close(errors);
    std::ifstream said(dir / "stderr");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(said), {}), "");
    CPageImage img;
    EXPECT_EQ(LoadError(img, nullptr, 0), "not a picture this program can decode");
    EXPECT_THROW(img.Load((dir / "missing.png").string()), tavrix::CMissingFileError);
    fs::remove_all(dir);
}

TEST(PageImage, CropAndSaveRoundTrip) {
    CPageImage page;
    page.Create(30, 20, 1);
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

    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
    for (const char* name : {"crop.png", "crop.bmp", "crop.tif"}) {
        const std::string file = (dir / name).string();
        ASSERT_NO_THROW(page.Save(file));
        CPageImage back;
        ASSERT_EQ(LoadError(back, file), "");
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(Dark(back.GetPixelColor(x, y)), Dark(page.GetPixelColor(x, y))) << name;
    }
    fs::remove_all(dir);
}

// Saving throws the output error (the target's own refusal for a directory), and a picture
// that cannot be made throws the image error; neither leaves a file or a picture behind.
TEST(PageImage, SaveAndCreateRefuseWithTheirKinds) {
    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
    CPageImage page, none;
    page.Create(3, 2, 8);
    try {
        page.Save((dir / "crop.unknown").string());
        ADD_FAILURE() << "an unknown extension was written";
    } catch (const tavrix::COutputError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "unknown picture format for " + (dir / "crop.unknown").string());
    }
    EXPECT_FALSE(fs::exists(dir / "crop.unknown"));
    EXPECT_THROW(none.Save((dir / "none.png").string()), tavrix::COutputError);
    EXPECT_FALSE(fs::exists(dir / "none.png"));
    fs::create_directories(dir / "taken.png");
    EXPECT_THROW(page.Save((dir / "taken.png").string()), tavrix::CUsageError);
    EXPECT_THROW(page.Save((dir / "missing" / "page.png").string()), tavrix::COutputError);

    const struct {
        std::uint32_t w, h;
        std::uint16_t bpp;
        const char* reason;
    } bad[] = {
        {3, 2, 4, "unsupported depth"},
        {0, 2, 8, "the picture has no pixels"},
        {3, 0, 1, "the picture has no pixels"},
        {1u << 15, 1u << 14, 1, "the picture is too large"},  // 2^29 pixels
    };
    for (const auto& c : bad) {
        CPageImage img;
        img.Create(2, 2, 1);
        try {
            img.Create(c.w, c.h, c.bpp);
            ADD_FAILURE() << c.reason << ": made";
        } catch (const tavrix::CImageError& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
        EXPECT_FALSE(img.IsValid()) << c.reason;
    }
    fs::remove_all(dir);
}

namespace {

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compares sizes and colours; depth, palette order and padding bits may differ between the two
// pictures.
bool SamePixels(const CPageImage& a, const CPageImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (std::uint32_t y = 0; y < a.GetHeight(); ++y)
        for (std::uint32_t x = 0; x < a.GetWidth(); ++x)
            if (a.GetPixelColor(x, y) != b.GetPixelColor(x, y)) return false;
    return true;
}

// The PNG signature, header chunk and end chunk of a picture: no pixels.
std::string PngHeader(std::uint32_t w, std::uint32_t h, int bitDepth, int colourType) {
    std::string chunk = "IHDR";
    // PNG numbers have their high byte first: 16384 = 0x4000 becomes 00 00 40 00.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) chunk += char((v >> s) & 0xff);
    chunk += char(bitDepth);
    chunk += char(colourType);
    chunk += std::string(3, '\0');  // compression, filter, interlace
    // The checksum covers the chunk type and its data but not the length, which is put in front
    // later. It has to be right, or a decoder could reject the header before looking at the size.
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : chunk) {
        crc ^= c;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in just for set bits.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    crc ^= 0xffffffffu;
    std::string png = "\x89PNG\r\n\x1a\n";
    // The explicit count is needed because the text starts with zero bytes, where a plain C string
    // would end. The length 0x0d is 13: two sizes of four bytes, depth, colour type and three zero
    // bytes.
    png += std::string("\0\0\0\x0d", 4) + chunk;
    for (int s = 24; s >= 0; s -= 8) png += char((crc >> s) & 0xff);
    // An end chunk: length 0, its type and the fixed checksum of that type.
    return png + std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
}

}  // namespace

TEST(PageImage, StreamsAreReadOnce) {
    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
    WritePattern(dir / "page.png", IFF_PNG, 8);
    const std::string bytes = FileBytes(dir / "page.png");
    CPageImage fromFile;
    ASSERT_EQ(LoadError(fromFile, (dir / "page.png").string()), "");
    struct Case {
        const char* name;
        std::string written;
        bool loads;
    } cases[] = {
        {"picture", bytes, true},
        {"not a picture", "this is not a picture", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        const fs::path fifo = dir / "pipe";
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << c.written; });
        CPageImage img;
        const std::string error = LoadError(img, fifo.string());
        writer.join();
        EXPECT_EQ(error.empty(), c.loads) << c.name << ": " << error;
        if (c.loads) EXPECT_TRUE(SamePixels(img, fromFile)) << c.name;
    }
    fs::remove_all(dir);
}

TEST(PageImage, EndlessStreamsAndDirectoriesAreRefused) {
    CPageImage img;
    EXPECT_EQ(LoadError(img, "/dev/zero"),
              "cannot read image \"/dev/zero\": the stream holds more than 256 MiB, the most a "
              "picture read from a stream may have");
    const tavrix::test::CTempDir tmp("page");
    EXPECT_EQ(LoadError(img, tmp.path().string()), "cannot read image \"" + tmp.path().string() +
                                                       "\": it is a directory, not a picture");
}

TEST(PageImage, MemoryNeededForAPage) {
    // For a million pixels 25 bits each make 3,125,000 bytes and 56 bits make 7,000,000. The RGBA
    // figure is 13 bytes a pixel at both 8 and 16 bits a sample; 16384 x 16384 is 2^28 pixels,
    // hence 13 << 28, computed in 64 bits because it exceeds 32.
    struct Case {
        const char* name;
        std::uint32_t w, h;
        int bps, spp;
        bool whole;
        std::uint64_t bytes;
    } cases[] = {
        // bits a pixel at the peak: 25 for the one-bit picture and the two matrices
        {"one-bit PNG", 1000, 1000, 1, 1, true, 3125000},
        {"grey PNG", 1000, 1000, 8, 1, true, 3125000},
        {"16-bit grey TIFF", 1000, 1000, 16, 1, false, 3125000},
        // Leptonica's 32-bit picture beside our 24-bit rows: 56 bits
        {"RGB JPEG", 1000, 1000, 8, 3, false, 7000000},
        // blending onto white: the 32-bit picture, its alpha, a white one and the result
        {"RGBA PNG", 1000, 1000, 8, 4, true, 13000000},
        {"16-bit RGBA PNG", 16384, 16384, 16, 4, true, std::uint64_t(13) << 28},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPageImage::PageBytes(c.w, c.h, c.bps, c.spp, c.whole), c.bytes) << c.name;
}

TEST(PageImage, PicturesPastTheMemoryBudgetAreRefusedFromTheHeader) {
    // 16384 x 16384 16-bit RGBA: 3.25 GiB to read, past the default budget of 1 GiB.
    const std::string big = PngHeader(16384, 16384, 16, 6);
    CPageImage img;
    const auto* data = reinterpret_cast<const std::uint8_t*>(big.data());
    EXPECT_EQ(LoadError(img, data, big.size()),
              "the picture (16384 x 16384) needs about 3328 MiB to read, more than the limit of "
              "1024 MiB");
    // A larger budget lets the header pass; this one has no pixels to decode.
    CPageImage::SetMemoryBudget(std::uint64_t(4) << 30);
    EXPECT_EQ(LoadError(img, data, big.size()),
              "the picture cannot be decoded (the PNG decoder: IEND: out of place)");
    // A small budget refuses an ordinary file too.
    const tavrix::test::CTempDir tmp("page");
    const fs::path& dir = tmp.path();
    WritePattern(dir / "page.png", IFF_PNG, 8);
    CPageImage::SetMemoryBudget(100);
    EXPECT_NE(LoadError(img, (dir / "page.png").string()).find("more than the limit"),
              std::string::npos);
    CPageImage::SetMemoryBudget(CPageImage::kDefaultMemoryBudget);
    EXPECT_EQ(LoadError(img, (dir / "page.png").string()), "");
    fs::remove_all(dir);
}
