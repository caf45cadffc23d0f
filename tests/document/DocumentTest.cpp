// The document core: model loading and its one message, opening clears, the read commands
// append one line per region (a second run appends a second block), and the result lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "classifiers/ModelSet.h"
#include "core/LabelTables.h"
#include "core/MultiPageImage.h"
#include "features/FeatureExtractor.h"
#include "pipeline/ResultText.h"
#include "shell/core/DocumentCore.h"
#include "support/Glyphs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSets.h"

using namespace tavrix;

namespace fs = std::filesystem;
using tavrix::test::CErrorCapture;

namespace {

class DocumentTest : public tavrix::test::CTestDirectory {
  protected:
    void WriteSets(bool digits, bool letters) {
        std::vector<double> d(10, 0.1), l(36, 0.1);
        d[4] = 0.8;
        l[1] = 0.7;
        if (digits) {
            ASSERT_TRUE(WriteConstantSet((m_dir / kDigitsSetFile).string(), 337, {{d, 0.1}},
                                         {kDigitLabels, kDigitLabels + 10}));
        }
        if (letters) {
            ASSERT_TRUE(WriteConstantSet((m_dir / kCharsSetFile).string(), 337, {{l, 0.1}},
                                         {kLetterLabels, kLetterLabels + 36}));
        }
    }
    fs::path Page() {
        CPageImage page;
        page.Create(40, 20, 8);  // black ground: index 0; paint it white with ink blocks
        for (std::uint32_t r = 0; r < 20; ++r) std::fill_n(page.GetBits(r), 40, 255);
        for (int y = 5; y < 9; ++y)
            for (int x = 5; x < 9; ++x) page.GetBits(19 - y)[x] = 0;  // 16 pixels
        page.GetBits(19 - 15)[30] = 0;                                // 1 pixel: noise
        const fs::path file = m_dir / "page.png";
        EXPECT_NO_THROW(page.Save(file.string()));
        return file;
    }
};

}  // namespace

TEST(FormatResultLine, FieldsOfSixCharacters) {
    struct Case {
        EReadCommand command;
        int classIndex;
        double confidence;
        const char* label;
        const char* line;
    } cases[] = {
        {EReadCommand::Digits, 7, 0.91234, "\u0667", "     7) Confidence = 0.912"},
        {EReadCommand::Digits, -1, 0.0, nullptr, "    -1) Confidence = 0.000"},
        {EReadCommand::Characters, 1, 0.5, "\u0628", "     \u0628) Confidence = 0.500"},
        {EReadCommand::Characters, 35, 0.25, "\u0640\u0647",
         "    \u0640\u0647) Confidence = 0.250"},
        {EReadCommand::Characters, -1, 0.0, nullptr, "     ?) Confidence = 0.000"},
        {EReadCommand::Characters, 36, 0.0, nullptr, "     ?) Confidence = 0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrix::FormatResultLine(c.command, c.classIndex, c.label, c.confidence), c.line);
}

TEST_F(DocumentTest, BothSetsLoadedConfigureTheReader) {
    WriteSets(true, true);
    CErrorCapture errors;
    COutputLineList lines;
    CTavrixDocCore doc(&lines, {m_dir.string()});
    EXPECT_TRUE(doc.ModelsLoaded());
    EXPECT_TRUE(doc.Reader().Loaded());
    EXPECT_TRUE(errors.messages.empty());
    for (EReadCommand command : {EReadCommand::Digits, EReadCommand::Characters}) {
        const SReadSetup& setup = doc.Reader().Setup(command);
        EXPECT_EQ(setup.featureTypes, (std::vector<unsigned char>{1, 12}));
        EXPECT_FLOAT_EQ(setup.featureScale, 2.0f);
    }
    // Before any read the labels shown are the digits'.
    EXPECT_EQ(doc.LastCommand(), EReadCommand::Digits);
    EXPECT_EQ(doc.Reader().Setup(doc.LastCommand()).labels,
              std::vector<std::string>(kDigitLabels, kDigitLabels + kDigitLabelCount));
}

TEST_F(DocumentTest, MissingSetsGiveExactlyOneMessage) {
    struct Case {
        bool digits, letters;
        const char* message;
    } cases[] = {
        {false, true, "ERROR >> File \"DigitsFa.MCS\" could not be loaded."},
        {true, false, "ERROR >> File \"CharsFa.MCS\" could not be loaded."},
    };
    for (const Case& c : cases) {
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        WriteSets(c.digits, c.letters);
        CErrorCapture errors;
        COutputLineList lines;
        CTavrixDocCore doc(&lines, {m_dir.string()});
        EXPECT_FALSE(doc.ModelsLoaded());
        ASSERT_EQ(errors.messages.size(), 1u) << c.message;
        EXPECT_EQ(errors.messages[0], c.message);
        EXPECT_EQ(errors.captions[0], "Error");
        EXPECT_FALSE(doc.Reader().Loaded());
        const EReadCommand failed = c.digits ? EReadCommand::Characters : EReadCommand::Digits;
        EXPECT_EQ(doc.Reader().Set(failed).m_nMembers, 0);  // the failing set stays empty
        if (!c.digits) {
            EXPECT_EQ(doc.Reader().Set(EReadCommand::Characters).m_nMembers, 0);  // not opened
        }
    }
}

TEST_F(DocumentTest, ReadAppendsOneLinePerRegionAndOpenClears) {
    WriteSets(true, true);
    COutputLineList lines;
    CTavrixDocCore doc(&lines, {m_dir.string()});
    int invalidated = 0;
    doc.onInvalidate = [&] { ++invalidated; };
    EXPECT_FALSE(doc.OnUpdateRead());
    doc.OnReadDigits();  // no picture: nothing happens
    EXPECT_EQ(invalidated, 0);

    const fs::path page = Page();
    lines.AppendLine("a starting line");
    ASSERT_TRUE(doc.OnOpenDocument(page.string()));
    EXPECT_TRUE(lines.m_lines.empty());
    EXPECT_TRUE(doc.OnUpdateRead());

    doc.OnReadDigits();
    EXPECT_EQ(invalidated, 1);
    ASSERT_EQ(doc.m_vRegions.size(), 2);
    ASSERT_EQ(doc.m_vResults.size(), 2);
    ASSERT_EQ(lines.m_lines.size(), 2u);
    EXPECT_EQ(lines.m_lines[0].substr(0, 21), "     4) Confidence = ");
    EXPECT_EQ(lines.m_lines[1], "     NOISE");
    EXPECT_EQ(doc.m_vResults[0].classIndex, 4);
    EXPECT_EQ(doc.m_image.GetBpp(), 1);  // binarised in place

    doc.OnReadCharacters();  // a second command appends a second block
    ASSERT_EQ(lines.m_lines.size(), 4u);
    EXPECT_EQ(lines.m_lines[2].substr(0, 7), "     \u0628");
    EXPECT_EQ(doc.LastCommand(), EReadCommand::Characters);
    const SReadSetup& letters = doc.Reader().Setup(doc.LastCommand());
    EXPECT_EQ(letters.labels,
              std::vector<std::string>(kLetterLabels, kLetterLabels + kLetterLabelCount));
    EXPECT_EQ(letters.noiseThreshold, 12);

    std::ofstream(m_dir / "notes.txt") << "not a picture";
    ASSERT_TRUE(doc.OnOpenDocument((m_dir / "notes.txt").string()));
    EXPECT_TRUE(lines.m_lines.empty());
    EXPECT_EQ(doc.m_vRegions.size(), 0);
    EXPECT_FALSE(doc.OnUpdateRead());

    lines.AppendLine("kept");
    EXPECT_FALSE(doc.OnOpenDocument((m_dir / "missing.png").string()));
    EXPECT_EQ(lines.m_lines.size(), 1u);  // a file that cannot be opened changes nothing
}

// Each document labels its regions from its own last command, whatever another document
// read since: the letter document keeps its letter, the digit document its digit.
TEST_F(DocumentTest, LabelsComeFromTheDocumentsOwnLastRead) {
    WriteSets(true, true);
    CTavrixDocCore letters(nullptr, {m_dir.string()}), digits(nullptr, {m_dir.string()});
    const fs::path page = Page();
    ASSERT_TRUE(letters.OnOpenDocument(page.string()));
    ASSERT_TRUE(digits.OnOpenDocument(page.string()));
    letters.OnReadCharacters();
    digits.OnReadDigits();  // the window's globals now show the digit command
    EXPECT_STREQ(letters.RegionLabel(0), "\u0628");
    EXPECT_STREQ(digits.RegionLabel(0), "\u0664");
    // The one-pixel region is noise for both; an index past the regions has no label.
    EXPECT_EQ(letters.RegionLabel(1), nullptr);
    EXPECT_EQ(digits.RegionLabel(1), nullptr);
    EXPECT_EQ(letters.RegionLabel(2), nullptr);
    // The combined outputs of the result point into the document's own copy.
    ASSERT_NE(digits.m_vResults[0].outputs, nullptr);
    EXPECT_NEAR(digits.m_vResults[0].outputs[4], 0.8, 1e-12);
}

// A multi-page file is parsed once and its pages are shown one at a time: stepping to a
// page shows that page's picture and clears the last read; a step past the last page
// changes nothing; opening a one-page file after it counts one page.
TEST_F(DocumentTest, StepsThroughThePagesOfAMultiPageFile) {
    WriteSets(true, true);
    CPageImage small;
    small.Create(30, 10, 8);
    for (std::uint32_t r = 0; r < 10; ++r) std::fill_n(small.GetBits(r), 30, 255);
    const std::string second = (m_dir / "second.png").string();
    ASSERT_NO_THROW(small.Save(second));
    const std::string tiff = (m_dir / "two.tif").string();
    ASSERT_NO_THROW(WriteMultiPageTiff({Page().string(), second}, tiff));
    COutputLineList lines;
    CTavrixDocCore doc(&lines, {m_dir.string()});
    ASSERT_TRUE(doc.OnOpenDocument(tiff));
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(doc.Page(), 0);
    EXPECT_EQ(doc.m_image.GetWidth(), 40u);
    doc.OnReadDigits();
    EXPECT_FALSE(lines.m_lines.empty());
    ASSERT_TRUE(doc.OpenPage(1));
    EXPECT_EQ(doc.Page(), 1);
    EXPECT_EQ(doc.m_image.GetWidth(), 30u);
    EXPECT_TRUE(lines.m_lines.empty());
    EXPECT_EQ(doc.m_vRegions.size(), 0);
    EXPECT_FALSE(doc.OpenPage(2));
    EXPECT_EQ(doc.Page(), 1);
    ASSERT_TRUE(doc.OpenPage(0));
    EXPECT_EQ(doc.m_image.GetWidth(), 40u);
    ASSERT_TRUE(doc.OnOpenDocument(second));
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_FALSE(doc.OpenPage(1));
}

// A page read at half the reference scale (its file says 100 dpi; too few regions to
// measure) keeps
// regions down to a quarter of the noise threshold: the window labels exactly the regions
// the read classified, the 4-pixel one among them.
TEST_F(DocumentTest, LabelsFollowTheReadsNoiseAtThePagesScale) {
    WriteSets(true, true);
    CPageImage image;
    image.Create(40, 20, 8);
    for (std::uint32_t r = 0; r < 20; ++r) std::fill_n(image.GetBits(r), 40, 255);
    for (int y = 5; y < 9; ++y)
        for (int x = 5; x < 9; ++x) image.GetBits(y)[x] = 0;  // 16 pixels
    for (int y = 5; y < 7; ++y)
        for (int x = 20; x < 22; ++x) image.GetBits(y)[x] = 0;  // 4 pixels
    image.GetBits(15)[33] = 0;                                  // 1 pixel
    image.SetResolution(100, 100);
    const std::string file = (m_dir / "small.png").string();
    ASSERT_NO_THROW(image.Save(file));
    CTavrixDocCore doc(nullptr, {m_dir.string()});
    ASSERT_TRUE(doc.OnOpenDocument(file));
    doc.OnReadCharacters();
    const std::vector<SRegionResult>& regions = doc.LastPage().regions;
    ASSERT_EQ(regions.size(), 3u);
    int kept = 0;
    for (int k = 0; k < 3; ++k) {
        const SRegionResult& r = regions[std::size_t(k)];
        EXPECT_EQ(r.noise, r.region.pixels == 1) << r.region.pixels;
        if (r.noise) {
            EXPECT_EQ(doc.RegionLabel(k), nullptr) << r.region.pixels;
        } else {
            EXPECT_STREQ(doc.RegionLabel(k), "\u0628") << r.region.pixels;
            ++kept;
        }
    }
    EXPECT_EQ(kept, 2);
}

// A read that fails shows the window's message box as the table of the kinds says (out of
// memory: the classic box) and leaves the page without regions or lines.
TEST_F(DocumentTest, AFailedReadShowsItsBoxAndLeavesNoRegions) {
    WriteSets(true, true);
    COutputLineList lines;
    CTavrixDocCore doc(&lines, {m_dir.string()});
    ASSERT_TRUE(doc.OnOpenDocument(Page().string()));
    const struct {
        const char* fault;
        const char* text;
    } cases[] = {
        {"read:out of memory", "Memory allocation failure! Error Code: 0"},
        {"read:unreadable image", "test fault: unreadable image"},
        {"read:failure", "test fault: failure"},
    };
    for (const auto& c : cases) {
        CErrorCapture errors;
        ::setenv("TAVRIX_TEST_FAULT", c.fault, 1);
        doc.OnReadDigits();
        ::unsetenv("TAVRIX_TEST_FAULT");
        ASSERT_EQ(errors.messages.size(), 1u) << c.fault;
        EXPECT_EQ(errors.messages[0], c.text);
        EXPECT_EQ(errors.captions[0], "Error");
        EXPECT_EQ(doc.m_vRegions.size(), 0) << c.fault;
        EXPECT_TRUE(lines.m_lines.empty()) << c.fault;
    }
    doc.OnReadDigits();  // and the next read is whole
    EXPECT_EQ(doc.m_vRegions.size(), 2);
}
