// The page's scale: measured on the sample pages and their anti-aliased downscales, taken from
// the header of a page too small to measure, the reference sizes exact at scale 1, and specks
// of a speckled page kept from the letters they lie beside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/PageImage.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/LetterMerging.h"
#include "pipeline/PageReader.h"
#include "pipeline/PageScale.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TempDir.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

// The scale the reader measures on image (letters: its merging follows it).
double MeasuredScale(const CPageImage& image) {
    CPageImage copy = image;
    SPreparedPage page;
    const CPageReader reader;
    EXPECT_TRUE(reader.Prepare(EReadCommand::Characters, copy, page));
    return page.scale;
}

// A white eight-bit page with black boxes drawn on it.
class CGreyPage {
  public:
    CGreyPage(int w, int h) {
        m_image.Create(w, h, 8);
        for (std::uint32_t r = 0; r < m_image.GetHeight(); ++r)
            std::fill_n(m_image.GetBits(r), m_image.GetWidth(), 255);
    }
    void Box(int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            std::fill_n(m_image.GetBits(m_image.GetHeight() - 1 - j) + x, w, 0);
    }
    CPageImage& Image() { return m_image; }

  private:
    CPageImage m_image;
};

SRegion Box(int x, int y, int w, int h, int pixels) {
    return {x, y, w, h, pixels, 0, 0};
}

}  // namespace

TEST(PageScale, SamplePagesAreAtTheReferenceAndTheirDownscalesBelowIt) {
    struct Case {
        const char* page;
        double factor, low, high;  // the measured scale lies in [low, high]
    } cases[] = {
        {"digits-page-1.png", 1.0, 1.0, 1.0},  {"letters-page-1.png", 1.0, 1.0, 1.0},
        {"digits-page-1.png", 0.6, 0.55, 0.75}, {"letters-page-1.png", 0.6, 0.55, 0.75},
        {"digits-page-1.png", 0.45, 0.4, 0.6},  {"letters-page-1.png", 0.45, 0.4, 0.6},
    };
    for (const Case& c : cases) {
        CPageImage page;
        ASSERT_EQ(test::LoadError(page, std::string(TAVRIX_SAMPLES_DIR) + "/" + c.page), "");
        if (c.factor != 1.0) {
            CPageImage scaled;
            page.Scale(c.factor, scaled);
            EXPECT_EQ(scaled.GetBpp(), 8);
            EXPECT_NEAR(scaled.GetWidth(), page.GetWidth() * c.factor, 1.0);
            page = std::move(scaled);
        }
        const double scale = MeasuredScale(page);
        EXPECT_GE(scale, c.low) << c.page << " at " << c.factor;
        EXPECT_LE(scale, c.high) << c.page << " at " << c.factor;
    }
}

TEST(PageScale, MeasureQuantisedToTheReferenceBandElseToTwentieths) {
    struct Case {
        double stroke, size;
        int regions;
        std::uint32_t dpi;
        double scale;
    } cases[] = {
        {3.1, 27.9, 100, 0, 1.0},   // sqrt(3.1 * 27.9) = 9.3: the reference
        {3.0, 20, 100, 0, 1.0},     // sqrt(60) = 7.746, / 9.3 = 0.833: within the band
        {3.0, 40, 100, 0, 1.0},     // 10.954 / 9.3 = 1.178
        {2.5, 8.65, 100, 0, 0.5},   // 4.650 / 9.3 = 0.500
        {2.0, 20, 100, 0, 0.7},     // 6.325 / 9.3 = 0.680, to 0.7
        {2.0, 16, 100, 0, 0.6},     // 5.657 / 9.3 = 0.608, to 0.6
        {4.0, 60, 100, 0, 1.65},    // 15.492 / 9.3 = 1.666, to 1.65
        {2.5, 8.65, 100, 400, 0.5}, // a measured page keeps its measure whatever the header
        {2.5, 8.65, 7, 400, 2.0},   // too few regions: the header's 400 dpi
        {2.5, 8.65, 7, 300, 1.5},
        {2.5, 8.65, 7, 220, 1.0},   // 1.1: within the band
        {2.5, 8.65, 7, 72, 1.0},    // the resolution programs write for any picture
        {2.5, 8.65, 7, 96, 1.0},
        {2.5, 8.65, 7, 0, 1.0},     // no resolution
        {0.0, 0, 0, 100, 0.5},      // no ink at 100 dpi
    };
    for (const Case& c : cases) {
        SPageMeasure m;
        m.stroke = c.stroke;
        m.size = c.size;
        m.regions = c.regions;
        EXPECT_DOUBLE_EQ(PageScale(m, c.dpi), c.scale) << c.stroke << " " << c.size << " "
                                                        << c.regions << " " << c.dpi;
    }
}

TEST(PageScale, MeasureOfDrawnStrokesAndBoxes) {
    // Ten bars of 4 x 30 (120 pixels in 30 runs along the rows and 4 along the columns each)
    // and ten 2 x 2 specks, left out of the measure; the larger side of every bar is 30. A
    // 600 x 3 rule is one of the few huge regions and is left out too.
    CGreyPage page(700, 100);
    for (int k = 0; k < 10; ++k) page.Box(10 + 60 * k, 10, 4, 30);
    for (int k = 0; k < 10; ++k) page.Box(30 + 60 * k, 60, 2, 2);
    page.Box(10, 90, 600, 3);
    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> labels;
    ASSERT_TRUE(PrepareBinaryInput(page.Image(), binary, labels));
    CVector<SRegion> regions;
    ASSERT_TRUE(LabelRegions(regions, labels, &binary));
    ASSERT_EQ(regions.size(), 21);
    const SPageMeasure m = MeasurePage(binary, regions);
    EXPECT_EQ(m.regions, 10);
    EXPECT_DOUBLE_EQ(m.stroke, 1200.0 / 340.0);
    EXPECT_DOUBLE_EQ(m.size, 30.0);
}

TEST(PageScale, ReferenceSizesAreExactAtScaleOne) {
    // At half the scale a quarter of the pixels (5 / 4 = 1.25 -> 1, 12 / 4 = 3), half the
    // lengths and the horizontal tolerance 10 x sqrt(0.5) = 7.07 -> 7; at twice the scale 20
    // and 48 pixels, 10 x sqrt(2) = 14.1 -> 14, 40 and 400. Specks (speckled pages only) are
    // under 5 pixels at scale 1, 2 (at least) at half and 20 at twice.
    struct Case {
        double scale;
        bool speckled;
        int digitNoise, letterNoise, horizontal, vertical, base, minPart;
    } cases[] = {
        {1.0, false, 5, 12, 10, 20, 200, 0},
        {1.0, true, 5, 12, 10, 20, 200, 5},
        {0.5, true, 1, 3, 7, 10, 100, 2},
        {2.0, true, 20, 48, 14, 40, 400, 20},
    };
    for (const Case& c : cases) {
        const SMergeLimits limits = MergeLimitsAtScale(c.scale, c.speckled);
        EXPECT_EQ(PixelsAtScale(5, c.scale), c.digitNoise) << c.scale;
        EXPECT_EQ(PixelsAtScale(12, c.scale), c.letterNoise) << c.scale;
        EXPECT_EQ(limits.horizontal, c.horizontal) << c.scale;
        EXPECT_EQ(limits.vertical, c.vertical) << c.scale;
        EXPECT_EQ(limits.maxBase, c.base) << c.scale;
        EXPECT_EQ(limits.minPart, c.minPart) << c.scale;
    }
}

TEST(PageScale, SpecksOfASpeckledPageJoinNoLetter) {
    // A letter body, its dot of 9 pixels above it and a one-pixel speck beside it, then specks
    // elsewhere: with more specks than other regions the page is speckled.
    const auto page = [](int specks) {
        CVector<SRegion> v(3 + specks);
        v[0] = Box(100, 40, 20, 24, 150);
        v[1] = Box(108, 30, 3, 3, 9);
        v[2] = Box(124, 45, 1, 1, 1);
        for (int k = 0; k < specks; ++k) v[3 + k] = Box(300 + 7 * k, 200, 1, 1, 1);
        return v;
    };
    CVector<SRegion> clean = page(0);
    EXPECT_FALSE(Speckled(clean, 1.0));
    EXPECT_EQ(MergeLetterParts(clean, MergeLimitsAtScale(1.0, false)), 2);  // as always
    EXPECT_EQ(clean[0].pixels, 160);

    CVector<SRegion> noisy = page(40);
    EXPECT_TRUE(Speckled(noisy, 1.0));
    EXPECT_EQ(MergeLetterParts(noisy, MergeLimitsAtScale(1.0, true)), 1);  // the dot alone
    EXPECT_EQ(noisy[0].pixels, 159);
    EXPECT_EQ(noisy[0].y, 30);
    EXPECT_EQ(noisy[0].width, 20);  // the speck at column 124 is not in the box
    EXPECT_EQ(noisy[2].status, 0);
}

TEST(PageScale, SpeckledPageReadThroughTheReader) {
    // The same on a drawn page: a body with a dot, a speck just right of the body, and 60
    // specks along the bottom.
    CGreyPage page(400, 200);
    page.Box(100, 40, 20, 24);
    page.Box(108, 30, 3, 3);
    page.Box(124, 45, 1, 1);
    for (int k = 0; k < 60; ++k) page.Box(5 + 6 * k, 180 + (k % 3) * 4, 1, 1);
    SPreparedPage prepared;
    const CPageReader reader;
    ASSERT_TRUE(reader.Prepare(EReadCommand::Characters, page.Image(), prepared));
    EXPECT_EQ(prepared.scale, 1.0);
    const auto body = std::find_if(prepared.regions.begin(), prepared.regions.end(),
                                   [](const SRegion& r) { return r.pixels > 100; });
    ASSERT_NE(body, prepared.regions.end());
    EXPECT_EQ(body->pixels, 20 * 24 + 9);
    EXPECT_EQ(body->x + body->width, 120);
}

TEST(PageScale, HeaderResolutionOfAPageTooSmallToMeasure) {
    const test::CTempDir dir("scale");
    // Three bars: too few to measure; the file says 400 dpi, twice the reference.
    CGreyPage page(200, 100);
    for (int k = 0; k < 3; ++k) page.Box(20 + 50 * k, 20, 4, 30);
    page.Image().SetResolution(400, 400);
    const std::string file = (dir / "page.png").string();
    page.Image().Save(file);
    CPageImage loaded;
    ASSERT_EQ(test::LoadError(loaded, file), "");
    EXPECT_EQ(loaded.GetXResolution(), 400u);
    EXPECT_EQ(MeasuredScale(loaded), 2.0);
    // Scaling and thresholding keep a resolution that means the same page.
    CPageImage half;
    loaded.Scale(0.5, half);
    EXPECT_EQ(half.GetXResolution(), 200u);
    half.Threshold(180);
    EXPECT_EQ(half.GetXResolution(), 200u);
    EXPECT_EQ(MeasuredScale(half), 1.0);
}
