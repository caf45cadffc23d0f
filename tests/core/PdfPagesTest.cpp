// The pages of a PDF written by Leptonica: a scanned page comes back as the picture it holds,
// pixel for pixel, whatever its depth, encoding (G4, Flate, JPEG) and resolution; --dpi's resolution sets the
// rendered size.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <memory>
#include <vector>

#include "core/Errors.h"
#include "core/LeptonicaHandles.h"
#include "core/MultiPageImage.h"

using namespace tavrix;

namespace {

using lept::PixPtr;

// A page w x h with a pattern in every column and row: black and white, a grey ramp, or
// colours.
PixPtr Pattern(int w, int h, int depth) {
    PixPtr pix(pixCreate(w, h, depth));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = (x * 7 + y * 13 + x * y) % 256;
            if (depth == 1) pixSetPixel(pix.get(), x, y, (v % 3) == 0);
            if (depth == 8) pixSetPixel(pix.get(), x, y, v);
            if (depth == 32) {
                l_uint32 rgb = 0;
                composeRGBPixel(v, 255 - v, (v * 5) % 256, &rgb);
                pixSetPixel(pix.get(), x, y, rgb);
            }
        }
    return pix;
}

std::vector<std::uint8_t> Pdf(PIX* pix, int res, int encoding) {
    l_uint8* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(pixConvertToPdfData(pix, encoding, 0, &data, &size, 0, 0, res, "page", nullptr, 0),
              0);
    std::vector<std::uint8_t> bytes(data, data + size);
    lept_free(data);
    return bytes;
}

CPageImage::Rgb ColourOf(PIX* pix, int x, int y) {
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    switch (pixGetDepth(pix)) {
        case 1:
            return v ? CPageImage::Rgb{0, 0, 0} : CPageImage::Rgb{255, 255, 255};
        case 8:
            return {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
        default: {
            l_int32 r, g, b;
            extractRGBValues(v, &r, &g, &b);
            return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
        }
    }
}

}  // namespace

TEST(PdfPages, AScannedPageComesBackAsItsPixels) {
    struct SCase {
        int depth, encoding, res;
    } cases[] = {{1, L_G4_ENCODE, 300},    {1, L_G4_ENCODE, 97},    {1, L_FLATE_ENCODE, 203},
                 {8, L_FLATE_ENCODE, 300}, {8, L_FLATE_ENCODE, 71}, {32, L_FLATE_ENCODE, 150},
                 {8, L_JPEG_ENCODE, 300},  {32, L_JPEG_ENCODE, 300}};
    for (const SCase& c : cases) {
        PixPtr pix = Pattern(331, 217, c.depth);
        const std::vector<std::uint8_t> pdf = Pdf(pix.get(), c.res, c.encoding);
        if (c.encoding == L_JPEG_ENCODE) {
            // The page the PDF holds is the JPEG of the pattern (the writer's quality, 75).
            l_uint8* jpeg = nullptr;
            size_t size = 0;
            ASSERT_EQ(pixWriteMemJpeg(&jpeg, &size, pix.get(), 75, 0), 0);
            pix.reset(pixReadMem(jpeg, size));
            lept_free(jpeg);
        }
        CPageFile file(pdf.data(), pdf.size());
        ASSERT_TRUE(file.IsPdf());
        ASSERT_EQ(file.PageCount(), 1);
        CPageImage page;
        ASSERT_NO_THROW(file.LoadPage(0, page)) << c.depth << " " << c.res;
        ASSERT_EQ(page.GetWidth(), 331u) << c.depth << " " << c.res;
        ASSERT_EQ(page.GetHeight(), 217u) << c.depth << " " << c.res;
        EXPECT_EQ(page.GetBpp(), c.depth == 32 ? 24 : c.depth);
        // The page says the resolution it was rendered at (the scan's), as a scanned file
        // does: the reader takes a page's scale from it when it cannot measure the writing.
        EXPECT_EQ(page.GetXResolution(), std::uint32_t(c.res)) << c.depth << " " << c.res;
        EXPECT_EQ(page.GetYResolution(), std::uint32_t(c.res)) << c.depth << " " << c.res;
        int differ = 0;
        for (int y = 0; y < 217; ++y)
            for (int x = 0; x < 331; ++x)
                differ += page.GetPixelColor(x, y) != ColourOf(pix.get(), x, y);
        EXPECT_EQ(differ, 0) << c.depth << " " << c.res;
    }
}

TEST(PdfPages, TheGivenResolutionSetsTheSizeAndTheBudgetIsCheckedBeforeRendering) {
    const PixPtr pix = Pattern(300, 150, 1);
    const std::vector<std::uint8_t> pdf = Pdf(pix.get(), 100, L_G4_ENCODE);
    CPageFile file(pdf.data(), pdf.size(), 200);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(file.PageSize(0, w, h));
    EXPECT_EQ(w, 600u);
    EXPECT_EQ(h, 300u);
    CPageImage rendered;
    ASSERT_NO_THROW(file.LoadPage(0, rendered));
    EXPECT_EQ(rendered.GetWidth(), 600u);
    EXPECT_EQ(rendered.GetXResolution(), 200u);
    // 2400 dpi: 7200 x 3600 pixels, more than a budget of 16 MiB allows.
    CPageFile large(pdf.data(), pdf.size(), 2400);
    const std::uint64_t budget = CPageImage::MemoryBudget();
    CPageImage::SetMemoryBudget(16u << 20);
    CPageImage page;
    try {
        large.LoadPage(0, page);
        ADD_FAILURE() << "rendered past the budget";
    } catch (const CImageError& e) {
        EXPECT_NE(std::string(e.what()).find("7200 x 3600"), std::string::npos) << e.what();
    }
    CPageImage::SetMemoryBudget(budget);
    EXPECT_FALSE(page.IsValid());
    EXPECT_THROW(file.LoadPage(1, page), CImageError);
}
