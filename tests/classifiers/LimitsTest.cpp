// The limits of the model-set file and of the networks, just inside and just outside each:
// label lengths saved and read back, labels padded with zero units, a failed encoding that
// must leave the old file, channel counts, vote weights of exactly 0, logits too large for a
// plain softmax, ties in the network's choice, and the input count of sets of each kind.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SetFixture.h"
#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFiles.h"

using namespace tavrix;

namespace {

// A one-convolution network whose weights are all zero, so that its logits are the output
// biases: its outputs are the softmax of biases.
std::unique_ptr<CConvNet> BiasNet(const std::vector<float>& biases, int offset = 0) {
    auto net = std::make_unique<CConvNet>();
    EXPECT_TRUE(net->Create({{1}, 1, int(biases.size()), offset}));
    CWeightBlock& out = net->Block(net->BlockCount() - 1);
    std::copy(biases.begin(), biases.end(), out.begin());
    net->Prepare();
    return net;
}

}  // namespace

using SetLimits = ErrorHookTest;

// Labels of 0, 1, 23 and 24 UTF-16 units (the most a label holds), one of them a pair of
// surrogates at the end, come back from the file as they went in.
TEST_F(SetLimits, LabelsUpToTheLongestRoundTripThroughAFile) {
    const tavrix::test::CTempDir dir("set-limits");
    const std::string pair = "\xF0\x9D\x9F\x98";  // U+1D7D8: two units
    const std::vector<std::string> labels = {"", "a", std::string(23, 'b'),
                                             std::string(24, 'c'), std::string(22, 'd') + pair};
    const std::string path = (dir / "labels.MCS").string();
    ASSERT_TRUE(WriteConstantSet(path, 2, {{{0.1, 0.2, 0.3, 0.4, 0.5}, 0.5}}, labels));
    CMCS set;
    ASSERT_EQ(set.LoadSet(path), 1) << (m_messages.empty() ? "" : m_messages[0]);
    ASSERT_EQ(set.m_vLabels.size(), 5);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(set.m_vLabels[c], labels[std::size_t(c)]) << c;
    EXPECT_TRUE(m_messages.empty());
}

// In a file a label ends at its first zero unit; a length of 25 units is refused by name.
TEST_F(SetLimits, LabelsReadFromAFileEndAtTheFirstZeroAndHoldAtMost24Units) {
    const std::string rec = ConstantRecord(2, {0.5, 0.5, 0.5}, 0.3);
    CMCS set;
    ASSERT_EQ(LoadSetFromString(set, HandMadeSet({rec}, 1, {{'a', 0, 0}, {0, 'b'}, {'x', 'y', 0, 'z'}},
                                                 {'T'})),
              1);
    ASSERT_EQ(set.m_vLabels.size(), 3);
    EXPECT_EQ(set.m_vLabels[0], "a");
    EXPECT_EQ(set.m_vLabels[1], "");
    EXPECT_EQ(set.m_vLabels[2], "xy");
    EXPECT_EQ(set.m_strTitle, "T");

    const std::vector<std::uint16_t> longest(24, 'q'), tooLong(25, 'q');
    CMCS at;
    ASSERT_EQ(LoadSetFromString(at, HandMadeSet({rec}, 1, {longest}, {})), 1);
    EXPECT_EQ(at.m_vLabels[0], std::string(24, 'q'));
    EXPECT_TRUE(m_messages.empty());
    CMCS past;
    const std::string thrown = LoadFailure(past, HandMadeSet({rec}, 1, {tooLong}, {}));
    EXPECT_NE(thrown.find("label 0 length 25 is outside 0 to 24"), std::string::npos) << thrown;
}

// A set that cannot be encoded (each thing the format cannot hold) is refused by the file
// form too, and the file that was there stays byte for byte.
TEST_F(SetLimits, ASetThatCannotBeEncodedLeavesTheOldFile) {
    const tavrix::test::CTempDir dir("set-limits");
    const std::string path = (dir / "old.MCS").string();
    std::ofstream(path, std::ios::binary) << "the old set";
    for (const std::string& label : {std::string(25, 'a'), std::string("\xC3"),
                                     std::string("a\0b", 3)}) {
        CMCS set;
        AddConstantMembers(set, 2, {{{0.5}, 0.5}});
        set.SetLabels({label});
        const std::string thrown = tavrix::test::ThrownText([&] { set.SaveSet(path); });
        EXPECT_EQ(Slurp(path), "the old set") << label;
        EXPECT_NE(thrown.find("old.MCS"), std::string::npos) << label << ": " << thrown;
    }
    CMCS empty;
    EXPECT_THROW(empty.SaveSet(path), tavrix::CTavrixError);
    EXPECT_EQ(Slurp(path), "the old set");
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir.path()),
                                                 {}),
              std::vector<std::filesystem::path>{dir / "old.MCS"});
}

// Convolutions of 1 and of 512 channels (the stated limit) can be made, saved and loaded;
// 0 and 513 cannot.
TEST(NetworkLimits, ChannelCountsFromOneTo512) {
    const struct {
        int channels;
        bool made;
    } cases[] = {{0, false}, {1, true}, {511, true}, {512, true}, {513, false}};
    for (const auto& c : cases) {
        CConvNet net;
        EXPECT_EQ(net.Create({{c.channels}, 1, 2, 0}), c.made) << c.channels;
        if (!c.made) continue;
        std::ostringstream out(std::ios::binary);
        ASSERT_EQ(net.Save(out, nullptr), 1) << c.channels;
        std::istringstream in(out.str(), std::ios::binary);
        CConvNet loaded;
        EXPECT_NO_THROW(loaded.Load(in)) << c.channels;
        ASSERT_EQ(loaded.Shape().channels.size(), 1u);
        EXPECT_EQ(loaded.Shape().channels[0], c.channels);
    }
    CConvNet two;
    EXPECT_TRUE(two.Create({{512, 512}, 1, 2, 0}));
    EXPECT_FALSE(two.Create({{512, 513}, 1, 2, 0}));
}

// A stored vote weight of exactly 0 is "at least 0": the record loads and the weight stays 0;
// the smallest negative weight is refused.
TEST(NetworkLimits, AVoteWeightOfZeroLoads) {
    for (const double weight : {0.0, -0.0, 4.9e-324, -4.9e-324}) {
        auto net = BiasNet({0.0f, 1.0f});
        net->SetWeight(weight);
        net->SetError(0.5);
        std::ostringstream out(std::ios::binary);
        ASSERT_EQ(net->Save(out, nullptr), 1);
        std::istringstream in(out.str(), std::ios::binary);
        CConvNet loaded;
        if (weight < 0.0) {
            EXPECT_THROW(loaded.Load(in), CTavrixError) << weight;
        } else {
            EXPECT_NO_THROW(loaded.Load(in)) << weight;
            EXPECT_EQ(loaded.Weight(), weight);
        }
    }
}

// Logits far past where exp overflows (e^709.8 is the largest double) give the softmax all
// the same: biases 800, 0 and 799 give 1 / (1 + e^-1), 0 and e^-1 / (1 + e^-1); logits
// all -800 give a third each. Worked by hand: 1 / (1 + e^-1) = 0.7310585786300049.
TEST(NetworkLimits, SoftmaxOfLogitsPastTheRangeOfExp) {
    const struct {
        std::vector<float> logits;
        std::vector<double> want;
    } cases[] = {
        {{800.0f, 0.0f, 799.0f}, {0.7310585786300049, 0.0, 0.2689414213699951}},
        {{-800.0f, -800.0f, -800.0f}, {1.0 / 3, 1.0 / 3, 1.0 / 3}},
        {{1000.0f, 1000.0f, -1000.0f}, {0.5, 0.5, 0.0}},
    };
    const std::vector<double> grid(kConvGridValues, 0.0);
    for (const auto& c : cases) {
        auto net = BiasNet(c.logits);
        const double* y = net->Forward(grid.data());
        ASSERT_NE(y, nullptr);
        for (std::size_t j = 0; j < c.want.size(); ++j)
            EXPECT_NEAR(y[j], c.want[j], 1e-12) << c.logits[0] << ", output " << j;
    }
}

// Equal outputs go to the first of them, as for the perceptrons.
TEST(NetworkLimits, TiesInTheNetworksChoiceGoToTheFirstClass) {
    const struct {
        std::vector<float> logits;
        int best;
    } cases[] = {{{0, 0, 0, 0}, 0}, {{1, 3, 3, 2}, 1}, {{1, 2, 5, 5}, 2}, {{7, 1, 7, 7}, 0}};
    const std::vector<double> grid(kConvGridValues, 0.0);
    for (const auto& c : cases) {
        auto net = BiasNet(c.logits);
        double best = -1.0;
        EXPECT_EQ(net->Classify(grid.data(), &best, nullptr), c.best);
        EXPECT_GT(best, 0.0);
    }
}

// What a set reads: nothing for a set without members, the perceptrons' inputs for a set
// of perceptrons alone, the offset and the grid for a set of networks alone.
TEST(NetworkLimits, InputCountOfSetsOfEachKind) {
    CMCS none;
    EXPECT_EQ(SetInputCount(none), 0);
    EXPECT_FALSE(SetReadsGrid(none));
    CMCS perceptrons;
    AddConstantMembers(perceptrons, 7, {{{0.5, 0.5}, 0.5}, {{0.2, 0.6}, 0.4}});
    EXPECT_EQ(SetInputCount(perceptrons), 7);
    EXPECT_FALSE(SetReadsGrid(perceptrons));
    CMCS networks;
    ASSERT_TRUE(networks.AddMember(BiasNet({0.0f, 1.0f}, 3)));
    EXPECT_EQ(SetInputCount(networks), 3 + kConvGridValues);
    EXPECT_TRUE(SetReadsGrid(networks));
}
