// The tavrix command end to end: pages drawn here, model sets of constant networks whose
// combined answer is worked out by hand from the weighted rule, and the error paths with
// their messages and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/PageImage.h"
#include "pipeline/Labels.h"
#include "support/Programs.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TestSets.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

using tavrix::test::SRun;

// A white one-bit page on which ink pixels are drawn.
class CPage {
  public:
    // Every byte of every row is set to 0xFF, over the effective width GetEffWidth() reports, so
    // the page starts all white and a drawing call only ever has to clear bits.
    CPage(int w, int h) {
        m_image.Create(w, h, 1);  // palette (black, white): bit set = white
        for (std::uint32_t r = 0; r < m_image.GetHeight(); ++r)
            std::fill_n(m_image.GetBits(r), m_image.GetEffWidth(), 0xFF);
    }
    // Callers count y from the top, but the image stores its bottom row first, hence the flipped
    // row index. The leftmost pixel is the highest bit of a byte: x = 10 gives byte 1 and mask
    // 0x20, and clearing that bit makes the pixel black. Nothing here checks the range, so x and y
    // must lie on the page.
    void Ink(int x, int y) {
        m_image.GetBits(m_image.GetHeight() - 1 - y)[x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
    }
    void Block(int x, int y, int w, int h) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Ink(i, j);
    }
    // A fatal assertion in a helper leaves only the helper: a failed save is recorded as a
    // failure, yet the calling test runs on.
    void Save(const fs::path& p) { ASSERT_NO_THROW(m_image.Save(p.string())); }

  private:
    CPageImage m_image;
};

class CliTest : public tavrix::test::CTestDirectory {
  protected:
    void SetUp() override {
        CTestDirectory::SetUp();
        fs::create_directories(m_dir / "models");
        std::vector<double> d1(10, 0.0), d2(10, 0.0);
        d1[7] = 0.8, d1[3] = 0.5, d1[1] = 0.2;
        d2[7] = 0.6, d2[3] = 0.7, d2[1] = 0.1;
        m_digitMembers = {{d1, 0.1}, {d2, 0.2}};
        std::vector<double> l1(36, 0.05), l2(36, 0.05);
        l1[35] = 0.7, l1[1] = 0.6, l2[35] = 0.5, l2[1] = 0.4, l2[2] = 0.3;
        m_letterMembers = {{l1, 0.05}, {l2, 0.3}};
        std::vector<std::string> digitLabels(kDigitLabels, kDigitLabels + 10);
        std::vector<std::string> letterLabels(kLetterLabels, kLetterLabels + 36);
        ASSERT_TRUE(WriteConstantSet((m_dir / "models/DigitsFa.MCS").string(), 337, m_digitMembers,
                                     digitLabels));
        ASSERT_TRUE(WriteConstantSet((m_dir / "models/CharsFa.MCS").string(), 337, m_letterMembers,
                                     letterLabels));
    }

    SRun Run(const std::string& args) { return tavrix::test::RunProgram(m_dir, TAVRIX_EXE, args); }

    // Three regions in order: a 3 x 3 block, a 2 x 2 block (4 pixels: noise), a 5-pixel plus.
    fs::path DigitPage() {
        // The regions lie far enough apart to stay separate, and their ink counts of 9, 4 and 5
        // sit on both sides of the digit noise limit: 4 pixels are noise, 5 are classified.
        // Changing a shape or position changes the numbers expected in many tests below.
        CPage page(80, 30);
        page.Block(10, 10, 3, 3);
        page.Block(30, 10, 2, 2);
        // The plus is centred on (51, 11), so its bounding box starts at x = 50 although its
        // topmost pixel is at x = 51.
        for (auto [x, y] : {std::pair{51, 10}, {50, 11}, {51, 11}, {52, 11}, {51, 12}})
            page.Ink(x, y);
        page.Save(m_dir / "digits.png");
        return m_dir / "digits.png";
    }

    std::vector<SConstantMember> m_digitMembers, m_letterMembers;
};

}  // namespace

TEST_F(CliTest, RegionsListsEveryRegionInLabelOrder) {
    DigitPage();
    const SRun run = Run("regions digits.png");
    ASSERT_EQ(run.code, 0) << run.err;
    // A line holds x, y, width, height, ink pixels and label, and the labels begin at 2. The
    // 4-pixel block is listed like the others, because this command does not sort out noise.
    EXPECT_EQ(Lines(run.out),
              (std::vector<std::string>{"10 10 3 3 9 2", "30 10 2 2 4 3", "50 10 3 3 5 4"}));
    const SRun dump = Run("regions --dump crops digits.png");
    ASSERT_EQ(dump.code, 0) << dump.err;
    // The crop files are numbered by position from 0, not by the label in the last column.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(fs::exists(m_dir / "crops" / ("region-" + std::to_string(k) + ".png")));
    CPageImage crop;
    ASSERT_EQ(tavrix::test::LoadError(crop, (m_dir / "crops/region-1.png").string()), "");
    // Crop 1 is the 2 x 2 block, so a width of 2 shows that the crop is cut to the bounding box
    // without a margin.
    EXPECT_EQ(crop.GetWidth(), 2u);
}

TEST_F(CliTest, RegionsAndDumpTakeThePreparationOptions) {
    // A grey page: a block of grey 150 (ink at the fixed level 180, not at 100) and a black
    // one.
    CPageImage grey;
    grey.Create(60, 20, 8);
    for (std::uint32_t r = 0; r < 20; ++r) {
        std::uint8_t* row = grey.GetBits(19 - r);
        for (std::uint32_t x = 0; x < 60; ++x)
            row[x] = r >= 5 && r < 10 ? (x >= 5 && x < 15 ? 150 : x >= 30 && x < 40 ? 0 : 255) : 255;
    }
    ASSERT_NO_THROW(grey.Save((m_dir / "grey.png").string()));
    const SRun plain = Run("regions --threshold 180 grey.png");
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(Lines(plain.out), (std::vector<std::string>{"5 5 10 5 50 2", "30 5 10 5 50 3"}));
    const SRun level = Run("regions --threshold 100 --dump crops grey.png");
    ASSERT_EQ(level.code, 0) << level.err;
    EXPECT_EQ(Lines(level.out), (std::vector<std::string>{"30 5 10 5 50 2"}));
    EXPECT_TRUE(fs::exists(m_dir / "crops/region-0.png"));
    EXPECT_FALSE(fs::exists(m_dir / "crops/region-1.png"));
    EXPECT_EQ(Run("regions --threshold bright grey.png").code, 2);
}

TEST_F(CliTest, JoinStrokesJoinsTheTwoStrokesOfOneDigit) {
    // Four digits of 10 x 16 in a row, 40 apart; the third written in two strokes 2 pixels
    // apart, one above the other.
    CPage page(200, 40);
    page.Block(10, 10, 10, 16);
    page.Block(50, 10, 10, 16);
    page.Block(90, 10, 10, 7);
    page.Block(90, 19, 10, 7);
    page.Block(130, 10, 10, 16);
    page.Save(m_dir / "strokes.png");
    const SRun joined = Run("regions --join-strokes strokes.png");
    ASSERT_EQ(joined.code, 0) << joined.err;
    EXPECT_EQ(Lines(joined.out), (std::vector<std::string>{"10 10 10 16 160 2", "50 10 10 16 160 3",
                                                           "90 10 10 16 140 4",
                                                           "130 10 10 16 160 5"}));
    EXPECT_EQ(Lines(Run("regions strokes.png").out).size(), 5u);
    // The digit reads: on joins, off and auto (no box grid on this page) do not.
    EXPECT_EQ(Lines(Run("digits --models models --join-strokes strokes.png").out).size(), 4u);
    EXPECT_EQ(Lines(Run("digits --models models --join-strokes=off strokes.png").out).size(), 5u);
    EXPECT_EQ(Lines(Run("digits --models models strokes.png").out).size(), 5u);
    EXPECT_EQ(Run("digits --models models --join-strokes=maybe strokes.png").code, 2);
}

TEST_F(CliTest, DigitsPrintsOneLinePerRegionWithTheWeightedAnswer) {
    DigitPage();
    // Weights ln(1/0.1) = 2.302585 and ln(1/0.2) = 1.609438 (sum 3.912023) give class 7
    // (1.842068 + 0.965663) / 3.912023 = 0.717718, class 3 (1.151293 + 1.126607) / 3.912023
    // = 0.582282 and class 1 (0.460517 + 0.160944) / 3.912023 = 0.158859; the confidence is
    // 0.717718 * (0.717718 - 0.582282) * (1 - 0.158859) = 0.081763. Equal weights would
    // give 0.7 * 0.1 * 0.85 = 0.060.
    const std::string line = "     7) Confidence = 0.082";
    const SRun run = Run("digits --models models digits.png");
    ASSERT_EQ(run.code, 0) << run.err;
    // The block and the plus look different but share one line, since the constant networks ignore
    // the features. The noise region keeps its place, so line k still belongs to region k.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{line, "     NOISE", line}));
    EXPECT_EQ(run.err, "");
}

TEST_F(CliTest, LettersJoinDotsAndPadTheLabelByCharacters) {
    CPage page(120, 60);
    page.Block(10, 30, 30, 6);  // a body with two dots above it: one letter
    page.Block(18, 22, 3, 3);
    page.Block(26, 22, 3, 3);
    page.Block(70, 30, 11, 1);   // 11 pixels: noise
    page.Block(100, 30, 12, 1);  // 12 pixels: classified
    page.Save(m_dir / "letters.png");
    // Weights ln(1/0.05) = 2.995732 and ln(1/0.3) = 1.203973 (sum 4.199705): class 35
    // (2.097013 + 0.601986) / 4.199705 = 0.642664, class 1 (1.797439 + 0.481589) / 4.199705
    // = 0.542664, class 2 (0.149787 + 0.361192) / 4.199705 = 0.121670; the confidence is
    // 0.642664 * 0.1 * 0.878330 = 0.056447.
    const std::string line = "    \u0640\u0647) Confidence = 0.056";
    const SRun run = Run("letters --models models letters.png");
    ASSERT_EQ(run.code, 0) << run.err;
    // Five blocks were drawn but three lines come out, because the two dots are counted with the
    // body below them.
    EXPECT_EQ(Lines(run.out), (std::vector<std::string>{line, "     NOISE", line}));
}

TEST_F(CliTest, JsonAgreesWithTheLines) {
    DigitPage();
    const SRun text = Run("digits --models models digits.png");
    const SRun json = Run("digits --models models --json digits.png");
    ASSERT_EQ(json.code, 0) << json.err;
    const auto lines = Lines(text.out);
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 1u);
    const auto j = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(j["image"], "digits.png");
    EXPECT_EQ(j["command"], "digits");
    EXPECT_EQ(j["width"], 80);
    EXPECT_EQ(j["height"], 30);
    ASSERT_EQ(j["regions"].size(), lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto& r = j["regions"][k];
        if (r["noise"]) {
            EXPECT_EQ(lines[k], "     NOISE");
            EXPECT_TRUE(r["class"].is_null() && r["label"].is_null() && r["confidence"].is_null());
        } else {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%6d) Confidence = %5.3f", r["class"].get<int>(),
                          r["confidence"].get<double>());
            EXPECT_EQ(lines[k], buf);
            EXPECT_EQ(r["label"], kDigitLabels[r["class"].get<int>()]);
        }
    }
    EXPECT_EQ(j["regions"][1]["pixels"], 4);
    EXPECT_EQ(j["regions"][2]["x"], 50);
}

TEST_F(CliTest, SeveralImagesGetHeaders) {
    DigitPage();
    fs::copy_file(m_dir / "digits.png", m_dir / "again.png");
    const SRun run = Run("digits --models models digits.png again.png");
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    // Two pages of one header and three region lines each, which puts the headers at 0 and 4. With
    // a single image there is no header, as the digits test shows.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "==> digits.png <==");
    EXPECT_EQ(lines[4], "==> again.png <==");
    EXPECT_EQ(lines[2], "     NOISE");
}

// A file name is bytes: names that are not UTF-8 reach the TSV rows as %XX forms (one cell,
// lossless) and --annotate writes the picture under exactly the name given.
TEST_F(CliTest, FileNamesThatAreNotUtf8InTsvRowsAndAnnotatedPictures) {
    DigitPage();
    struct SCase {
        std::string name, cell;
    };
    // The first name is valid UTF-8 and passes unchanged. The bytes FF and FE never occur in
    // UTF-8, a raw tab or newline would break the row apart, and a plain per cent sign must become
    // %25 or decoding could not tell it from an escape.
    const SCase cases[] = {
        {"\xDB\xB1\xDB\xB2.png", "\xDB\xB1\xDB\xB2.png"},
        {"p\xFF\xFE.png", "p%FF%FE.png"},
        {"p\tq\nr.png", "p%09q%0Ar.png"},
        {"50%.png", "50%25.png"},
    };
    for (const SCase& c : cases) {
        fs::copy_file(m_dir / "digits.png", m_dir / c.name, fs::copy_options::overwrite_existing);
        // The single quotes keep the tab and the newline inside one argument, so a name added to
        // the cases must not contain a single quote itself.
        const SRun tsv = Run("digits --models models --format tsv '" + c.name + "'");
        ASSERT_EQ(tsv.code, 0) << c.cell << tsv.err;
        const auto rows = Lines(tsv.out);
        ASSERT_EQ(rows.size(), 5u) << c.cell << tsv.out;  // comment, column names, 3 regions
        for (std::size_t k = 2; k < rows.size(); ++k)
            EXPECT_EQ(rows[k].substr(0, rows[k].find('\t')), c.cell);
    }
#ifdef TAVRIX_HAVE_PAINT
    for (const SCase& c : cases) {
        const std::string marked = "marked-" + c.name;
        const SRun run = Run("digits --models models --annotate '" + marked + "' digits.png");
        ASSERT_EQ(run.code, 0) << c.cell << run.err;
        CPageImage picture;
        ASSERT_EQ(tavrix::test::LoadError(picture, (m_dir / marked).string()), "") << c.cell;
        EXPECT_EQ(picture.GetWidth(), 4 * 80u) << c.cell;
    }
    // Nothing was written under another name (a name turned into U+FFFD, say).
    int files = 0;
    // rfind with position 0 matches only at the start of the name, so this counts the files with
    // that prefix. The case names all differ, so one picture per case is due.
    for (const auto& entry : fs::directory_iterator(m_dir))
        files += entry.path().filename().string().rfind("marked-", 0) == 0;
    EXPECT_EQ(files, int(std::size(cases)));
#endif
}

TEST_F(CliTest, FeaturesPrintsTheShippedVector) {
    DigitPage();
    const SRun run = Run("features digits.png");
    ASSERT_EQ(run.code, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u);
    // Three lines means the noise region gets a vector as well. Extraction stops at the end of the
    // line or at the first text that is not a number, so a stray word would make the count fall
    // short.
    for (const auto& line : lines) {
        std::istringstream in(line);
        int n = 0;
        for (double v; in >> v;) ++n;
        EXPECT_EQ(n, 337);
    }
    EXPECT_EQ(Run("features --types Loci81,Size digits.png").code, 0);
    // A valid choice of types can still be refused for its total length, with the same exit code
    // as an unknown type name.
    EXPECT_EQ(Run("features --types 18,18 digits.png").code, 2);  // 1024 values
    EXPECT_EQ(Run("features --types NoSuchType digits.png").code, 2);
}

TEST_F(CliTest, ErrorsHaveMessagesAndExitCodes) {
    DigitPage();
    std::ofstream(m_dir / "notes.txt") << "not a picture";
    fs::create_directories(m_dir / "nomodels");
    fs::create_directories(m_dir / "halfmodels");
    const std::string set = Slurp(m_dir / "models/DigitsFa.MCS");
    std::ofstream(m_dir / "halfmodels/DigitsFa.MCS", std::ios::binary)
        << set.substr(0, set.size() / 2);
    fs::copy_file(m_dir / "models/CharsFa.MCS", m_dir / "halfmodels/CharsFa.MCS");
    fs::create_directories(m_dir / "narrowmodels");  // digit members of 100 inputs
    ASSERT_TRUE(WriteConstantSet((m_dir / "narrowmodels/DigitsFa.MCS").string(), 100,
                                 m_digitMembers, {kDigitLabels, kDigitLabels + 10}));
    fs::copy_file(m_dir / "models/CharsFa.MCS", m_dir / "narrowmodels/CharsFa.MCS");

    struct Case {
        std::string args;
        int code;
        std::string inStderr;
    } cases[] = {
        {"", 2, "A subcommand is required"},
        {"bogus", 2,
         "tavrix: unknown command \"bogus\"; the commands are digits, letters, regions, "
         "features, train, eval, quantise, stage\n"},
        {"digits", 2, "tavrix: no IMAGE given (as arguments or with --files-from)\n"},
        {"digits --models models --nonsense digits.png", 2,
         "The following argument was not expected: --nonsense"},
        {"regions notes.txt", 3,
         "tavrix: cannot read image \"notes.txt\": not a picture this program can decode\n"},
        {"regions missing.png", 3,
         "tavrix: cannot read image \"missing.png\": the file cannot be opened\n"},
        {"digits --models models notes.txt", 3,
         "tavrix: cannot read image \"notes.txt\": not an image format that can be decoded\n"},
        {"digits --models nomodels digits.png", 4,
         "ERROR >> File \"DigitsFa.MCS\" could not be loaded.\n"},
        {"digits --models halfmodels digits.png", 4,
         "ERROR >> File \"DigitsFa.MCS\" could not be loaded.\n"},
        {"letters --models halfmodels digits.png", 0, ""},  // needs the letter set alone
        {"letters --models models/CharsFa.MCS digits.png", 4,
         "ERROR >> File \"CharsFa.MCS\" could not be loaded.\n"},
        {"digits --models narrowmodels digits.png", 4,
         "ERROR >> File \"DigitsFa.MCS\": member 1 takes 100 inputs, the features give 337.\n"},
        {"digits --models models --jobs 0 digits.png", 2, "--jobs: Value 0 not in range 1 to 1024"},
    };
    for (const Case& c : cases) {
        const SRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.args << "\n" << run.err;
        if (c.code >= 3) EXPECT_EQ(run.out, "") << c.args;
        if (c.code == 0) EXPECT_EQ(run.err, "") << c.args;
    }
    // Only the digits message: the letter set is not even opened.
    const SRun none = Run("digits --models nomodels digits.png");
    EXPECT_EQ(none.err,
              "ERROR >> File \"DigitsFa.MCS\" could not be loaded.\n"
              "tavrix: looked for DigitsFa.MCS in, in order: \"nomodels\" (not there)\n"
              "tavrix: give the directory that holds DigitsFa.MCS and CharsFa.MCS with --models "
              "DIR\n");
    EXPECT_EQ(Run("--version").code, 0);
    EXPECT_EQ(Run("digits --help").code, 0);
}

// Pages of different region counts and an unreadable file among them: any number of
// threads gives the bytes of one thread, every page in input order.
TEST_F(CliTest, JobsKeepTheInputOrderAndTheBytes) {
    DigitPage();
    CPage two(40, 20);
    two.Block(5, 5, 4, 4);
    two.Save(m_dir / "one-region.png");
    std::ofstream(m_dir / "notes.txt") << "not a picture";
    std::string images;
    std::vector<std::string> names;
    for (int k = 0; k < 12; ++k) {
        const std::string name = "page-" + std::to_string(k) + ".png";
        // Pages 1, 4, 7 and 10 have one region, the others three, so the amount of work varies
        // from page to page.
        fs::copy_file(m_dir / (k % 3 == 1 ? "one-region.png" : "digits.png"), m_dir / name);
        // The text file takes the place of page 6, which leaves seven digit pages and four pages
        // with one region that can be read.
        names.push_back(k == 6 ? "notes.txt" : name);
    }
    for (const std::string& name : names) images += " " + name;
    // The option carries its own trailing space because the --jobs text is appended directly; the
    // image list begins with a space for the same reason.
    for (const char* mode : {"", "--json "}) {
        const std::string command = std::string("digits --models models ") + mode;
        const SRun one = Run(command + "--jobs 1" + images);
        // One unreadable input sets the exit code to 3, yet the other pages are still read and
        // printed.
        EXPECT_EQ(one.code, 3) << one.err;
        EXPECT_NE(one.err.find("notes.txt"), std::string::npos);
        const auto lines = Lines(one.out);
        if (*mode == 0) {
            // Headers in input order; 3 lines for the digit page, 1 for the other.
            std::vector<std::string> headers;
            for (const std::string& line : lines)
                if (line.rfind("==> ", 0) == 0) headers.push_back(line);
            // The unreadable file gets a header too, only without region lines after it, so the
            // expected total is 12 + 21 + 4 = 37.
            ASSERT_EQ(headers.size(), names.size());
            for (std::size_t k = 0; k < names.size(); ++k)
                EXPECT_EQ(headers[k], "==> " + names[k] + " <==");
            EXPECT_EQ(lines.size(), 12u + 7 * 3 + 4 * 1);
        } else {
            // One record per input, the unreadable one as an error record in its place.
            ASSERT_EQ(lines.size(), 12u);
            EXPECT_EQ(nlohmann::json::parse(lines[6])["error"]["kind"], "unreadable image");
            // The record after the failed one is still page 7, so the failure has shifted nothing.
            EXPECT_EQ(nlohmann::json::parse(lines[7])["image"], "page-7.png");
        }
        // The empty entry leaves the number of threads to the program's default, which must give
        // the same bytes as well. Standard error is compared too, so messages may not depend on
        // which thread finishes first.
        for (const char* jobs : {"--jobs 3", "--jobs 8", ""}) {
            const SRun many = Run(command + jobs + images);
            EXPECT_EQ(many.code, one.code) << jobs;
            EXPECT_EQ(many.out, one.out) << mode << jobs;
            EXPECT_EQ(many.err, one.err) << mode << jobs;
        }
    }
}

// The command line maps no window-system library; --annotate loads the drawing module
// beside it, and a program without one says so.
TEST_F(CliTest, NoWindowLibrariesAndAClearMessageWithoutTheDrawingModule) {
    const std::string lddCmd =
        std::string("ldd '") + TAVRIX_EXE + "' >'" + (m_dir / "ldd.txt").string() + "'";
    ASSERT_EQ(std::system(lddCmd.c_str()), 0);
    const std::string libs = Slurp(m_dir / "ldd.txt");
    // Finding the C library proves that ldd really listed something. With an empty listing the
    // checks for absent libraries would pass without testing anything.
    ASSERT_NE(libs.find("libc.so"), std::string::npos) << libs;
    for (const char* lib : {"libQt", "libX11", "libxcb", "libGL"})
        EXPECT_EQ(libs.find(lib), std::string::npos) << lib << " in\n" << libs;

    DigitPage();
    fs::create_directories(m_dir / "alone/bin");
    // Only the program is copied, so the drawing module is not beside it. It is started from m_dir
    // so that models and digits.png are still found and drawing is the one thing that can fail.
    fs::copy_file(TAVRIX_EXE, m_dir / "alone/bin/tavrix");
    const std::string cmd = "cd '" + m_dir.string() +
                            "' && alone/bin/tavrix digits --models models --annotate a.png "
                            "digits.png >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status on POSIX, not the exit code, so the code has to be
    // extracted before it is compared.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(Slurp(m_dir / "err.txt").find("cannot draw pages"), std::string::npos)
        << Slurp(m_dir / "err.txt");
    EXPECT_EQ(Lines(Slurp(m_dir / "out.txt")).size(), 3u);  // the reading itself is done
    EXPECT_FALSE(fs::exists(m_dir / "a.png"));
}

TEST_F(CliTest, AnnotateDrawsTheLabelsIntoAPicture) {
    DigitPage();
    const SRun run = Run("digits --models models --annotate marked.png digits.png");
#ifdef TAVRIX_HAVE_PAINT
    ASSERT_EQ(run.code, 0) << run.err;
    CPageImage marked;
    ASSERT_EQ(tavrix::test::LoadError(marked, (m_dir / "marked.png").string()), "");
    // A page this small is drawn four times its size; the first region's box (10, 10, 3 x 3)
    // is outlined in a confidence colour around (40, 40) .. (52, 52).
    EXPECT_EQ(marked.GetWidth(), 4 * 80u);
    EXPECT_EQ(marked.GetHeight(), 4 * 30u);
    int coloured = 0;
    for (std::uint32_t y = 34; y < 58; ++y)
        for (std::uint32_t x = 34; x < 58; ++x) {
            const auto c = marked.GetPixelColor(x, y);
            coloured += std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) > 100;
        }
    EXPECT_GT(coloured, 20);
    // Qt's own lines ("QStandardPaths: XDG_RUNTIME_DIR not set") stay off standard error, and
    // a desktop's platform named in the environment does not stop a drawing without a display.
    const SRun quiet = tavrix::test::RunProgram(
        m_dir, "env",
        "-u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb TMPDIR='" +
            m_dir.string() + "' '" + TAVRIX_EXE +
            "' digits --models models --annotate quiet.png digits.png");
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::exists(m_dir / "quiet.png"));
#else
    EXPECT_EQ(run.code, 1);
#endif
    EXPECT_EQ(Run("digits --models models --annotate m.png digits.png digits.png").code, 2);
}

// An empty output name is a usage error naming the option, never silently ignored.
TEST_F(CliTest, EmptyOutputNamesAreUsageErrors) {
    for (const char* args : {"digits --annotate '' page.png", "regions --dump '' page.png",
                             "features --data x.cdb -o ''", "train digits --data x.cdb -o ''"}) {
        const SRun run = Run(args);
        EXPECT_EQ(run.code, 2) << args;
        EXPECT_NE(run.err.find("needs a file name"), std::string::npos) << args << ": " << run.err;
        EXPECT_EQ(run.out, "") << args;
    }
}

// -o: the records go to the file (byte for byte standard output's), written only when the
// batch is read; refused over an input; left as it was when the run fails before reading.
// --progress reports on standard error, with the time left when the number of images is known.
TEST_F(CliTest, OutputFileAndProgress) {
    DigitPage();
    const SRun plain = Run("digits --models models --json digits.png digits.png");
    ASSERT_EQ(plain.code, 0) << plain.err;
    const SRun toFile = Run("digits --models models --json -o out.jsonl digits.png digits.png");
    EXPECT_EQ(toFile.code, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(Slurp(m_dir / "out.jsonl"), plain.out);
    {
        std::ofstream(m_dir / "keep.txt") << "old\n";
    }
    EXPECT_EQ(Run("digits --models nowhere -o keep.txt digits.png").code, 4);
    EXPECT_EQ(Slurp(m_dir / "keep.txt"), "old\n");
    const SRun over = Run("digits --models models -o digits.png digits.png");
    EXPECT_EQ(over.code, 2);
    EXPECT_NE(over.err.find("is the same file as the input"), std::string::npos) << over.err;
    CPageImage page;
    EXPECT_EQ(tavrix::test::LoadError(page, (m_dir / "digits.png").string()), "");

    const SRun progress = Run("digits --models models --progress -o p.txt digits.png digits.png");
    EXPECT_EQ(progress.code, 0);
    EXPECT_NE(progress.err.find("tavrix: 2 images of 2, 2 pages"), std::string::npos) << progress.err;
    EXPECT_NE(progress.err.find("left"), std::string::npos) << progress.err;
    EXPECT_EQ(Run("digits --models models -o q.txt digits.png digits.png").err, "");  // no terminal
    EXPECT_EQ(Run("digits --models models --progress --quiet digits.png").code, 2);

    // A write that fails (files limited to 1 KiB, the signal of the limit ignored) says why,
    // and leaves neither the file nor its temporary.
    const auto names = [this] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(m_dir)) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    };
    const std::vector<std::string> before = names();
    const std::string cmd = "cd '" + m_dir.string() + "' && (trap '' XFSZ; ulimit -f 1; exec '" +
                            TAVRIX_EXE +
                            "' digits --models models --json -o big.jsonl digits.png digits.png "
                            "digits.png digits.png) 2> '" +
                            (m_dir / ".err").string() + "'";
    const int status = std::system(cmd.c_str());
    const std::string err = Slurp(m_dir / ".err");
    fs::remove(m_dir / ".err");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << err;
    EXPECT_EQ(err, "tavrix: \"big.jsonl\": cannot write: File too large\n");
    EXPECT_EQ(names(), before);
}
