// Training sets with convolutional members on a few hundred dataset samples: a mixed set
// loads with its perceptrons and its network reading the grid after the features, reads
// the validation samples through the evaluation path exactly as the trainer measured
// them, gives the networks the asked share of the weight, and one seed gives one file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "pipeline/PageReader.h"
#include "training/Evaluation.h"
#include "training/Trainer.h"

namespace tavrix {
namespace {

namespace fs = std::filesystem;

class ConvTraining : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const fs::path file = fs::path(TAVRIX_TEST_DATA_DIR) / "hoda/RemainingSamples.cdb";
        if (!fs::exists(file)) return;
        std::vector<SSample> all = ReadSampleFile(file.string());
        for (std::size_t i = 0; i < 450; ++i)
            (i % 3 == 2 ? s_validation : s_train).push_back(std::move(all[i * 41]));
    }
    void SetUp() override {
        if (s_train.empty()) GTEST_SKIP() << "the HODA digit files are absent";
        if (!ConvTrainingAvailable()) GTEST_SKIP() << "this build cannot train networks";
    }
    static STrainOptions Tiny(int perceptrons) {
        STrainOptions o;
        o.members = perceptrons;
        o.hidden = 16;
        o.epochs = 3;
        o.jobs = 2;
        o.convMembers = 1;
        o.convCopies = 1;
        o.conv.channels = {4, 8};
        o.conv.hidden = 16;
        o.conv.epochs = 3;
        o.conv.batch = 32;
        o.conv.threads = 2;
        return o;
    }
    static std::string Bytes(CMCS& set) {
        std::ostringstream out(std::ios::binary);
        EXPECT_NO_THROW(set.SaveSet(out, "memory"));
        return out.str();
    }

    static std::vector<SSample> s_train, s_validation;
};
std::vector<SSample> ConvTraining::s_train, ConvTraining::s_validation;

TEST_F(ConvTraining, MixedSetReadsAsTrainedAndWeighsTheNetworkByShare) {
    STrainOptions o = Tiny(2);
    o.convShare = 0.5;  // the network weighs as much as both perceptrons together
    CMCS trained;
    const STrainReport report = TrainModelSet(s_train, s_validation, o, trained, nullptr);
    ASSERT_EQ(report.members.size(), 3u);
    EXPECT_EQ(report.members[2].trainSamples, 2 * int(s_train.size()));
    EXPECT_LT(report.setError, 0.5);  // ten classes: chance is 0.9

    CMCS set;
    std::istringstream in(Bytes(trained), std::ios::binary);
    ASSERT_EQ(set.LoadSet(in, "mixed.MCS"), 3);
    const auto* net = dynamic_cast<const CConvNet*>(set.m_pMembers[2].get());
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->InputOffset(), kShippedFeatureCount);
    EXPECT_EQ(net->Shape().channels, (std::vector<int>{4, 8}));
    EXPECT_DOUBLE_EQ(net->Weight(), set.m_pMembers[0]->Weight() + set.m_pMembers[1]->Weight());

    const SEvalReport eval = EvaluateSet(set, s_validation, ESetKind::Digits, nullptr);
    EXPECT_EQ(eval.samples - eval.correct,
              std::llround(report.setError * double(s_validation.size())));
}

// A set of networks alone keeps no features: the reader and eval give it the grid alone, and
// it reads the validation samples as the trainer measured them.
TEST_F(ConvTraining, NetworkOnlySetReadsTheGridAlone) {
    CMCS trained;
    const STrainReport report = TrainModelSet(s_train, s_validation, Tiny(0), trained, nullptr);
    CMCS set, other;
    std::istringstream in(Bytes(trained), std::ios::binary);
    ASSERT_EQ(set.LoadSet(in, "networks.MCS"), 1);
    CPageReader reader(set, other);
    reader.AdoptSetFeatures(EReadCommand::Digits);
    EXPECT_EQ(reader.Setup(EReadCommand::Digits).featureCount, 0);
    EXPECT_EQ(reader.RowLength(EReadCommand::Digits), kConvGridValues);
    EXPECT_EQ(set.CheckFor("networks.MCS", 0, 10), "");
    const SEvalReport eval = EvaluateSet(reader, s_validation, ESetKind::Digits, nullptr, 1);
    EXPECT_EQ(eval.samples - eval.correct,
              std::llround(report.setError * double(s_validation.size())));
}

TEST_F(ConvTraining, SameSeedSameFile) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        CMCS set;
        TrainModelSet(s_train, s_validation, Tiny(0), set, nullptr);
        EXPECT_EQ(set.m_vFeatures.size(), 0);
        const std::string bytes = Bytes(set);
        if (run == 0)
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "two runs with seed 1 wrote different sets";
    }
}

}  // namespace
}  // namespace tavrix
