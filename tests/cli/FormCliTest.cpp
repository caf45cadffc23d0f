// The read commands' options for real pages and forms, end to end through the tavrix program
// with the shipped model sets: digit scripts in every format, rejection and best classes,
// strings of turned rows, warnings for a page the threshold gets wrong, form lines, bad
// values, the account of a missing model set, and the damaged pages of tavrix-damage-page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pipeline/DigitScript.h"
#include "tests/support/FormPages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "tests/support/TextFiles.h"
#include "training/SampleFile.h"

using namespace tavrix;

namespace fs = std::filesystem;
using namespace forms_test;

namespace {

struct SRun {
    int code;
    std::string out, err;
};

class FormCli : public tavrix::test::CTestDirectory {
  protected:
    // tavrix with args (models and sample page paths spelt out by the caller).
    SRun Run(const std::string& args) {
        const fs::path out = m_dir / "out", err = m_dir / "err";
        const std::string cmd = std::string("'") + TAVRIX_EXE + "' " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }
    SRun Digits(const std::string& options, const std::string& page) {
        // The perceptron-only sets: the figures below are those of the sample page with them.
        return Run("digits --models '" + SourcePath("models/mlp") + "' " + options + " '" + page +
                   "'");
    }
    std::string Save(PIX* pix, const char* name) {
        const std::string path = (m_dir / name).string();
        EXPECT_EQ(pixWrite(path.c_str(), pix, IFF_PNG), 0);
        return path;
    }
};

const std::string kSample = SourcePath("samples/digits-page-1.png");

// The tab-separated cells of a TSV row.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    return cells;
}

}  // namespace

// The digit lines show the chosen script in place of the class number; the JSON labels and
// the strings follow it; the default record has none of the options' fields.
TEST_F(FormCli, DigitScriptsInEveryFormat) {
    const SRun plain = Digits("", kSample), plainJson = Digits("--json", kSample);
    ASSERT_EQ(plain.code, 0) << plain.err;
    const nlohmann::json base = nlohmann::json::parse(plainJson.out);
    for (const char* key : {"strings", "warning"}) EXPECT_FALSE(base.contains(key)) << key;
    for (const char* key : {"rejected", "top", "line"})
        EXPECT_FALSE(base["regions"][0].contains(key)) << key;
    for (const auto* script : {"arabic", "persian", "ascii"}) {
        const tavrix::EDigitScript s = tavrix::ParseDigitScript(script);
        const std::string opt = std::string("--digits ") + script;
        // Text: "     9) ..." becomes "     ۹) ..." with the rest of the line the same.
        const auto want = Lines(plain.out), got = Lines(Digits(opt, kSample).out);
        ASSERT_EQ(got.size(), want.size()) << script;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (want[i] == "     NOISE") {
                EXPECT_EQ(got[i], want[i]);
                continue;
            }
            const int digit = want[i][5] - '0';
            EXPECT_EQ(got[i],
                      "     " + std::string(tavrix::DigitLabel(digit, s)) + want[i].substr(6))
                << script << " line " << i;
        }
        // JSON: every label in the script, the rest of the record unchanged.
        nlohmann::json json = nlohmann::json::parse(Digits(opt + " --json", kSample).out);
        for (std::size_t k = 0; k < json["regions"].size(); ++k) {
            nlohmann::json& r = json["regions"][k];
            if (r["noise"]) continue;
            EXPECT_EQ(r["label"], tavrix::DigitLabel(r["class"], s)) << script;
            r["label"] = base["regions"][k]["label"];
        }
        EXPECT_EQ(json, base) << script;
        // TSV: the label column (the tenth) in the script.
        const auto rows = Lines(Digits(opt + " --format tsv", kSample).out);
        ASSERT_EQ(rows.size(), json["regions"].size() + 2) << script;
        for (std::size_t k = 2; k < rows.size(); ++k) {
            const std::vector<std::string> cells = Cells(rows[k]);
            if (cells[7] == "1") continue;  // noise
            ASSERT_EQ(cells.size(), 12u) << rows[k];
            EXPECT_EQ(cells[9], tavrix::DigitLabel(std::stoi(cells[8]), s)) << rows[k];
        }
        // Strings: the first row of the page, ten samples far apart.
        const auto strings = Lines(Digits(opt + " --strings", kSample).out);
        ASSERT_EQ(strings.size(), 10u) << script;
        std::string first;
        for (int c : {5, 7, 5, 0, 0, 9, 8, 8, 6, 7})
            first += (first.empty() ? "" : " ") + std::string(tavrix::DigitLabel(c, s));
        EXPECT_EQ(strings[0], first) << script;
    }
}

TEST_F(FormCli, RejectionAndBestClasses) {
    const SRun json = Digits("--json --reject-below 0.6 --top 3", kSample);
    ASSERT_EQ(json.code, 0) << json.err;
    const auto text = Lines(Digits("--reject-below 0.6 --top 3", kSample).out);
    const nlohmann::json page = nlohmann::json::parse(json.out);
    ASSERT_EQ(text.size(), page["regions"].size());
    int rejected = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const nlohmann::json& r = page["regions"][k];
        if (r["noise"]) continue;
        const bool below = r["confidence"].get<double>() < 0.6;
        EXPECT_EQ(r["rejected"], below) << k;
        EXPECT_EQ(text[k].find(" REJECTED") != std::string::npos, below) << text[k];
        rejected += below;
        // Three classes, best first, the first the region's own; the text lists them.
        const nlohmann::json& top = r["top"];
        ASSERT_EQ(top.size(), 3u);
        EXPECT_EQ(top[0]["class"], r["class"]);
        EXPECT_GE(top[0]["output"].get<double>(), top[1]["output"].get<double>());
        EXPECT_GE(top[1]["output"].get<double>(), top[2]["output"].get<double>());
        EXPECT_NE(text[k].find(" | " + std::to_string(top[0]["class"].get<int>()) + " "),
                  std::string::npos)
            << text[k];
    }
    // The page has five regions below 0.6 (0.047, 0.535, 0.505, 0.129, 0.554).
    EXPECT_EQ(rejected, 5);
    // TSV: the columns the options add, and the rejected cell of each region.
    const auto rows = Lines(Digits("--format tsv --reject-below 0.6 --top 3", kSample).out);
    ASSERT_EQ(rows.size(), text.size() + 2);
    EXPECT_EQ(
        rows[1],
        "image\tpage\tx\ty\twidth\theight\tpixels\tnoise\tclass\tlabel\tconfidence\trejected\ttop"
        "\tthreshold");
    int rejectedRows = 0;
    for (std::size_t k = 2; k < rows.size(); ++k) {
        const std::vector<std::string> cells = Cells(rows[k]);
        if (cells[7] == "1") continue;  // noise
        ASSERT_EQ(cells.size(), 14u) << rows[k];
        EXPECT_EQ(cells[11] == "1", page["regions"][k - 2]["rejected"] == true) << rows[k];
        rejectedRows += cells[11] == "1";
    }
    EXPECT_EQ(rejectedRows, 5);
}

TEST_F(FormCli, TurnedRowsAsStrings) {
    // The exact strings of turned rows are the reader's test; here the command must give
    // one string per row, the same in text and JSON.
    PixPtr sample = SamplePage(1);
    std::vector<SPlace> places;
    for (const SCell& c : SampleTruth(1)) places.push_back({sample.get(), c});
    std::vector<std::vector<int>> rows;
    PixPtr turned = TurnedRows(places, 3.0f, rows);
    const std::string path = Save(turned.get(), "turned.png");
    const SRun text = Digits("--strings --digits ascii", path);
    const SRun json = Digits("--strings --digits ascii --json", path);
    ASSERT_EQ(text.code, 0) << text.err;
    const auto strings = Lines(text.out);
    EXPECT_EQ(nlohmann::json::parse(json.out)["strings"], nlohmann::json(strings));
    ASSERT_EQ(strings.size(), 10u);
    // Rows written as one number each: no spaces, ten digits or a few more where a digit
    // is in pieces.
    for (const std::string& s : strings) {
        EXPECT_EQ(s.find(' '), std::string::npos) << s;
        EXPECT_GE(s.size(), 10u) << s;
    }
    EXPECT_EQ(strings[0], "7688900575");
}

// The fixed level warns about faint and tinted pages; the default reads them with the
// normalised binarisation and says so; otsu and sauvola read them too.
TEST_F(FormCli, WarningsAndAdaptiveThresholds) {
    PixPtr page = SamplePage();
    PixPtr faint = FaintScan(page.get()), tinted = TintedScan(page.get());
    const std::string faintPath = Save(faint.get(), "faint.png"),
                      tintedPath = Save(tinted.get(), "tinted.png");
    const SRun empty = Digits("--threshold 180", faintPath);
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, "");
    EXPECT_NE(empty.err.find("warning: \"" + faintPath + "\": no regions"), std::string::npos)
        << empty.err;
    const nlohmann::json one =
        nlohmann::json::parse(Digits("--json --threshold 180", tintedPath).out);
    EXPECT_NE(one["warning"].get<std::string>().find("one region covers"), std::string::npos);
    EXPECT_EQ(one["threshold"], "180");
    for (const char* mode : {"", "--threshold auto", "--threshold otsu", "--threshold sauvola"}) {
        for (const std::string& path : {faintPath, tintedPath}) {
            const SRun read = Digits(std::string("--json ") + mode, path);
            EXPECT_EQ(read.err, "") << mode << " " << path;
            const nlohmann::json j = nlohmann::json::parse(read.out);
            EXPECT_FALSE(j.contains("warning")) << mode << " " << path;
            EXPECT_GE(j["regions"].size(), 100u) << mode << " " << path;
            const std::string method = std::string(mode).substr(std::string(mode).rfind(' ') + 1);
            EXPECT_EQ(j["threshold"], method == "" || method == "auto" ? "normalised" : method)
                << mode << " " << path;
        }
    }
}

// tavrix-damage-page moves the truth with the page: the sample page damaged each way keeps
// its 100 places in order, scaled and turned cells hold their digits (read right at least as
// often as the damage allows), and bad input is refused naming what was wrong.
TEST_F(FormCli, DamagedPagesKeepTheirTruth) {
    const fs::path page = m_dir / "page.png";
    fs::copy_file(SourcePath("samples/digits-page-1.png"), page);
    fs::copy_file(SourcePath("samples/digits-page-1.truth"), m_dir / "page.truth");
    const std::vector<SCell> truth = ReadTruth((m_dir / "page.truth").string());
    auto damage = [&](const std::string& args) {
        const fs::path out = m_dir / "out", err = m_dir / "err";
        const std::string cmd = std::string("'") + TAVRIX_DAMAGE_EXE + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        return SRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    };
    // The page is 920 x 1000. Turned by a, it gets a border of ceil(side sin(a) / 2) + 2 on
    // each side: 2 degrees (the phone) 20 left and right, 19 above and below; 5 degrees 46
    // and 43.
    struct SCase {
        const char* name;
        int width, height;  // of the damaged page (0: the page's)
        int minRight;       // of the 100 places, read with the default options
    } cases[] = {{"clean", 0, 0, 98},        {"faint", 0, 0, 97},
                 {"lighting", 0, 0, 97},     {"speckle", 0, 0, 97},
                 {"phone", 960, 1038, 97},   {"jpeg-30", 0, 0, 97},
                 {"boxes", 0, 0, 0},         {"scale-45", 414, 450, 94},
                 {"scale-60", 552, 600, 97}, {"rotate-5", 1012, 1086, 97}};
    for (const SCase& c : cases) {
        const std::string ext =
            std::string(c.name) == "phone" || std::string(c.name) == "jpeg-30" ? ".jpg" : ".png";
        const fs::path out = m_dir / (std::string(c.name) + ext);
        const SRun run = damage(std::string("--damage ") + c.name + " '" + page.string() + "' '" +
                                out.string() + "'");
        ASSERT_EQ(run.code, 0) << c.name << ": " << run.err;
        PixPtr pix(pixRead(out.string().c_str()));
        ASSERT_TRUE(pix) << c.name;
        EXPECT_EQ(pixGetWidth(pix.get()), c.width ? c.width : 920) << c.name;
        EXPECT_EQ(pixGetHeight(pix.get()), c.height ? c.height : 1000) << c.name;
        const std::vector<SCell> moved = ReadTruth((m_dir / c.name).string() + ".truth");
        ASSERT_EQ(moved.size(), truth.size()) << c.name;
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_EQ(moved[k].classIndex, truth[k].classIndex);
        // Scored as the sample pages are: the largest region whose centre lies in a cell.
        const nlohmann::json read = nlohmann::json::parse(Digits("--json", out.string()).out);
        int right = 0;
        for (const SCell& cell : moved) {
            const nlohmann::json* best = nullptr;
            for (const auto& r : read["regions"]) {
                const double cx = r["x"].get<int>() + r["width"].get<int>() / 2.0,
                             cy = r["y"].get<int>() + r["height"].get<int>() / 2.0;
                if (cx >= cell.left && cx < cell.right && cy >= cell.top && cy < cell.bottom &&
                    (!best || r["pixels"].get<int>() > (*best)["pixels"].get<int>()))
                    best = &r;
            }
            right += best && !(*best)["noise"].get<bool>() && (*best)["class"] == cell.classIndex;
        }
        EXPECT_GE(right, c.minRight) << c.name;
    }
    // Refusals: no truth beside the page, a grey page, an unknown damage.
    fs::copy_file(page, m_dir / "alone.png");
    const SRun noTruth = damage("--damage faint '" + (m_dir / "alone.png").string() + "' '" +
                                (m_dir / "x.png").string() + "'");
    EXPECT_EQ(noTruth.code, 1);
    EXPECT_NE(noTruth.err.find("alone.truth"), std::string::npos) << noTruth.err;
    const SRun grey = damage("--damage faint '" + (m_dir / "faint.png").string() + "' '" +
                             (m_dir / "x.png").string() + "'");
    EXPECT_EQ(grey.code, 1);
    EXPECT_NE(grey.err.find("is not a one-bit page"), std::string::npos) << grey.err;
    const SRun unknown =
        damage("--damage smudge '" + page.string() + "' '" + (m_dir / "x.png").string() + "'");
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("unknown damage \"smudge\""), std::string::npos) << unknown.err;
    EXPECT_FALSE(fs::exists(m_dir / "x.png"));
}

// The line options reach the reader: the outlines (60 x 68) go by default and with
// --remove-lines and stay with --keep-lines; on a grid of boxes the warning then names
// --remove-lines; the two options together are refused.
TEST_F(FormCli, LineOptionsReachTheReader) {
    PixPtr page = SamplePage();
    PixPtr form = MockForm(page.get(), SampleTruth());
    const std::string path = Save(form.get(), "form.png");
    auto large = [&](const std::string& options) {
        int n = 0;
        const nlohmann::json read = nlohmann::json::parse(Digits(options + " --json", path).out);
        for (const auto& r : read["regions"])
            n += r["width"].get<int>() > 56 || r["height"].get<int>() > 64;
        return n;
    };
    EXPECT_GE(large("--keep-lines"), 90);
    EXPECT_EQ(large(""), 0);
    EXPECT_EQ(large("--remove-lines"), 0);

    std::vector<SCell> boxes, inks;
    PixPtr grid = BoxForm(page.get(), SampleTruth(), true, boxes, inks);
    const std::string gridPath = Save(grid.get(), "grid.png");
    const SRun kept = Digits("--keep-lines", gridPath);
    EXPECT_EQ(kept.code, 0);
    EXPECT_NE(kept.err.find("warning: \"" + gridPath + "\": one region covers"), std::string::npos)
        << kept.err;
    EXPECT_NE(kept.err.find("try --remove-lines"), std::string::npos) << kept.err;
    EXPECT_EQ(kept.err.find("otsu"), std::string::npos) << kept.err;
    EXPECT_EQ(Digits("", gridPath).err, "");
    const SRun both = Digits("--keep-lines --remove-lines", gridPath);
    EXPECT_EQ(both.code, 2);
    EXPECT_EQ(both.out, "");
}

TEST_F(FormCli, BadValuesAreUsageErrors) {
    for (const char* options :
         {"--threshold 256", "--threshold bright", "--digits latin", "--order sideways", "--top 0",
          "--reject-below 1.5", "--reject-below x"}) {
        const SRun run = Digits(options, kSample);
        EXPECT_EQ(run.code, 2) << options;
        EXPECT_EQ(run.out, "") << options;
        EXPECT_NE(run.err, "") << options;
    }
}

TEST_F(FormCli, MissingModelSetNamesWhereItLookedAndSuggestsModels) {
    fs::create_directories(m_dir / "only-digits");
    fs::copy_file(SourcePath("models/DigitsFa.MCS"), m_dir / "only-digits" / "DigitsFa.MCS");
    const SRun run =
        Run("letters --models '" + (m_dir / "only-digits").string() + "' '" + kSample + "'");
    EXPECT_EQ(run.code, 4);
    EXPECT_EQ(run.err,
              "ERROR >> File \"CharsFa.MCS\" could not be loaded.\n"
              "tavrix: looked for CharsFa.MCS in, in order: \"" +
                  (m_dir / "only-digits").string() +
                  "\" (not there)\n"
                  "tavrix: give the directory that holds DigitsFa.MCS and CharsFa.MCS "
                  "with --models DIR\n");
}

// tavrix features for research: the type listing, and dataset files as CSV or .npy rows.
TEST_F(FormCli, FeaturesOfDatasetFiles) {
    const auto listing = Lines(Run("features --list-types").out);
    ASSERT_EQ(listing.size(), 22u);
    EXPECT_EQ(listing[12], "12 Gradient       256");

    // Two digit samples: a 3 x 5 block (class 4) and a 2 x 2 one (class 7).
    std::vector<tavrix::SSample> samples(2);
    samples[0].nLabel = 4;
    samples[0].image.init(5, 3, true, 1);
    samples[1].nLabel = 7;
    samples[1].image.init(2, 2, true, 1);
    const std::string data = (m_dir / "two.cdb").string();
    tavrix::WriteFileBytes(data, tavrix::EncodeDigitSamples({&samples[0], &samples[1]}));

    // "Size" with scale 1: width, height, 500 over sqrt(1 + w^2 + h^2 + 250000).
    const SRun csv = Run("features --data '" + data + "' --types size --scale 1");
    ASSERT_EQ(csv.code, 0) << csv.err;
    const auto rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "label,Size_0,Size_1,Size_2");
    EXPECT_EQ(rows[1], "4,0.00599958004,0.00999930007,0.999930007");  // over 500.035
    EXPECT_EQ(rows[2], "7,0.003999928,0.003999928,0.999982");         // over 500.009

    const std::string npy = (m_dir / "two.npy").string();
    ASSERT_EQ(Run("features --data '" + data + "' --types 9 -o '" + npy + "'").code, 0);
    const std::string bytes = Slurp(npy);
    EXPECT_EQ(bytes.size(), 128u + 2 * 4 * 8);
    EXPECT_NE(bytes.find("'shape': (2, 4)"), std::string::npos);

    EXPECT_EQ(Run("features --data '" + (m_dir / "none.cdb").string() + "'").code, 5);
    EXPECT_EQ(Run("features '" + kSample + "' --data '" + data + "'").code, 2);
    EXPECT_EQ(Run("features --data '" + data + "' --types nothing").code, 2);
}

// A set trained on other feature types and scale keeps them, and the read commands read it
// with them, each set of a pair with its own: a digit set on "Size" alone (3 values) beside
// the shipped letter set (337).
TEST_F(FormCli, TrainedFeatureTypesAreStoredAndReadWith) {
    // Ten classes of filled blocks that differ in size, 12 of each.
    std::vector<tavrix::SSample> samples;
    for (int k = 0; k < 10; ++k)
        for (int i = 0; i < 12; ++i) {
            tavrix::SSample s;
            s.nLabel = k;
            s.image.init(4 + 3 * k + i % 2, 6 + 2 * k, true, 1);
            samples.push_back(std::move(s));
        }
    std::vector<const tavrix::SSample*> pointers;
    for (const auto& s : samples) pointers.push_back(&s);
    const std::string data = (m_dir / "blocks.cdb").string();
    tavrix::WriteFileBytes(data, tavrix::EncodeDigitSamples(pointers));
    fs::create_directories(m_dir / "sets");
    const std::string set = (m_dir / "sets" / "DigitsFa.MCS").string();
    const SRun train = Run("train digits --data '" + data + "' -o '" + set +
                           "' --types SIZE --scale 1.5 --members 1 --hidden 8 --epochs 3 "
                           "--copies 0");
    ASSERT_EQ(train.code, 0) << train.err;
    // The file: the feature list {9} at offset 408, the scale in the reserved block.
    const std::string bytes = Slurp(set);
    EXPECT_EQ(bytes.substr(7, 8), std::string("TXSC\x00\x00\xC0\x3F", 8));
    EXPECT_EQ(bytes.substr(408, 5), std::string("\x01\x00\x00\x00\x09", 5));
    fs::copy_file(SourcePath("models/CharsFa.MCS"), m_dir / "sets" / "CharsFa.MCS");

    const std::string models = "--models '" + (m_dir / "sets").string() + "' ";
    PixPtr page = SamplePage();
    const std::string pagePath = Save(page.get(), "page.png");
    const SRun digits = Run("digits " + models + "'" + pagePath + "'");
    EXPECT_EQ(digits.code, 0) << digits.err;
    EXPECT_EQ(Lines(digits.out).size(), Lines(Digits("", kSample).out).size());
    const SRun letters =
        Run("letters " + models + "'" + SourcePath("samples/letters-page-1.png") + "'");
    EXPECT_EQ(letters.code, 0) << letters.err;
    EXPECT_EQ(Run("eval digits --data '" + data + "' " + models).code, 0);
    EXPECT_EQ(Run("train digits --data '" + data + "' -o x.MCS --types 99").code, 2);
}

// On the held-out split of the digit data (the split the shipped sets were made with), the
// error-reject table of eval shows the error at 1 % rejection at most half the error without.
TEST_F(FormCli, ErrorAtOnePercentRejectionIsAtMostHalf) {
    const fs::path data = tavrix::test::DataFile("hoda");
    TAVRIX_NEED_DATA(data / "Train 60000.cdb");
    const fs::path train = m_dir / "train.cdb", heldOut = m_dir / "heldout.cdb";
    const std::string split =
        std::string("'") + TAVRIX_SPLIT_EXE + "' '" + (data / "Train 60000.cdb").string() + "' '" +
        (data / "RemainingSamples.cdb").string() + "' --fraction 0.1 --seed 1 --train '" +
        train.string() + "' --held-out '" + heldOut.string() + "' >'" + (m_dir / "split.txt").string() + "'";
    ASSERT_EQ(std::system(split.c_str()), 0);
    const SRun eval = Run("eval digits --json --models '" + SourcePath("models") + "' --data '" +
                          heldOut.string() + "'");
    ASSERT_EQ(eval.code, 0) << eval.err;
    const nlohmann::json table = nlohmann::json::parse(eval.out)["error_reject"];
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[2]["target"], 0.01);
    EXPECT_GE(table[2]["rejected"].get<double>(), 0.01);
    EXPECT_GT(table[0]["error"].get<double>(), 0.0);
    EXPECT_LE(table[2]["error"].get<double>(), 0.5 * table[0]["error"].get<double>());
    EXPECT_NE(
        Run("eval digits --models '" + SourcePath("models") + "' --data '" + heldOut.string() + "'")
            .out.find("reject  1.0 %: below "),
        std::string::npos);
}
