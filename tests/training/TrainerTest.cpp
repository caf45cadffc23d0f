// Tests of model-set training on a few hundred dataset samples (seconds): the written set
// loads with its members, labels and feature list, beats chance by far, stores error rates
// measured on the validation samples, and one seed gives one file. Also the stratified
// split and the evaluation report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "classifiers/MLP.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"
#include "training/Evaluation.h"
#include "training/FeatureTable.h"
#include "training/Trainer.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

// Trains small digit sets on samples drawn once for the whole fixture, then checks what the
// trainer hands back. Train runs the trainer, saves the set in the test's directory and returns
// the path, so its callers judge the file by loading it or comparing its bytes, while
// MembersDiffer looks at the set in memory. The shared samples are filled before the first test
// and must stay unchanged, as later tests train on them too. The split and report tests need no
// dataset: they build their input by hand.
std::vector<std::uint8_t> FileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

constexpr const char* kDigitFile = "hoda/RemainingSamples.cdb";

class TinyTraining : public tavrix::test::CTestDirectory {
  protected:
    // When the file is absent the sample lists stay empty; SetUp checks for the same file before
    // each test.
    static void SetUpTestSuite() {
        const fs::path file = test::DataFile(kDigitFile);
        if (!fs::exists(file)) return;
        // The last index taken is 599 * 37 = 22163, so the file must hold at least 22164 samples.
        // The indices are distinct, so no sample is used after it was moved away.
        std::vector<SSample> all = ReadSampleFile(file.string());
        // 600 samples from across the file: 400 to train, 200 to validate.
        for (std::size_t i = 0; i < 600; ++i)
            (i % 3 == 2 ? s_validation : s_train).push_back(std::move(all[i * 37]));
    }
    void SetUp() override { TAVRIX_NEED_DATA(test::DataFile(kDigitFile)); }
    // The seed is the one thing that varies between calls, so a difference between two files comes
    // from it.
    static STrainOptions Tiny(std::uint32_t seed) {
        STrainOptions o;
        o.members = 3;
        o.hidden = 24;
        o.epochs = 8;
        o.jobs = 3;
        o.seed = seed;
        o.augmentCopies = 1;
        return o;
    }
    fs::path Train(std::uint32_t seed, const std::string& name, STrainReport* report = nullptr) {
        CMCS set;
        const STrainReport r = TrainModelSet(s_train, s_validation, Tiny(seed), set, nullptr);
        if (report) *report = r;
        const fs::path path = m_dir / name;
        // A failed save is recorded but does not stop the test; the path is returned all the same.
        EXPECT_NO_THROW(set.SaveSet(path.string()));
        return path;
    }

    static std::vector<SSample> s_train, s_validation;
};
std::vector<SSample> TinyTraining::s_train, TinyTraining::s_validation;

TEST_F(TinyTraining, WrittenSetLoadsAndBeatsChanceByFar) {
    STrainReport report;
    const fs::path path = Train(7, "DigitsFa.MCS", &report);
    CMCS set;
    // This has to be an ASSERT because the lines below index members 0 to 2.
    ASSERT_EQ(set.LoadSet(path.string()), 3);
    EXPECT_EQ(set.m_nClasses, 10);
    ASSERT_EQ(set.m_vLabels.size(), 10);
    // These are the Arabic-Indic digits; the Persian forms of 0 and 9 look alike but are other
    // code points and would not compare equal.
    EXPECT_EQ(set.m_vLabels[0], "٠");
    EXPECT_EQ(set.m_vLabels[9], "٩");
    ASSERT_EQ(set.m_vFeatures.size(), 2);
    // Types 1 and 12 are Loci81 and Gradient, with 81 and 256 values, 337 together.
    EXPECT_EQ(set.m_vFeatures[0], 1);
    EXPECT_EQ(set.m_vFeatures[1], 12);
    EXPECT_NE(set.m_strTitle.find("digits"), std::string::npos);
    EXPECT_EQ(set.m_pMembers[0]->GetInputCount(), kShippedFeatureCount);
    EXPECT_EQ(set.m_pMembers[0]->GetHiddenCount(), 24);

    // Each member's stored error rate is its error on the validation samples.
    for (int m = 0; m < 3; ++m) {
        CMember& net = *set.m_pMembers[m];
        const double e = report.members[std::size_t(m)].error;
        // The floor is half a sample out of 200, or 0.0025. Without it a member with no errors
        // would weigh log(1 / 0), which is infinite; with it the weight is log(400), about 5.99.
        EXPECT_DOUBLE_EQ(net.Error(), std::max(e, 0.5 / 200));
        EXPECT_NEAR(net.Weight(), std::log(1 / net.Error()), 1e-12);
        EXPECT_LT(e, 0.5) << "member " << m;
        EXPECT_EQ(report.members[std::size_t(m)].trainSamples, 800);  // 400 + 400 copies
    }

    // The loaded set must repeat the error measured in training. One more wrong sample would move
    // the accuracy by 0.005, far beyond the tolerance.
    const SEvalReport eval = EvaluateSet(set, s_validation, ESetKind::Digits, nullptr);
    EXPECT_EQ(eval.samples, 200);
    EXPECT_GT(eval.Accuracy(), 0.7);  // chance is 0.1
    EXPECT_NEAR(eval.Accuracy(), 1 - report.setError, 1e-12);
}

TEST_F(TinyTraining, SameSeedSameFileOtherSeedOtherFile) {
    // Whole files are compared, so anything in them that changed from run to run, such as a time,
    // would fail this test.
    const auto a = FileBytes(Train(3, "a.MCS"));
    const auto b = FileBytes(Train(3, "b.MCS"));
    const auto c = FileBytes(Train(4, "c.MCS"));
    // Files that could not be read come back empty and would compare equal, so this guards the
    // next check.
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
}

// Every pair of members differs throughout: in almost every weight of every layer (members
// from one start or one sample order would agree in all or most of them).
TEST_F(TinyTraining, MembersDiffer) {
    CMCS set;
    TrainModelSet(s_train, s_validation, Tiny(9), set, nullptr);
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b) {
            // The cast is unchecked and holds because Tiny trains perceptrons alone.
            auto& ma = static_cast<CMLP&>(*set.m_pMembers[a]);
            auto& mb = static_cast<CMLP&>(*set.m_pMembers[b]);
            ASSERT_EQ(ma.m_nLayers, mb.m_nLayers);
            // The layer count includes the input, so there is one weight matrix fewer than layers.
            for (int k = 0; k + 1 < ma.m_nLayers; ++k) {
                const int n = ma.m_W[k].m_nRows * ma.m_W[k].m_nCols;
                int same = 0;
                for (int i = 0; i < ma.m_W[k].m_nRows; ++i)
                    for (int j = 0; j < ma.m_W[k].m_nCols; ++j)
                        same += ma.m_W[k](i, j) == mb.m_W[k](i, j);
                // A few equal weights may occur by chance: 240 weights allow 2, and a matrix of
                // fewer than 100 allows none.
                EXPECT_LT(same, n / 100 + 1) << "members " << a << ", " << b << " layer " << k;
            }
        }
}

TEST_F(TinyTraining, BadOptionsAndEmptyPartsAreRefused) {
    CMCS set;
    STrainOptions o = Tiny(1);
    o.members = 41;
    EXPECT_THROW(TrainModelSet(s_train, s_validation, o, set, nullptr), CTavrixError);
    EXPECT_THROW(TrainModelSet(s_train, {}, Tiny(1), set, nullptr), CTavrixError);
    // The options start afresh, or the 41 members would cause the last throw and hide whether the
    // label is checked.
    o = Tiny(1);
    // The kind is set outright because 12 is out of range for ten digits but not for the 36 letter
    // classes.
    o.kind = ESetKind::Digits;
    std::vector<SSample> bad(1);
    bad[0].nLabel = 12;  // not a digit
    bad[0].image.init(2, 2, true, 1);
    EXPECT_THROW(TrainModelSet(bad, s_validation, o, set, nullptr), CTavrixError);
}

TEST(SplitValidation, HoldsOutTheShareOfEveryClassDeterministically) {
    // SplitValidation takes the list over, so each call gets a newly built one with the same
    // content.
    const auto make = [] {
        std::vector<SSample> all(1000);
        for (int i = 0; i < 1000; ++i) {
            // Classes 0 to 2 get 300 samples each, so a share of 0.1 holds out 30 + 30 + 30 + 10 =
            // 100.
            all[std::size_t(i)].nLabel = i < 900 ? i % 3 : 3;  // class 3 is small: 100
            all[std::size_t(i)].image.init(1, 1, true, std::uint8_t(i & 1));
            // The image type serves as an identity here, which works as long as the split carries
            // it along unchanged.
            all[std::size_t(i)].image.m_nImageType = i;  // remembers the sample
        }
        return all;
    };
    std::vector<SSample> train, held, train2, held2;
    SplitValidation(make(), 0.1, 5, train, held);
    SplitValidation(make(), 0.1, 5, train2, held2);
    ASSERT_EQ(held.size(), 100u);
    ASSERT_EQ(train.size(), 900u);
    int perClass[4] = {};
    for (const SSample& s : held) ++perClass[s.nLabel];
    EXPECT_EQ(perClass[0], 30);
    EXPECT_EQ(perClass[3], 10);
    std::vector<char> seen(1000, 0);
    for (std::size_t k = 0; k < held.size(); ++k) {
        // The order has to match too, not just the choice of samples.
        EXPECT_EQ(held[k].image.m_nImageType, held2[k].image.m_nImageType);
        seen[std::size_t(held[k].image.m_nImageType)] = 1;
    }
    for (const SSample& s : train) EXPECT_FALSE(seen[std::size_t(s.image.m_nImageType)]);
    EXPECT_THROW(SplitValidation(make(), 1.5, 5, train, held), CTavrixError);
}

TEST(EvalReport, TextAndJsonCarryTheCounts) {
    SEvalReport r;
    r.classes = 2;
    r.labels = {"a", "b"};
    // Rows are the true classes and columns the answers, with a last column for no answer. The
    // diagonal gives 8 + 8 = 16 correct of 20, which the counts below must match.
    r.confusion = {{8, 2, 0}, {1, 8, 1}};
    r.samples = 20;
    r.correct = 16;
    r.seconds = 2;
    EXPECT_DOUBLE_EQ(r.Accuracy(), 0.8);
    // The unanswered sample stays in the divisor: 8 / (1 + 8 + 1) = 0.8, where leaving it out
    // would give 8 / 9.
    EXPECT_DOUBLE_EQ(r.ClassAccuracy(1), 0.8);
    EXPECT_DOUBLE_EQ(r.SamplesPerSecond(), 10);
    const std::string text = FormatEvalReport(r);
    EXPECT_NE(text.find("accuracy 80.00% (16 of 20 samples), 10 samples a second"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" 0 a ->  1 b  2 times"), std::string::npos) << text;
    EXPECT_NE(text.find(" 1 b -> none  1 times"), std::string::npos) << text;
    const nlohmann::json j = EvalReportJson(r);
    EXPECT_DOUBLE_EQ(j["accuracy"].get<double>(), 0.8);
    EXPECT_EQ(j["per_class"][1]["samples"].get<int>(), 10);
    EXPECT_EQ(j["confusion"][1][2].get<int>(), 1);
}

}  // namespace
}  // namespace tavrix
