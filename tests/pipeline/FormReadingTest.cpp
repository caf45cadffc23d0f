// Whole reads with the shipped model sets of pages made from the sample digit pages: faint,
// tinted and noisy scans with the adaptive binarisations, the choice of automatic preparation,
// forms of box outlines with the lines found and erased (straight, turned, scanned, larger),
// and rows of digits turned by 3 degrees in reading order.
#include <gtest/gtest.h>

#include <memory>

#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "tests/support/FormPages.h"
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
        EXPECT_NO_THROW(s_reader->Read(EReadCommand::Digits, image, page, options));
        return page;
    }

    static std::unique_ptr<CPageReader> s_reader;
    static std::string s_error;
};
std::unique_ptr<CPageReader> FormReading::s_reader;
std::string FormReading::s_error;

// Whether the centre of r's box lies in the cell.
bool CentreIn(const SRegion& r, const SCell& c) {
    const double cx = r.x + r.width / 2.0, cy = r.y + r.height / 2.0;
    return c.left <= cx && cx < c.right && c.top <= cy && cy < c.bottom;
}

// Places read right: the largest region whose centre lies in the cell carries its class.
int RightPlaces(const SPageResult& page, const std::vector<SCell>& cells) {
    int right = 0;
    for (const SCell& c : cells) {
        const SRegionResult* best = nullptr;
        for (const SRegionResult& r : page.regions)
            if (CentreIn(r.region, c) && (!best || r.region.pixels > best->region.pixels))
                best = &r;
        right += best && !best->noise && best->classIndex == c.classIndex;
    }
    return right;
}

// The classified regions whose centre lies in the cell.
int Classified(const SPageResult& page, const SCell& c) {
    int n = 0;
    for (const SRegionResult& r : page.regions) n += !r.noise && CentreIn(r.region, c);
    return n;
}

// Regions that no digit explains: every region, noise included, must lie within the box of a
// digit's ink grown by the width of a line (or by slack pixels).
int OutlineRegions(const SPageResult& result, const std::vector<SCell>& inks, int slack = 2) {
    int n = 0;
    for (const SRegionResult& r : result.regions) {
        const SRegion& g = r.region;
        bool onDigit = false;
        for (const SCell& ink : inks)
            onDigit |= g.x >= ink.left - slack && g.y >= ink.top - slack &&
                       g.x + g.width <= ink.right + slack && g.y + g.height <= ink.bottom + slack;
        n += !onDigit;
    }
    return n;
}

// The forms of 40-pixel boxes around the digits of both sample pages, as a grid and apart.
struct SBoxForm {
    std::string name;
    bool grid;
    PixPtr pix;
    std::vector<SCell> boxes, inks;
};
std::vector<SBoxForm> BoxForms() {
    std::vector<SBoxForm> forms;
    for (int n : {1, 2})
        for (bool grid : {true, false}) {
            PixPtr page = SamplePage(n);
            SBoxForm& f = forms.emplace_back();
            f.name = "page " + std::to_string(n) + (grid ? " grid" : " boxes");
            f.grid = grid;
            f.pix = BoxForm(page.get(), SampleTruth(n), grid, f.boxes, f.inks);
        }
    return forms;
}

SReadOptions WithLines(ELineRemoval lines) {
    SReadOptions o;
    o.lineRemoval = lines;
    return o;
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
        c = {c.classIndex, int(c.left * 0.45f), int(c.top * 0.45f), int(c.right * 0.45f + 1),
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
        ASSERT_NO_THROW(s_reader->Read(EReadCommand::Digits, c.image, automatic, {})) << c.name;
        EXPECT_EQ(ThresholdText(automatic.threshold), c.method) << c.name;
        const int right = RightPlaces(automatic, *c.cells);
        EXPECT_GE(right, c.minRight) << c.name;
        RecordProperty(std::string(c.name) + "_right", std::to_string(right));
        RecordProperty(std::string(c.name) + "_regions", std::to_string(automatic.regions.size()));
        EXPECT_EQ(automatic.warning, "") << c.name;
        // The same regions and answers as the method it chose, asked for by name.
        ASSERT_NO_THROW(s_reader->Read(EReadCommand::Digits, copy, chosen, WithThreshold(c.method)))
            << c.name;
        ASSERT_EQ(automatic.regions.size(), chosen.regions.size()) << c.name;
        for (std::size_t k = 0; k < chosen.regions.size(); ++k) {
            const SRegion &a = automatic.regions[k].region, &b = chosen.regions[k].region;
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
                        a.pixels == b.pixels)
                << c.name << " region " << k;
            EXPECT_EQ(automatic.regions[k].classIndex, chosen.regions[k].classIndex) << c.name << k;
        }
    }
}

// The mock form's boxes (60 x 68, outside the cells) go with the default options and with
// --remove-lines, and stay with --keep-lines.
TEST_F(FormReading, FormLinesRemovedDigitsKept) {
    PixPtr page = SamplePage();
    const std::vector<SCell> truth = SampleTruth();
    PixPtr form = MockForm(page.get(), truth);
    std::vector<SCell> inks;
    for (const SCell& c : truth) {
        BOX* ink = InkBox(page.get(), c);
        l_int32 x, y, w, h;
        boxGetGeometry(ink, &x, &y, &w, &h);
        boxDestroy(&ink);
        inks.push_back({c.classIndex, x, y, x + w, y + h});
    }
    const SPageResult kept = Read(form.get(), WithLines(ELineRemoval::Keep));
    EXPECT_GE(OutlineRegions(kept, inks), 70);  // the boxes that no digit touches
    EXPECT_FALSE(kept.formLines.removed);
    for (ELineRemoval mode : {ELineRemoval::Automatic, ELineRemoval::Remove}) {
        const SPageResult cleaned = Read(form.get(), WithLines(mode));
        EXPECT_EQ(OutlineRegions(cleaned, inks), 0) << int(mode);
        EXPECT_GE(RightPlaces(cleaned, truth), 97) << int(mode);
        EXPECT_TRUE(cleaned.formLines.removed) << int(mode);
    }
}

// Forms of 40-pixel boxes at 200 dpi (a grid, and boxes apart) around the held-out digits of
// both sample pages, a third touching their box and a sixth crossing it: with the default
// options no region comes from an outline and the digits read as on the clean pages.
TEST_F(FormReading, BoxFormsReadWithTheDefaultOptions) {
    for (const SBoxForm& f : BoxForms()) {
        const SPageResult read = Read(f.pix.get(), {});
        EXPECT_GE(RightPlaces(read, f.boxes), 97) << f.name;
        EXPECT_EQ(OutlineRegions(read, f.inks), 0) << f.name;
        EXPECT_TRUE(read.formLines.boxGrid) << f.name;
        EXPECT_EQ(read.warning, "") << f.name;
        const SPageResult kept = Read(f.pix.get(), WithLines(ELineRemoval::Keep));
        EXPECT_LT(RightPlaces(kept, f.boxes), 80) << f.name;
        if (f.grid) {
            EXPECT_NE(kept.warning.find("--remove-lines"), std::string::npos) << kept.warning;
        }
    }
}

// The same forms as scans: turned by 2 degrees (in grey, then thresholded), blurred with
// grey noise and read at the fixed level, and at 300 dpi (one and a half times as large).
TEST_F(FormReading, BoxFormsTurnedScannedAndLarger) {
    for (const SBoxForm& f : BoxForms()) {
        PixPtr grey(pixConvert1To8(nullptr, f.pix.get(), 255, 0));
        PixPtr turned(pixRotate(grey.get(), 2.0f * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP,
                                L_BRING_IN_WHITE, 0, 0));
        PixPtr scan = GreyScan(f.pix.get(), 240, 40, 12.0f);
        auto larger = [](std::vector<SCell> cells) {
            for (SCell& c : cells)
                c = {c.classIndex, c.left * 3 / 2, c.top * 3 / 2, c.right * 3 / 2,
                     c.bottom * 3 / 2};
            return cells;
        };
        const std::vector<SCell> largeBoxes = larger(f.boxes), largeInks = larger(f.inks);
        // Only the larger page's regions are checked against the digits' boxes (grown by the
        // rounding of the scale): the turned page's digits move by up to 8 pixels, and on the
        // blurred scan a digit that touches a box at a corner keeps a few pixels of it.
        struct {
            const char* name;
            PixPtr pix;
            const std::vector<SCell>& cells;
            const std::vector<SCell>* inks;
            int least;
        } cases[] = {
            {"turned", PixPtr(pixThresholdToBinary(turned.get(), 160)), f.boxes, nullptr, 93},
            {"scanned", PixPtr(pixThresholdToBinary(scan.get(), 181)), f.boxes, nullptr, 97},
            {"300 dpi", PixPtr(pixScale(f.pix.get(), 1.5f, 1.5f)), largeBoxes, &largeInks, 97}};
        for (const auto& c : cases) {
            const SPageResult read = Read(c.pix.get(), {});
            EXPECT_GE(RightPlaces(read, c.cells), c.least) << f.name << " " << c.name;
            if (c.inks) {
                EXPECT_EQ(OutlineRegions(read, *c.inks, 4), 0) << f.name << " " << c.name;
            }
            EXPECT_TRUE(read.formLines.boxGrid) << f.name << " " << c.name;
        }
    }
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
        options.readingOrder = true;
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
