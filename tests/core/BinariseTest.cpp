// Binarisation modes on small pictures whose ink is known pixel by pixel, and the parsing of
// the threshold option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Binarise.h"
#include "core/Error.h"
#include "tests/core/InkMatrix.h"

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

using namespace tavrix::forms_test;

TEST(ParseThreshold, LevelsNamesAndErrors) {
    struct {
        const char* text;
        EThresholdMode mode;
        int level;
    } good[] = {{"0", EThresholdMode::Fixed, 0},     {"180", EThresholdMode::Fixed, 180},
                {"255", EThresholdMode::Fixed, 255}, {"otsu", EThresholdMode::Otsu, 0},
                {"OTSU", EThresholdMode::Otsu, 0},   {"Sauvola", EThresholdMode::Sauvola, 0},
                {"auto", EThresholdMode::Auto, 180}, {"Normalised", EThresholdMode::Normalised, 0}};
    for (const auto& c : good) {
        const SThreshold t = ParseThreshold(c.text);
        EXPECT_EQ(t.mode, c.mode) << c.text;
        EXPECT_EQ(t.level, c.level) << c.text;
    }
    EXPECT_EQ(ThresholdText(ParseThreshold("96")), "96");
    EXPECT_EQ(ThresholdText(ParseThreshold("Otsu")), "otsu");
    EXPECT_EQ(ThresholdText(ParseThreshold("AUTO")), "auto");
    EXPECT_EQ(ThresholdText(ParseThreshold("normalised")), "normalised");
    for (const char* bad : {"256", "-1", "", "12a", "1000", "otsu2", " 5", "automatic"})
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

// Faint ink (200 on 250) is invisible to the fixed level but found by the adaptive modes;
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
        for (const char* mode : {"otsu", "sauvola", "normalised", "auto"}) {
            const CMatrix<unsigned char> b = Binarise(page.image, mode);
            const int inside = Ink(b, 20, 20, 12, 40) + Ink(b, 70, 30, 30, 8);
            EXPECT_GE(inside, strokes * 95 / 100) << mode << " paper " << p.paper;
            EXPECT_EQ(Ink(b, 0, 0, 120, 90), inside) << mode << " paper " << p.paper;
        }
    }
}

// Light falling from 250 at the left edge to 120 at the right (below the fixed level), strokes
// of ink at 0.3 of the paper's lightness where they stand, and lone black pixels of pepper:
// the normalised mode gives the strokes whole and nothing else.
TEST(BinarisePage, NormalisedFollowsTheLightAndDropsLoneSpecks) {
    constexpr int w = 240, h = 120;
    SGreyPage page(w, h, 0);
    auto paper = [](int x) { return 250 - 130 * x / (w - 1); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) page.Set(x, y, paper(x));
    CMatrix<unsigned char> want = Blank(w, h);
    for (int x0 : {15, 60, 105, 150, 195, 225}) {
        for (int y = 40; y < 80; ++y)
            for (int x = x0; x < x0 + 5; ++x) page.Set(x, y, paper(x) * 3 / 10);
        Fill(want, x0, 40, 5, 40);
    }
    for (int k = 0; k < 30; ++k) page.Set(7 + 8 * k, 10 + (k % 3) * 45, 0);  // pepper
    const CMatrix<unsigned char> fixed = Binarise(page.image, "180");
    EXPECT_GT(Ink(fixed, 0, 0, w, h), w * h / 4);  // the darker part of the page is all ink
    const CMatrix<unsigned char> b = Binarise(page.image, "normalised");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(b(y, x), want(y, x)) << "at " << x << "," << y;
    // Automatic preparation chooses it for this page: the same ink.
    const CMatrix<unsigned char> automatic = Binarise(page.image, "auto");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(automatic(y, x), want(y, x)) << x << "," << y;
}

// Pages too small for the paper's closing (under 40 pixels a side) are read as they are, not
// refused: tinted paper (150) with one dark column (30) gives that column, at every size.
TEST(BinarisePage, NormalisedReadsPagesOfAnySize) {
    for (int side : {1, 2, 3, 5, 12, 39, 40, 64}) {
        SGreyPage page(side, side, 150);
        page.Fill(side / 2, 0, 1, side, 30);
        for (const char* mode : {"normalised", "auto"}) {
            CMatrix<unsigned char> b;
            ASSERT_TRUE(BinarisePage(page.image, ParseThreshold(mode), b)) << side << " " << mode;
            if (side < 2) continue;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    ASSERT_EQ(b(y, x), x == side / 2 ? 1 : 0)
                        << mode << " side " << side << " at " << x << "," << y;
        }
    }
}

// What automatic preparation chooses for small pages of known make-up: the fixed level
// wherever the paper is clean and well above it and the ink dark, printed boxes included.
TEST(ChooseThreshold, FixedLevelWhereItServesNormalisedElsewhere) {
    constexpr int w = 400, h = 300;
    // Twelve strokes of 5 x 30 at ink, in four rows.
    static constexpr auto Strokes = [](SGreyPage& p, int ink) {
        for (int k = 0; k < 12; ++k) p.Fill(20 + 30 * k, 60 + (k % 4) * 50, 5, 30, ink);
    };
    struct SCase {
        const char* name;
        void (*make)(SGreyPage&);
        EThresholdMode mode;
    };
    const SCase cases[] = {
        {"white paper, black ink", [](SGreyPage& p) { Strokes(p, 0); }, EThresholdMode::Fixed},
        {"blank page", [](SGreyPage&) {}, EThresholdMode::Fixed},
        {"light grey paper (230)",
         [](SGreyPage& p) {
             p.Fill(0, 0, w, h, 230);
             Strokes(p, 20);
         },
         EThresholdMode::Fixed},
        {"a grid of printed boxes",
         [](SGreyPage& p) {
             for (int x = 10; x < w - 10; x += 40) p.Fill(x, 10, 2, h - 20, 0);
             for (int y = 10; y < h - 10; y += 40) p.Fill(10, y, w - 20, 2, 0);
             for (int k = 0; k < 12; ++k) p.Fill(24 + 40 * (k % 9), 62 + (k % 4) * 40, 4, 20, 0);
         },
         EThresholdMode::Fixed},
        {"a few lone dark pixels",
         [](SGreyPage& p) {
             Strokes(p, 0);
             for (int k = 0; k < 10; ++k) p.Set(13 + 37 * k, 5 + 29 * k, 0);
         },
         EThresholdMode::Fixed},
        {"tinted paper (200)",
         [](SGreyPage& p) {
             p.Fill(0, 0, w, h, 200);
             Strokes(p, 20);
         },
         EThresholdMode::Normalised},
        {"faint ink (195)", [](SGreyPage& p) { Strokes(p, 195); }, EThresholdMode::Normalised},
        {"light falling to half",
         [](SGreyPage& p) {
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x) p.Set(x, y, 255 - 128 * x / (w - 1));
             Strokes(p, 0);
         },
         EThresholdMode::Normalised},
        {"grain (255 and 235 in turn)",
         [](SGreyPage& p) {
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x) p.Set(x, y, (x + y) % 2 ? 235 : 255);
             Strokes(p, 0);
         },
         EThresholdMode::Normalised},
        {"pepper (one pixel in 100)",
         [](SGreyPage& p) {
             Strokes(p, 0);
             for (int y = 1; y < h; y += 10)
                 for (int x = 1 + y % 7; x < w; x += 10) p.Set(x, y, 0);
         },
         EThresholdMode::Normalised},
    };
    for (const SCase& c : cases) {
        SGreyPage page(w, h, 255);
        c.make(page);
        const SPageLook look = LookAtPage(page.image);
        EXPECT_TRUE(look.measured) << c.name;
        EXPECT_EQ(ChooseThreshold(page.image).mode, c.mode)
            << c.name << ": paper " << look.paperLow << ", grain " << look.grain << ", missed ink "
            << look.missedInk << ", specks " << look.specks;
    }
    // A one-bit page has no grey levels to look at: the fixed level.
    CPageImage bits;
    bits.Create(64, 64, 1);
    EXPECT_FALSE(LookAtPage(bits).measured);
    EXPECT_EQ(ChooseThreshold(bits).mode, EThresholdMode::Fixed);
    EXPECT_EQ(ChooseThreshold(bits).level, 180);
    EXPECT_FALSE(LookAtPage(CPageImage()).measured);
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
