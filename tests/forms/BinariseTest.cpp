// Binarisation modes on small pictures whose ink is known pixel by pixel, and the parsing of
// the threshold option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Binarise.h"
#include "core/Error.h"

using namespace tavrix;

namespace {

// A grey picture (palette = grey ramp) of w x h filled with paper; Set draws.
struct SGreyPage {
    CPageImage image;
    SGreyPage(int w, int h, int paper) {
        image.Create(w, h, 8);
        for (int y = 0; y < h; ++y) std::fill_n(image.GetBits(y), w, std::uint8_t(paper));
    }
    void Set(int x, int y, int v) { image.GetBits(image.GetHeight() - 1 - y)[x] = v; }
    void Fill(int x0, int y0, int w, int h, int v) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) Set(x, y, v);
    }
};

CMatrix<unsigned char> Binarise(const CPageImage& image, const std::string& mode) {
    CMatrix<unsigned char> b;
    EXPECT_TRUE(BinarisePage(image, ParseThreshold(mode), b));
    return b;
}

int Ink(const CMatrix<unsigned char>& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += b(y, x);
    return n;
}

}  // namespace

TEST(ParseThreshold, LevelsNamesAndErrors) {
    struct {
        const char* text;
        EThresholdMode mode;
        int level;
    } good[] = {{"0", EThresholdMode::Fixed, 0},     {"180", EThresholdMode::Fixed, 180},
                {"255", EThresholdMode::Fixed, 255}, {"otsu", EThresholdMode::Otsu, 0},
                {"OTSU", EThresholdMode::Otsu, 0},   {"Sauvola", EThresholdMode::Sauvola, 0}};
    for (const auto& c : good) {
        const SThreshold t = ParseThreshold(c.text);
        EXPECT_EQ(t.mode, c.mode) << c.text;
        EXPECT_EQ(t.nLevel, c.level) << c.text;
    }
    EXPECT_EQ(ThresholdText(ParseThreshold("96")), "96");
    EXPECT_EQ(ThresholdText(ParseThreshold("Otsu")), "otsu");
    for (const char* bad : {"256", "-1", "", "12a", "1000", "otsu2", " 5"})
        EXPECT_THROW(ParseThreshold(bad), CTavrixError) << bad;
}

// The fixed mode is the threshold of the page image at the same level, for every depth:
// grey 8-bit, full colour, and a one-bit picture whose palette has its light entry first.
TEST(BinarisePage, FixedLevelMatchesThePageImageThreshold) {
    CPageImage grey, colour, bits;
    grey.Create(16, 16, 8);
    colour.Create(16, 16, 24);
    bits.Create(16, 3, 1);
    bits.SetPaletteColor(0, 250, 250, 250);
    bits.SetPaletteColor(1, 10, 10, 10);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            grey.GetBits(y)[x] = std::uint8_t(16 * y + x);
            std::uint8_t* p = colour.GetBits(y) + 3 * x;
            p[0] = std::uint8_t(17 * x), p[1] = std::uint8_t(16 * y),
            p[2] = std::uint8_t(255 - 9 * x);
        }
    for (int y = 0; y < 3; ++y) bits.GetBits(y)[0] = std::uint8_t(0xA5 >> y);
    for (const CPageImage* image : {&grey, &colour, &bits})
        for (int level : {0, 100, 127, 180, 181, 255}) {
            CPageImage thresholded = *image;
            thresholded.Threshold(level);
            const CMatrix<unsigned char> b = Binarise(*image, std::to_string(level));
            ASSERT_EQ(b.m_nRows, int(image->GetHeight()));
            ASSERT_EQ(b.m_nCols, int(image->GetWidth()));
            EXPECT_EQ(b.m_nImageType, 0);
            for (int y = 0; y < b.m_nRows; ++y)
                for (int x = 0; x < b.m_nCols; ++x) {
                    const bool ink = thresholded.GetPixelColor(x, y)[0] == 0;
                    ASSERT_EQ(b(y, x), ink ? 1 : 0) << "bpp " << image->GetBpp() << " level "
                                                    << level << " at " << x << "," << y;
                }
        }
}

// Faint ink (200 on 250) is invisible to the fixed level but found by both adaptive modes;
// on tinted paper (150) with dark ink (40) the fixed level makes the whole page ink.
TEST(BinarisePage, AdaptiveModesFindFaintInkAndIgnoreTint) {
    struct {
        int paper, ink;
    } pages[] = {{250, 200}, {150, 40}};
    for (const auto& p : pages) {
        SGreyPage page(120, 90, p.paper);
        page.Fill(20, 20, 12, 40, p.ink);  // a stroke
        page.Fill(70, 30, 30, 8, p.ink);   // a bar
        const int strokes = 12 * 40 + 30 * 8;
        const CMatrix<unsigned char> fixed = Binarise(page.image, "180");
        EXPECT_EQ(Ink(fixed, 0, 0, 120, 90), p.paper > 180 ? 0 : 120 * 90);
        for (const char* mode : {"otsu", "sauvola"}) {
            const CMatrix<unsigned char> b = Binarise(page.image, mode);
            const int inside = Ink(b, 20, 20, 12, 40) + Ink(b, 70, 30, 30, 8);
            EXPECT_GE(inside, strokes * 95 / 100) << mode << " paper " << p.paper;
            EXPECT_EQ(Ink(b, 0, 0, 120, 90), inside) << mode << " paper " << p.paper;
        }
    }
}

TEST(BinarisePage, InvalidPictureFails) {
    CPageImage none;
    CMatrix<unsigned char> b;
    EXPECT_FALSE(BinarisePage(none, {}, b));
}

TEST(DescribeInkProblem, EmptyPageAndPageSizedRegion) {
    EXPECT_NE(DescribeInkProblem(100, 100, 0, 0).find("no regions"), std::string::npos);
    EXPECT_NE(DescribeInkProblem(100, 100, 1, 5000).find("covers 50%"), std::string::npos);
    EXPECT_EQ(DescribeInkProblem(100, 100, 1, 4999), "");
    EXPECT_EQ(DescribeInkProblem(100, 100, 40, 300), "");
}
