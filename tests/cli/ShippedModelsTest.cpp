// The shipped model sets read the shipped sample pages (scored against their truth files),
// the staged sets the digits of two weights of Noto Kufi Arabic they were not trained on, and
// the places the program looks for model sets, in their order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/LabelTables.h"
#include "support/Programs.h"
#include "tests/support/TestSets.h"

using namespace tavrix;

namespace fs = std::filesystem;

namespace {

using tavrix::test::RunProgram;
using tavrix::test::SRun;

class ShippedModels : public tavrix::test::CTestDirectory {};

// A page's places scored as the sample pages' README describes: the region with the most ink
// pixels whose centre lies in a cell carries that cell's answer; a cell without one, or whose
// region is noise, counts as wrong.
int RightPlaces(const nlohmann::json& page, const fs::path& truthFile, int* places) {
    std::ifstream truth(truthFile);
    int right = 0;
    *places = 0;
    for (int cls, left, top, r, b; truth >> cls >> left >> top >> r >> b;) {
        ++*places;
        const nlohmann::json* best = nullptr;
        for (const auto& g : page["regions"]) {
            const double cx = g["x"].get<int>() + g["width"].get<int>() / 2.0;
            const double cy = g["y"].get<int>() + g["height"].get<int>() / 2.0;
            if (cx < left || cx >= r || cy < top || cy >= b) continue;
            if (!best || g["pixels"].get<int>() > (*best)["pixels"].get<int>()) best = &g;
        }
        right += best && !(*best)["noise"].get<bool>() && (*best)["class"].get<int>() == cls;
    }
    return right;
}

}  // namespace

// The program beside its shipped sets (as the build lays them out), and with the staged sets
// of models/staged, reads the sample pages. Every sample on them is held out from the sets'
// training; the figures are the ones the samples' README states: 198 of 200 digits (99.0 %),
// 98 of 100 letters.
TEST_F(ShippedModels, ReadTheSamplePagesAsStated) {
    const std::string staged = (fs::path(TAVRIX_SOURCE_DIR) / "models" / "staged").string();
    for (const std::string& models : {std::string(), " --models '" + staged + "'"}) {
        SCOPED_TRACE(models.empty() ? "the default sets" : "the staged sets");
        struct SPages {
            const char* command;
            std::vector<const char*> pages;
            int expectedRight;
            int expectedPlaces;
        } kinds[] = {
            {"digits", {"digits-page-1", "digits-page-2"}, 198, 200},
            {"letters", {"letters-page-1"}, 98, 100},
        };
        const fs::path samples = fs::path(TAVRIX_SOURCE_DIR) / "samples";
        for (const SPages& kind : kinds) {
            int right = 0, places = 0;
            for (const char* name : kind.pages) {
                const fs::path png = samples / (std::string(name) + ".png");
                const SRun run = RunProgram(
                    m_dir, TAVRIX_EXE,
                    std::string(kind.command) + models + " --json '" + png.string() + "'");
                ASSERT_EQ(run.code, 0) << run.err;
                const auto lines = Lines(run.out);
                ASSERT_EQ(lines.size(), 1u) << name;
                int n = 0;
                right += RightPlaces(nlohmann::json::parse(lines[0]),
                                     samples / (std::string(name) + ".truth"), &n);
                places += n;
            }
            EXPECT_EQ(places, kind.expectedPlaces) << kind.command;
            EXPECT_GE(right, kind.expectedRight)
                << kind.command << ": " << right << " of " << places << " read right";
            RecordProperty(std::string(kind.command) + (models.empty() ? "" : "_staged") + "_right",
                           std::to_string(right));
        }
    }
}

#ifdef TAVRIX_RENDER_EXE
// Noto Kufi Arabic draws its four as a three whose middle tooth rises above the other two and
// bends over at its top, a design printed forms carry. The digit set trains on seven weights
// of the family (the staged digit set of models/staged); its medium and semibold weights are
// not among them, and the page's sizes are not the training sizes. Every digit of both must
// read right, the fours above all.
TEST_F(ShippedModels, ReadTheNotoKufiDigitsOfWeightsNotTrainedOn) {
    // Qt would draw a missing weight in the nearest one it has, a trained one.
    for (const char* style : {"Medium", "Semi Bold"}) {
        const SRun face = RunProgram(m_dir, "fc-list",
                                     std::string("'Noto Kufi Arabic:style=") + style + "' family");
        if (face.code != 0 || face.out.empty())
            GTEST_SKIP() << "Noto Kufi Arabic " << style << " is not installed (fonts-noto-extra)";
    }
    const fs::path page = m_dir / "kufi.png";
    const SRun render = RunProgram(
        m_dir, "env",
        "QT_QPA_PLATFORM=offscreen '" TAVRIX_RENDER_EXE "' digits --page '" + page.string() +
            "' --fonts 'Noto Kufi Arabic:medium,Noto Kufi Arabic:semibold' --sizes 24,32,40,48");
    ASSERT_EQ(render.code, 0) << render.err;
    const fs::path staged = fs::path(TAVRIX_SOURCE_DIR) / "models" / "staged";
    const SRun read =
        RunProgram(m_dir, TAVRIX_EXE,
                   "digits --models '" + staged.string() + "' --json '" + page.string() + "'");
    ASSERT_EQ(read.code, 0) << read.err;
    fs::path truth = page;
    truth.replace_extension(".truth");
    int places = 0;
    const int right = RightPlaces(nlohmann::json::parse(read.out), truth, &places);
    EXPECT_EQ(places, 80);
    EXPECT_EQ(right, places);
}
#endif

// The sample pages are pages the fixed level serves: the default (automatic preparation)
// gives the bytes of --threshold 180 in every format, and the records say so.
TEST_F(ShippedModels, SamplePagesReadTheSameByDefaultAsAtTheFixedLevel) {
    const fs::path samples = fs::path(TAVRIX_SOURCE_DIR) / "samples";
    for (const char* name : {"digits-page-1", "digits-page-2", "letters-page-1"}) {
        const std::string command = std::string(name).substr(0, std::string(name).find('-'));
        const std::string png = "'" + (samples / (std::string(name) + ".png")).string() + "'";
        for (const char* format : {"text", "json", "tsv", "alto"}) {
            const std::string args = command + " --format " + format + " ";
            const SRun plain = RunProgram(m_dir, TAVRIX_EXE, args + png);
            const SRun automatic = RunProgram(m_dir, TAVRIX_EXE, args + "--threshold auto " + png);
            const SRun fixed = RunProgram(m_dir, TAVRIX_EXE, args + "--threshold 180 " + png);
            ASSERT_EQ(plain.code, 0) << plain.err;
            EXPECT_EQ(plain.err, "") << name;
            EXPECT_EQ(plain.out, fixed.out) << name << " " << format;
            EXPECT_EQ(automatic.out, fixed.out) << name << " " << format;
            if (std::string(format) == "json")
                EXPECT_EQ(nlohmann::json::parse(plain.out)["threshold"], "180") << name;
        }
    }
}

// Each place holds a digit set that answers its own class everywhere; taking the places
// away one by one shows the order: --models DIR alone, else the current directory, beside
// the program, <prefix>/share/tavrix of a program in <prefix>/bin, the installed data
// directory. When none holds the set, the message lists them all in that order.
TEST_F(ShippedModels, SearchOrderOfTheModelSets) {
    const fs::path prefix = m_dir / "prefix", work = m_dir / "work", given = m_dir / "given";
    const fs::path bin = prefix / "bin", share = prefix / "share/tavrix";
    for (const fs::path& d : {bin, share, work, given}) fs::create_directories(d);
    fs::copy_file(TAVRIX_EXE, bin / "tavrix");
    const std::vector<std::string> labels(kDigitLabels, kDigitLabels + 10);
    auto setAnswering = [&](const fs::path& dir, int cls) {
        std::vector<double> outputs(10, 0.1);
        outputs[cls] = 0.9;
        ASSERT_TRUE(
            WriteConstantSet((dir / "DigitsFa.MCS").string(), 337, {{outputs, 0.1}}, labels));
    };
    setAnswering(given, 4);
    setAnswering(work, 1);
    setAnswering(bin, 2);
    setAnswering(share, 3);
    const std::string page =
        "'" + (fs::path(TAVRIX_SOURCE_DIR) / "samples/digits-page-1.png").string() + "'";
    const std::string exe = (bin / "tavrix").string();
    auto firstAnswer = [&](const std::string& args) {
        const SRun run = RunProgram(work, exe, "digits --json " + args + page);
        EXPECT_EQ(run.code, 0) << args << run.err;
        if (run.code != 0) return -1;
        return nlohmann::json::parse(run.out)["regions"][0]["class"].get<int>();
    };
    EXPECT_EQ(firstAnswer("--models ../given "), 4);
    EXPECT_EQ(firstAnswer(""), 1);
    fs::remove(work / "DigitsFa.MCS");
    EXPECT_EQ(firstAnswer(""), 2);
    fs::remove(bin / "DigitsFa.MCS");
    EXPECT_EQ(firstAnswer(""), 3);
    fs::remove(share / "DigitsFa.MCS");

    const SRun none = RunProgram(work, exe, "digits " + page);
    EXPECT_EQ(none.code, 4);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("tavrix: looked for DigitsFa.MCS in, in order: \".\" (not there), \"" +
                            bin.string() + "\" (not there), \"" + share.string() +
                            "\" (not there), \"" TAVRIX_DATADIR "\" (not there)\n"),
              std::string::npos)
        << none.err;
}
