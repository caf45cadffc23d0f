// Options files through the real tavrix: the user's file in the XDG configuration folder
// (HOME and XDG_CONFIG_HOME point into the test's directory), the file of --options, and the
// command line, in that rising order; the file's faults reported with their file, line and key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/PageImage.h"
#include "support/Programs.h"

namespace fs = std::filesystem;

namespace {

using tavrix::test::SRun;

// The regions of the grey page below at the level 180 (both blocks ink) and at 100 (the black
// one alone).
const std::vector<std::string> kBothBlocks{"5 5 10 5 50 2", "30 5 10 5 50 3"};
const std::vector<std::string> kBlackBlock{"30 5 10 5 50 2"};

class OptionsFileTest : public tavrix::test::CTestDirectory {
  protected:
    void SetUp() override {
        CTestDirectory::SetUp();
        // A block of grey 150 and a black one on white.
        tavrix::CPageImage grey;
        grey.Create(60, 20, 8);
        for (std::uint32_t r = 0; r < 20; ++r) {
            std::uint8_t* row = grey.GetBits(19 - r);
            for (std::uint32_t x = 0; x < 60; ++x)
                row[x] = r >= 5 && r < 10 ? (x >= 5 && x < 15    ? 150
                                             : x >= 30 && x < 40 ? 0
                                                                 : 255)
                                          : 255;
        }
        ASSERT_NO_THROW(grey.Save((m_dir / "grey.png").string()));
        fs::create_directories(m_dir / "home");
    }

    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name) << text;
    }

    // tavrix with HOME at home/ and XDG_CONFIG_HOME at xdg/ of the test's directory; "-": not
    // set; "./NAME": that relative path.
    SRun Run(const std::string& args, const std::string& xdg = "config") {
        std::string env = xdg == "-" ? "-u XDG_CONFIG_HOME " : "";
        env += "HOME='" + (m_dir / "home").string() + "' ";
        if (xdg != "-")
            env +=
                "XDG_CONFIG_HOME='" + (xdg.starts_with("./") ? xdg : (m_dir / xdg).string()) + "' ";
        return tavrix::test::RunProgram(m_dir, "env", env + "'" + TAVRIX_EXE + "' " + args);
    }
};

}  // namespace

// Which value wins: the command line over --options FILE over the user's file over the
// default; a command's section over the settings before any section.
TEST_F(OptionsFileTest, TheCommandLineThenTheGivenFileThenTheUsersFile) {
    struct SCase {
        const char* what;
        const char* user;   // config/tavrix/options; "" none
        const char* given;  // given.ini for --options; "" none
        const char* args;
        std::vector<std::string> regions;
    };
    const std::vector<SCase> cases = {
        {"no file: the default", "", "", "regions --threshold 180 grey.png", kBothBlocks},
        {"the user's file", "threshold = 100\n", "", "regions grey.png", kBlackBlock},
        {"the given file over the user's", "threshold = 100\n", "threshold = 180\n",
         "regions grey.png", kBothBlocks},
        {"the command line over both", "threshold = 100\n", "threshold = 180\n",
         "regions --threshold 100 grey.png", kBlackBlock},
        {"the given file alone", "", "# levels\n\nthreshold = \"100\"\n", "regions grey.png",
         kBlackBlock},
        {"a command's section over the settings before it",
         "threshold = 180\n[regions]\nthreshold = 100\n", "", "regions grey.png", kBlackBlock},
        {"another command's section leaves this one",
         "threshold = 180\n[digits]\nthreshold = 100\n", "", "regions grey.png", kBothBlocks},
        {"the given file's section before any section of the user's",
         "[regions]\nthreshold = 180\n", "threshold = 100\n", "regions grey.png", kBlackBlock},
    };
    for (const SCase& c : cases) {
        fs::remove_all(m_dir / "config");
        fs::remove(m_dir / "given.ini");
        if (*c.user) Write("config/tavrix/options", c.user);
        if (*c.given) Write("given.ini", c.given);
        const SRun run = Run(std::string(c.args) + (*c.given ? " --options given.ini" : ""));
        EXPECT_EQ(run.code, 0) << c.what << ": " << run.err;
        EXPECT_EQ(tavrix::Lines(run.out), c.regions) << c.what;
        EXPECT_EQ(run.err, "") << c.what;
    }
}

// Without XDG_CONFIG_HOME, or with a relative one (which the XDG rules ignore), the file is
// ~/.config/tavrix/options.
TEST_F(OptionsFileTest, TheUsersFileFollowsXdgConfigHome) {
    Write("home/.config/tavrix/options", "threshold = 100\n");
    Write("relative/tavrix/options", "threshold = 180\n");
    for (const char* xdg : {"-", "./relative"}) {
        const SRun run = Run("regions grey.png", xdg);
        EXPECT_EQ(run.code, 0) << xdg << ": " << run.err;
        EXPECT_EQ(tavrix::Lines(run.out), kBlackBlock) << xdg;
    }
    EXPECT_EQ(tavrix::Lines(Run("regions grey.png", "relative").out), kBothBlocks);
}

// The reading commands' own options through a file, the sample page and the shipped sets:
// a digit script and a reject level of [digits], a format the command line's --json decides,
// line options that exclude each other across the files.
TEST_F(OptionsFileTest, TheReadCommandsTakeTheirOptionsFromAFile) {
    const std::string page = std::string(TAVRIX_SOURCE_DIR) + "/samples/digits-page-1.png";
    const SRun plain = Run("digits --digits persian --reject-below 0.95 --format tsv " + page);
    ASSERT_EQ(plain.code, 0) << plain.err;
    Write("config/tavrix/options",
          "keep-lines = true\nformat = json\n[digits]\ndigits = persian\nreject-below = 0.95\n"
          "[letters]\ndigits = ascii\n");
    const SRun filed = Run("digits --format tsv " + page);
    EXPECT_EQ(filed.code, 0) << filed.err;
    EXPECT_EQ(filed.out, plain.out);
    const SRun json = Run("digits --json --remove-lines " + page);
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_EQ(json.out.substr(0, 1), "{");
    EXPECT_EQ(
        json.out,
        Run("digits --json --remove-lines --digits persian --reject-below 0.95 " + page, "nowhere")
            .out);
}

// Every fault of a file is a usage error (exit 2) naming the file, the line and the key,
// whichever command runs: a bad value of another command's section too. A missing file of
// --options is an error; a missing user's file is no file.
TEST_F(OptionsFileTest, FaultsNameTheFileTheLineAndTheKey) {
    struct SCase {
        const char* what;
        const char* text;
        const char* expected;  // in stderr after "FILE:"
    };
    const std::vector<SCase> cases = {
        {"an unknown key", "# mine\nthreshhold = 100\n",
         "2: threshhold: no reading command has an option --threshhold"},
        {"a value out of range", "[digits]\nreject-below = 1.5\n", "2: --reject-below: Value 1.5"},
        {"a bad value of another command", "threshold = 100\n[letters]\ntop = many\n", "3: --top"},
        {"a bad threshold", "threshold = bright\n", "1: --threshold: \"bright\" is not a level"},
        {"a bad format", "format = xml\n", "1: --format: \"xml\" is not one of"},
        {"a bad flag value", "remove-lines = perhaps\n", "1: Could not convert: --remove-lines"},
        {"a key of another command in a section", "[letters]\njoin-strokes = on\n",
         "2: join-strokes: tavrix letters has no option --join-strokes"},
        {"an output", "[regions]\ndump = crops\n",
         "2: dump: --dump cannot be set in an options file"},
        {"the options file itself", "options = other\n", "1: options: --options cannot be set"},
        {"no such section", "[digit]\n",
         "1: [digit]: no such command; the sections are digits, "
         "letters, regions, features"},
        {"no setting", "threshold 100\n", "1: \"threshold 100\" is not a setting KEY = VALUE"},
        {"no value", "threshold =\n", "1: threshold: no value"},
        {"a key twice", "threshold = 100\n\nthreshold = 120\n",
         "3: threshold: given twice (first on line 1)"},
        {"two that exclude each other", "keep-lines = true\nremove-lines = true\n",
         "2: remove-lines: not with keep-lines (line 1)"},
    };
    for (const bool user : {false, true}) {
        for (const SCase& c : cases) {
            fs::remove_all(m_dir / "config");
            const std::string name =
                user ? (m_dir / "config/tavrix/options").string() : "given.ini";
            Write(user ? "config/tavrix/options" : "given.ini", c.text);
            const SRun run =
                Run(user ? "regions grey.png" : "regions --options given.ini grey.png");
            EXPECT_EQ(run.code, 2) << c.what << (user ? " (user's file)" : "");
            EXPECT_EQ(run.err.find("tavrix: " + name + ":" + c.expected), 0u)
                << c.what << (user ? " (user's file)" : "") << ": " << run.err;
            EXPECT_EQ(run.out, "") << c.what;
        }
    }
    fs::remove_all(m_dir / "config");
    const SRun missing = Run("regions --options absent.ini grey.png");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "tavrix: options file \"absent.ini\": No such file or directory\n");
    fs::create_directories(m_dir / "config/tavrix/options");
    const SRun directory = Run("regions grey.png");
    EXPECT_EQ(directory.code, 2);
    EXPECT_NE(directory.err.find("/config/tavrix/options\": it is a directory"), std::string::npos)
        << directory.err;
}
