// Whole reads with the shipped model sets of pages made from the sample digit page: faint,
// tinted and noisy scans with the adaptive binarisations, the choice of automatic preparation, a
// form of box outlines with the line removal, and rows of digits turned by 3 degrees in reading
// order.
#include <gtest/gtest.h>

#include <memory>

#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "tests/forms/FormPages.h"
#include "tests/support/Thrown.h"

using namespace tavrix;
using namespace forms_test;

namespace {

class FormReading : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_reader = std::make_unique<CPageReader>();
        s_error = tavrix::test::ThrownText([] { s_reader->Load({SourcePath("models")}); });
    }
    static void TearDownTestSuite() { s_reader.reset(); }
    void SetUp() override { ASSERT_EQ(s_error, "") << "the shipped model sets"; }

    static SPageResult Read(PIX* pix, const SReadOptions& options) {
        CPageImage image = ToPageImage(pix);
        SPageResult page;
        EXPECT_NO_THROW(s_reader->Read(EReadCommand::Digits, image, &page, options));
        return page;
    }

    static std::unique_ptr<CPageReader> s_reader;
    static std::string s_error;
};
std::unique_ptr<CPageReader> FormReading::s_reader;
std::string FormReading::s_error;

// Places read right: the largest region whose centre lies in the cell carries its class.
int RightPlaces(const SPageResult& page, const std::vector<SCell>& cells) {
    int right = 0;
    for (const SCell& c : cells) {
        const SRegionResult* best = nullptr;
        for (const SRegionResult& r : page.regions) {
            const double cx = r.region.nX + r.region.nWidth / 2.0,
                         cy = r.region.nY + r.region.nHeight / 2.0;
            if (c.left <= cx && cx < c.right && c.top <= cy && cy < c.bottom &&
                (!best || r.region.nPixels > best->region.nPixels))
                best = &r;
        }
        right += best && !best->noise && best->nClass == c.nClass;
    }
    return right;
}

// The classified regions whose centre lies in the cell.
int Classified(const SPageResult& page, const SCell& c) {
    int n = 0;
    for (const SRegionResult& r : page.regions) {
        const double cx = r.region.nX + r.region.nWidth / 2.0,
                     cy = r.region.nY + r.region.nHeight / 2.0;
        n += !r.noise && c.left <= cx && cx < c.right && c.top <= cy && cy < c.bottom;
    }
    return n;
}

SReadOptions WithThreshold(const char* text) {
    SReadOptions o;
    o.threshold = ParseThreshold(text);
    return o;
}

}  // namespace

TEST_F(FormReading, ScansReadWithTheAdaptiveThresholds) {
    PixPtr page = SamplePage();
    ASSERT_TRUE(page);
    const std::vector<SCell> truth = SampleTruth();
    ASSERT_EQ(truth.size(), 100u);
    struct {
        const char* name;
        PixPtr scan;
        const char* fixedWarning;  // what the fixed level says about it
    } scans[] = {{"faint", FaintScan(page.get()), "no regions"},
                 {"tinted", TintedScan(page.get()), "one region covers"},
                 {"noisy", NoisyScan(page.get()), nullptr}};
    for (const auto& s : scans) {
        const SPageResult fixed = Read(s.scan.get(), WithThreshold("180"));
        if (s.fixedWarning) {
            EXPECT_NE(fixed.warning.find(s.fixedWarning), std::string::npos)
                << s.name << ": " << fixed.warning;
        }
        EXPECT_LT(RightPlaces(fixed, truth), 95) << s.name;
        for (const char* mode : {"auto", "otsu", "sauvola"}) {
            const SPageResult page = Read(s.scan.get(), WithThreshold(mode));
            EXPECT_EQ(ThresholdText(page.threshold),
                      std::string(mode) == "auto" ? "normalised" : mode)
                << s.name;
            EXPECT_GE(RightPlaces(page, truth), 95) << s.name << " with " << mode;
            // About one region a digit: no speckle left as regions of its own.
            EXPECT_LT(page.regions.size(), 150u) << s.name << " with " << mode;
            EXPECT_EQ(page.warning, "") << s.name << " with " << mode;
        }
    }
}

// Automatic preparation, page by page: pages the fixed level serves (the one-bit sample,
// clean grey and JPEG scans of it, a form of box outlines, the page at 45%) are read exactly
// as at that level; faint, tinted, noisy, unevenly lit and speckled scans are read with the
// normalised binarisation and nearly as well as the clean page (98 of 100 places).
TEST_F(FormReading, AutomaticPreparationChoosesForEachPage) {
    PixPtr page = SamplePage();
    ASSERT_TRUE(page);
    const std::vector<SCell> truth = SampleTruth();
    std::vector<SCell> scaledTruth = truth;
    for (SCell& c : scaledTruth)
        c = {c.nClass, int(c.left * 0.45f), int(c.top * 0.45f), int(c.right * 0.45f + 1),
             int(c.bottom * 0.45f + 1)};
    PixPtr clean = GreyScan(page.get(), 255, 0, 0.0f);
    PixPtr form = MockForm(page.get(), truth);
    struct SCase {
        const char* name;
        CPageImage image;
        const char* method;
        const std::vector<SCell>* cells;
        int minRight;
    } cases[] = {
        {"one-bit", ToPageImage(page.get()), "180", &truth, 98},
        {"grey", ToPageImage(clean.get()), "180", &truth, 97},
        {"jpeg", ToJpegPageImage(clean.get(), 30), "180", &truth, 97},
        {"form", ToPageImage(form.get()), "180", &truth, 0},
        // (at 45% the fixed level keeps the thin strokes whole; Otsu breaks them: 89 of 100)
        {"scaled", ToPageImage(ScaledScan(page.get(), 0.45f).get()), "180", &scaledTruth, 94},
        {"faint", ToPageImage(FaintScan(page.get()).get()), "normalised", &truth, 97},
        {"tinted", ToPageImage(TintedScan(page.get()).get()), "normalised", &truth, 97},
        {"noisy", ToPageImage(NoisyScan(page.get()).get()), "normalised", &truth, 96},
        {"gradient", ToPageImage(GradientScan(page.get()).get()), "normalised", &truth, 97},
        {"speckled", ToPageImage(SpeckledScan(page.get()).get()), "normalised", &truth, 97},
    };
    for (SCase& c : cases) {
        ASSERT_TRUE(c.image.IsValid()) << c.name;
        CPageImage copy = c.image;
        SPageResult automatic, chosen;
        ASSERT_NO_THROW(s_reader->Read(EReadCommand::Digits, c.image, &automatic, {})) << c.name;
        EXPECT_EQ(ThresholdText(automatic.threshold), c.method) << c.name;
        const int right = RightPlaces(automatic, *c.cells);
        EXPECT_GE(right, c.minRight) << c.name;
        RecordProperty(std::string(c.name) + "_right", std::to_string(right));
        RecordProperty(std::string(c.name) + "_regions", std::to_string(automatic.regions.size()));
        EXPECT_EQ(automatic.warning, "") << c.name;
        // The same regions and answers as the method it chose, asked for by name.
        ASSERT_NO_THROW(s_reader->Read(EReadCommand::Digits, copy, &chosen, WithThreshold(c.method)))
            << c.name;
        ASSERT_EQ(automatic.regions.size(), chosen.regions.size()) << c.name;
        for (std::size_t k = 0; k < chosen.regions.size(); ++k) {
            const SRegion &a = automatic.regions[k].region, &b = chosen.regions[k].region;
            EXPECT_TRUE(a.nX == b.nX && a.nY == b.nY && a.nWidth == b.nWidth &&
                        a.nHeight == b.nHeight && a.nPixels == b.nPixels)
                << c.name << " region " << k;
            EXPECT_EQ(automatic.regions[k].nClass, chosen.regions[k].nClass) << c.name << k;
        }
    }
}

// No region of the form may come from an outline: every region, noise included, must lie
// within the ink box of a digit, grown by the width of a line.
TEST_F(FormReading, FormLinesRemovedDigitsKept) {
    PixPtr page = SamplePage();
    const std::vector<SCell> truth = SampleTruth();
    PixPtr form = MockForm(page.get(), truth);
    std::vector<BOX*> inks;
    for (const SCell& c : truth) inks.push_back(InkBox(page.get(), c));
    auto outlineRegions = [&](const SPageResult& result) {
        int n = 0;
        for (const SRegionResult& r : result.regions) {
            const SRegion& g = r.region;
            bool onDigit = false;
            for (BOX* ink : inks) {
                l_int32 x, y, w, h;
                boxGetGeometry(ink, &x, &y, &w, &h);
                onDigit |= g.nX >= x - 2 && g.nY >= y - 2 && g.nX + g.nWidth <= x + w + 2 &&
                           g.nY + g.nHeight <= y + h + 2;
            }
            n += !onDigit;
        }
        return n;
    };
    const SPageResult plain = Read(form.get(), {});
    EXPECT_GE(outlineRegions(plain), 70);  // the boxes that no digit touches
    SReadOptions options;
    options.bRemoveLines = true;
    const SPageResult cleaned = Read(form.get(), options);
    EXPECT_EQ(outlineRegions(cleaned), 0);
    EXPECT_GE(RightPlaces(cleaned, truth), 97);
    for (BOX*& b : inks) boxDestroy(&b);
}

// The reading order is what is measured here, not the sets: the rows are made of the first
// 100 digits of the two sample pages that are one region each and that the sets read right on
// the upright pages.
TEST_F(FormReading, TurnedRowsGiveTheirStrings) {
    PixPtr pages[2] = {SamplePage(1), SamplePage(2)};
    std::vector<SPlace> places;
    for (int p = 0; p < 2 && places.size() < 100; ++p) {
        const std::vector<SCell> cells = SampleTruth(p + 1);
        const SPageResult upright = Read(pages[p].get(), {});
        for (const SCell& c : cells)
            if (RightPlaces(upright, {c}) == 1 && Classified(upright, c) == 1 &&
                places.size() < 100)
                places.push_back({pages[p].get(), c});
    }
    ASSERT_EQ(places.size(), 100u);
    std::vector<std::vector<int>> rows;
    PixPtr turned = TurnedRows(places, 3.0f, rows);
    ASSERT_EQ(rows.size(), 10u);
    for (EDigitScript script : {EDigitScript::Arabic, EDigitScript::Ascii}) {
        SReadOptions options;
        options.bReadingOrder = true;
        options.digitScript = script;
        const SPageResult result = Read(turned.get(), options);
        std::vector<std::string> want;
        for (const auto& row : rows) {
            std::string s;
            for (int c : row) s += DigitLabel(c, script);
            want.push_back(s);
        }
        EXPECT_EQ(LineStrings(result), want) << DigitScriptName(script);
        // Every region is in exactly one line, in the order of the regions.
        int next = 0;
        for (std::size_t l = 0; l < result.lines.size(); ++l)
            for (int k : result.lines[l]) {
                EXPECT_EQ(k, next++);
                EXPECT_EQ(result.regions[std::size_t(k)].line, int(l));
            }
        EXPECT_EQ(next, int(result.regions.size()));
    }
}
