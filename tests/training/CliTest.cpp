// Tests of the train, eval and quantise subcommands as a program: exit codes for bad usage
// (2), missing or damaged model sets (4) and dataset files (5), a small train-then-eval run
// on synthetic samples, and the shipped digit set quantised and read back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "training/SampleFile.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell and judges it by exit code, printed text and the files
// it leaves. SetUp puts one good dataset and three faulty inputs into the test's own directory,
// Path names files there, and Run starts the program and collects its output. The tests chain
// commands, so the set written by one step is the input of the next; those on quantising and
// staging start from the shipped sets.
class Cli : public tavrix::test::CTestDirectory {
  protected:
    void SetUp() override {
        // 60 synthetic digits of three classes: a bar, a box, a cross, of varying size.
        std::vector<SSample> samples(60);
        // Holds pointers into samples, which therefore keeps its size of 60 from the start:
        // growing it could move the samples and leave these dangling.
        std::vector<const SSample*> p;
        for (int i = 0; i < 60; ++i) {
            SSample& s = samples[std::size_t(i)];
            s.nLabel = i % 3;
            // Sizes run 8 .. 14. The cycle of 7 sizes and the cycle of 3 labels share no factor,
            // so each class of 20 samples meets every size.
            const int n = 8 + i % 7;
            s.image.init(n, s.nLabel == 0 ? 3 : n, true, 0);
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < s.image.m_nCols; ++c)
                    s.image(r, c) =
                        s.nLabel == 0 ||
                        (s.nLabel == 1 && (r == 0 || r == n - 1 || c == 0 || c == n - 1)) ||
                        (s.nLabel == 2 && (r == c || r + c == n - 1));
            p.push_back(&s);
        }
        WriteFileBytes(Path("good.cdb"), EncodeDigitSamples(p));
        std::vector<std::uint8_t> damaged = EncodeDigitSamples(p);
        damaged[1024] = 0;  // the first record mark
        WriteFileBytes(Path("damaged.cdb"), damaged);
        // p[0] points at this same sample, so the label may change only after both digit files
        // have been encoded; done earlier, good.cdb would carry label 20 as well.
        samples[0].nLabel = 20;  // a letter label
        WriteFileBytes(Path("letters.cdb"), EncodeLetterSamples(p));
        // The unnamed stream closes at the end of the statement, so the text is on disk before a
        // test starts the program.
        std::ofstream(Path("damaged.MCS")) << "MCS 1.0 and then nothing much";
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Runs the program with args; returns its exit code, stdout into *out when given.
    int Run(const std::string& args, std::string* out = nullptr) const {
        // Each run overwrites the same two files, so a caller that wants the text must take it
        // through out before the next run.
        const std::string outFile = Path("stdout.txt");
        const std::string cmd = std::string(TAVRIX_EXE) + " " + args + " >" + outFile +
                                " 2>" + Path("stderr.txt");
        // The shell splits args into words, and std::system returns a wait status rather than the
        // exit code: on Linux an exit with 2 arrives as 512, and WEXITSTATUS turns it back into 2.
        const int status = std::system(cmd.c_str());
        // The text is copied whatever the exit code, so a failed assertion can still print what
        // the program said.
        if (out) {
            std::ifstream f(outFile);
            std::stringstream ss;
            ss << f.rdbuf();
            *out = ss.str();
        }
        // -1 matches no expected code, so a shell that did not exit normally, or could not be
        // started, fails the comparison.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(Cli, ExitCodes) {
    const std::string good = Path("good.cdb"), out = Path("out.MCS");
    struct SCase {
        std::string args;
        int code;
    };
    // The usage cases that name a dataset name the good one, so a 2 cannot be put down to the
    // data; the later cases keep the options plain and spoil one input file instead.
    const SCase cases[] = {
        {"", 2},
        {"train digits -o " + out, 2},                     // no --data
        {"train words --data " + good + " -o " + out, 2},  // unknown kind
        {"train digits --data " + good + " -o " + out + " --members 0", 2},
        {"train digits --data " + good + " -o " + out + " --members mlp:2,svm:1", 2},
        {"train digits --data " + good + " -o " + out + " --members mlp:x", 2},
        {"train digits --data " + good + " -o " + out + " --members mlp:30,cnn:11", 2},
        {"train digits --data " + good + " -o " + out + " --members mlp:0,cnn:0", 2},
        {"train digits --data " + good + " -o " + out + " --validation 2", 2},
        {"train digits --data " + good + " -o " + out + " --validation 0", 2},  // none held out
        {"train digits --data " + good + " -o " + out + " --members 5 --stages", 2},  // no network
        {"train digits --data " + good + " -o " + out + " --members cnn:1 --stages", 2},
        {"train digits --data " + good + " -o " + out + " --stage-tolerance 101", 2},
        {"train digits --data /nonexistent.cdb -o " + out, 5},
        {"train digits --data " + Path("damaged.cdb") + " -o " + out, 5},
        {"train digits --data " + Path("letters.cdb") + " -o " + out, 5},  // label 20
        {"eval digits --data " + good + " --models /nonexistent-dir", 4},
        {"eval digits --data " + good + " --models " + Path("damaged.MCS"), 4},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the arguments tell which one it
    // was.
    for (const SCase& c : cases) EXPECT_EQ(Run(c.args), c.code) << c.args;
}

TEST_F(Cli, TrainThenEval) {
    const std::string good = Path("good.cdb"), set = Path("DigitsFa.MCS");
    std::string out;
    // ASSERT, because the steps below need the set this run writes. Two members, eight hidden
    // units and a fixed seed keep the training small and repeatable.
    ASSERT_EQ(Run("train digits --data " + good + " -o " + set +
                      " --validation 0.3 --members 2 --hidden 8 --epochs 20 --seed 2",
                  &out),
              0);
    EXPECT_NE(out.find("member 2:"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(set));
    // Here eval gets the directory, which also holds damaged.MCS, so it has to pick the set by its
    // name DigitsFa.MCS; the later calls name the file itself.
    ASSERT_EQ(Run("eval digits --data " + good + " --models " + m_dir.string() + " --json", &out),
              0);
    const nlohmann::json j = nlohmann::json::parse(out);
    EXPECT_EQ(j["samples"].get<int>(), 60);
    // With 20 samples in each of three classes, answering one class throughout scores 20/60, about
    // 0.33. Passing 0.6 takes at least 37 right, so the set must have learnt something. These are
    // the samples it was trained from, so this says nothing of unseen data.
    EXPECT_GT(j["accuracy"].get<double>(), 0.6);
    // The matrix covers all ten digits although the data has only three classes.
    EXPECT_EQ(j["confusion"].size(), 10u);
    // The set is good here, so 5 shows that the dataset is told apart from a faulty set, which
    // gives 4.
    EXPECT_EQ(Run("eval digits --data " + Path("damaged.cdb") + " --models " + set), 5);
    ASSERT_EQ(Run("eval digits --data " + good + " --models " + set, &out), 0);
    EXPECT_NE(out.find("confusion matrix"), std::string::npos) << out;
}

TEST_F(Cli, QuantiseWritesASetOfIntegerNetworks) {
    const std::string shipped = std::string(TAVRIX_MODELS_DIR) + "/DigitsFa.MCS";
    const std::string mlp = std::string(TAVRIX_MODELS_DIR) + "/mlp/DigitsFa.MCS";
    const std::string good = Path("good.cdb"), out = Path("DigitsFa.MCS");
    const struct {
        std::string args;
        int code;
    } failures[] = {
        {"quantise " + shipped + " --data " + good, 2},                       // no -o
        {"quantise " + shipped + " -o " + out, 2},                            // no --data
        {"quantise " + shipped + " -o " + good + " --data " + good, 2},       // over an input
        {"quantise " + shipped + " -o " + out + " --data " + good + " --samples 0", 2},
        {"quantise " + mlp + " -o " + out + " --data " + good, 2},            // no network
        {"quantise /nonexistent.MCS -o " + out + " --data " + good, 4},
        {"quantise " + Path("damaged.MCS") + " -o " + out + " --data " + good, 4},
        {"quantise " + shipped + " -o " + out + " --data " + Path("damaged.cdb"), 5},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(Run(c.args), c.code) << c.args;
        // A failed command must leave no output behind. The check after each case also needs the
        // file absent beforehand, which is why the successful run comes last.
        EXPECT_FALSE(fs::exists(out)) << c.args;
    }
    std::string text;
    ASSERT_EQ(Run("quantise " + shipped + " -o " + out + " --data " + good, &text), 0);
    // The count of 60 also shows that good.cdb survived the case above that named it as the
    // output.
    EXPECT_NE(text.find("quantised 1 network on 60 calibration samples"), std::string::npos)
        << text;
    // The file holds one record of kind 'Q' ("QNN 1.0") and none of kind 'C' any more.
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("QNN 1.0"), std::string::npos);
    EXPECT_EQ(bytes.find("CNN 1.0"), std::string::npos);
    // Only reading and reporting are checked: bars, boxes and crosses are not real digits, so no
    // accuracy is expected of the shipped network.
    ASSERT_EQ(Run("eval digits --data " + good + " --models " + out, &text), 0) << text;
    EXPECT_NE(text.find("accuracy"), std::string::npos) << text;
}

TEST_F(Cli, StageGivesAQuantisedSetAFirstStageThatEvalReports) {
    const std::string shipped = std::string(TAVRIX_MODELS_DIR) + "/DigitsFa.MCS";
    const std::string mlp = std::string(TAVRIX_MODELS_DIR) + "/mlp/DigitsFa.MCS";
    const std::string good = Path("good.cdb"), quantised = Path("quantised.MCS");
    const std::string out = Path("DigitsFa.MCS");
    // The cases below build on this set. It has six members, as the text checked further down
    // shows, so --first 6 would leave none for the second stage.
    ASSERT_EQ(Run("quantise " + shipped + " -o " + quantised + " --data " + good), 0);
    const struct {
        std::string args;
        int code;
    } failures[] = {
        {"stage " + quantised + " -o " + out, 2},                         // no data, no level
        {"stage " + quantised + " -o " + good + " --validation-data " + good, 2},  // an input
        {"stage " + quantised + " -o " + out + " --level 1.5", 2},
        {"stage " + mlp + " -o " + out + " --validation-data " + good, 2},  // no second stage
        {"stage " + quantised + " -o " + out + " --first 6 --level 0.5", 2},
        {"stage " + Path("damaged.MCS") + " -o " + out + " --level 0.5", 4},
        {"stage " + quantised + " -o " + out + " --validation-data " + Path("damaged.cdb"), 5},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(Run(c.args), c.code) << c.args;
        EXPECT_FALSE(fs::exists(out)) << c.args;
    }
    std::string text;
    // Taken before staging, to show that the report of a second stage comes from the stage command
    // and not from quantising.
    ASSERT_EQ(Run("eval digits --data " + good + " --models " + quantised, &text), 0) << text;
    EXPECT_EQ(text.find("second stage"), std::string::npos) << text;
    ASSERT_EQ(Run("stage " + quantised + " -o " + out + " --validation-data " + good, &text), 0);
    EXPECT_NE(text.find("first stage: members 1 to 5 of 6"), std::string::npos) << text;
    EXPECT_NE(text.find("validation: 60 samples"), std::string::npos) << text;
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("QNN 1.0"), std::string::npos);
    // The search from the end finds the last mark, which must start 17 bytes before the end: 7 for
    // the mark itself and 10 after it. A set without the mark gives npos and fails too.
    EXPECT_EQ(bytes.rfind("STG 1.0"), bytes.size() - 17);
    ASSERT_EQ(Run("eval digits --data " + good + " --models " + out + " --json", &text), 0);
    const nlohmann::json j = nlohmann::json::parse(text);
    ASSERT_TRUE(j.contains("second_stage")) << text;
    // How many samples go on depends on the level chosen from the data, so the test fixes only the
    // relation between the two numbers: 15 samples, for instance, must give a share of 0.25.
    EXPECT_EQ(j["second_stage"]["share"].get<double>(),
              double(j["second_stage"]["samples"].get<int>()) / 60.0);
    // At level 1 every sample whose confidence is below 1 goes on.
    ASSERT_EQ(Run("stage " + quantised + " -o " + out + " --level 1", &text), 0) << text;
    ASSERT_EQ(Run("eval digits --data " + good + " --models " + out, &text), 0) << text;
    // All 60 are expected to go on, which holds only while no sample reaches a confidence of
    // exactly 1 in the first stage.
    EXPECT_NE(text.find("second stage 100.00% (60 of 60 samples)"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavrix
