// Orientation tags: a picture stored turned or mirrored, with the tag (EXIF in a JPEG, the
// Orientation of a TIFF) that says so, loads upright for each of the eight values. The
// stored picture is made here from the upright one by the tag's definition (where the
// stored rows and columns are shown), not by the loader's own turns.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "core/MultiPageImage.h"
#include "core/TiffStructure.h"
#include "tests/support/TempDir.h"

using namespace tavrix;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 48, kH = 32;

// The upright picture: 8 x 8 blocks of black, white and grey in no symmetric order, so that
// every turn and mirror of it differs, and JPEG keeps each block's level.
int Upright(int x, int y) {
    const int bx = x / 8, by = y / 8;
    static const int kLevels[] = {0, 255, 128, 255, 0, 64, 255, 192, 0, 255, 32, 255};
    return kLevels[(bx * 5 + by * 3 + bx * by) % 12];
}

// The stored picture for orientation o: stored pixel (row r, column c) is shown at the
// upright position the tag gives it.
struct SStored {
    int width, height;
    std::vector<int> v;  // row by row
};
SStored Stored(int o) {
    const bool swapped = o >= 5;
    SStored s{swapped ? kH : kW, swapped ? kW : kH, {}};
    s.v.resize(std::size_t(s.width) * s.height);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            int x = c, y = r;  // where it is shown
            switch (o) {
                case 2:
                    x = s.width - 1 - c;
                    break;
                case 3:
                    x = s.width - 1 - c, y = s.height - 1 - r;
                    break;
                case 4:
                    y = s.height - 1 - r;
                    break;
                case 5:
                    x = r, y = c;
                    break;  // row 0 left, column 0 top
                case 6:
                    x = s.height - 1 - r, y = c;
                    break;  // row 0 right, column 0 top
                case 7:
                    x = s.height - 1 - r, y = s.width - 1 - c;
                    break;  // row 0 right, column 0 bottom
                case 8:
                    x = r, y = s.width - 1 - c;
                    break;  // row 0 left, column 0 bottom
                default:
                    break;
            }
            s.v[std::size_t(r) * s.width + c] = Upright(x, y);
        }
    return s;
}

// The APP1 segment of an EXIF block holding one Orientation entry, in either byte order.
std::vector<std::uint8_t> ExifSegment(int o, bool bigEndian) {
    const auto u16 = [bigEndian](std::vector<std::uint8_t>& b, int v) {
        b.push_back(std::uint8_t(bigEndian ? v >> 8 : v));
        b.push_back(std::uint8_t(bigEndian ? v : v >> 8));
    };
    const auto u32 = [&u16, bigEndian](std::vector<std::uint8_t>& b, std::uint32_t v) {
        u16(b, bigEndian ? int(v >> 16) : int(v & 0xFFFF));
        u16(b, bigEndian ? int(v & 0xFFFF) : int(v >> 16));
    };
    std::vector<std::uint8_t> tiff(2, std::uint8_t(bigEndian ? 'M' : 'I'));
    u16(tiff, 42);
    u32(tiff, 8);
    u16(tiff, 1);       // one entry
    u16(tiff, 0x0112);  // Orientation
    u16(tiff, 3);       // SHORT
    u32(tiff, 1);       // one value
    u16(tiff, o);       // in the entry, first
    u16(tiff, 0);
    u32(tiff, 0);  // no next directory
    const int length = 2 + 6 + int(tiff.size());
    std::vector<std::uint8_t> seg{
        0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), tiff.begin(), tiff.end());
    return seg;
}

std::vector<std::uint8_t> Jpeg(const SStored& s, int o) {
    PIX* pix = pixCreate(s.width, s.height, 8);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) pixSetPixel(pix, c, r, s.v[std::size_t(r) * s.width + c]);
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(pixWriteMemJpeg(&data, &size, pix, 100, 0), 0);
    pixDestroy(&pix);
    std::vector<std::uint8_t> bytes(data, data + 2);  // SOI, then the EXIF segment
    const std::vector<std::uint8_t> exif = ExifSegment(o, o % 2 == 0);
    bytes.insert(bytes.end(), exif.begin(), exif.end());
    bytes.insert(bytes.end(), data + 2, data + size);
    lept_free(data);
    return bytes;
}

// Writes s as the current page of t, 8 bits a sample, tagged with orientation o.
void WriteTiffPage(TIFF* t, const SStored& s, int o, int spp) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, o);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.height);
    std::vector<std::uint8_t> row(std::size_t(s.width) * spp);
    for (int r = 0; r < s.height; ++r) {
        for (int c = 0; c < s.width * spp; ++c)
            row[c] = std::uint8_t(s.v[std::size_t(r) * s.width + c / spp]);
        TIFFWriteScanline(t, row.data(), r, 0);
    }
}

std::vector<std::uint8_t> Tiff(const fs::path& path, const SStored& s, int o, int spp) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    WriteTiffPage(t, s, o, spp);
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// How many pixels of the loaded picture are further than tolerance from the upright one.
int Wrong(const CPageImage& page, int tolerance) {
    if (page.GetWidth() != std::uint32_t(kW) || page.GetHeight() != std::uint32_t(kH)) return -1;
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            wrong += std::abs(int(page.GetPixelColor(x, y)[1]) - Upright(x, y)) > tolerance;
    return wrong;
}

}  // namespace

TEST(Orientation, AJpegWithAnExifTagLoadsUpright) {
    for (int o = 1; o <= 8; ++o) {
        const std::vector<std::uint8_t> jpeg = Jpeg(Stored(o), o);
        EXPECT_EQ(JpegOrientation(jpeg.data(), jpeg.size()), o);
        CPageImage page;
        ASSERT_NO_THROW(page.LoadFromMemory(jpeg.data(), jpeg.size())) << o;
        EXPECT_EQ(Wrong(page, 24), 0) << "orientation " << o;
    }
}

TEST(Orientation, ATiffPageLoadsUprightAsTheFirstPageAndAsALaterOne) {
    const test::CTempDir dir("orient");
    for (const int spp : {1, 3})
        for (int o = 1; o <= 8; ++o) {
            const std::vector<std::uint8_t> tiff = Tiff(dir / "page.tif", Stored(o), o, spp);
            CPageImage page;
            ASSERT_NO_THROW(page.LoadFromMemory(tiff.data(), tiff.size())) << o;
            EXPECT_EQ(Wrong(page, 0), 0) << "orientation " << o << ", " << spp << " samples";
        }
    // Page 2 of a TIFF whose pages are stored turned as 6 and 8.
    TIFF* t = TIFFOpen((dir / "two.tif").c_str(), "w");
    for (const int o : {6, 8}) {
        WriteTiffPage(t, Stored(o), o, 3);
        TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    for (int k = 0; k < 2; ++k) {
        CPageImage page;
        ASSERT_NO_THROW(LoadPageImage((dir / "two.tif").string(), k, page)) << k;
        EXPECT_EQ(Wrong(page, 0), 0) << "page " << k + 1;
    }
}

TEST(Orientation, AHostileExifBlockIsIgnored) {
    std::vector<std::uint8_t> jpeg = Jpeg(Stored(1), 6);
    // The EXIF block's first directory offset pointed past its end, then its entry count
    // past its end, then a segment length past the file: the picture loads as stored.
    for (const int at : {2 + 4 + 6 + 4, 2 + 4 + 6 + 8, 2 + 2}) {
        std::vector<std::uint8_t> bad = jpeg;
        bad[at] = 0x7F;
        bad[at + 1] = 0xFF;
        EXPECT_EQ(JpegOrientation(bad.data(), bad.size()), 1) << at;
        EXPECT_EQ(JpegOrientation(bad.data(), 40), 1) << at;
    }
    CPageImage page;
    std::vector<std::uint8_t> plain = Jpeg(Stored(1), 1);
    ASSERT_NO_THROW(page.LoadFromMemory(plain.data(), plain.size()));
    EXPECT_EQ(Wrong(page, 24), 0);
}
