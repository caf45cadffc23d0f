// The convolutional member: its forward pass against a slow double-precision reference on
// random weights, batched and plain kernels against the one-region path bit for bit, the
// "CNN 1.0" record and mixed sets byte for byte, damaged records refused with the field
// named, and the input grid on hand-worked regions.
#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "SetFixture.h"
#include "classifiers/ConvGrid.h"
#include "classifiers/ConvKernels.h"
#include "classifiers/ConvNet.h"
#include "classifiers/MLP.h"

using namespace tavrix;

namespace {

// A network of the given shape with weights uniform in [-a, a], a = 1 / sqrt(fan-in).
std::unique_ptr<CConvNet> RandomNet(const SConvShape& shape, unsigned seed) {
    auto net = std::make_unique<CConvNet>();
    EXPECT_TRUE(net->Create(shape));
    std::mt19937 gen(seed);
    int in = 1;
    // Blocks alternate: an even index holds a layer's weights, the odd one after it that layer's
    // biases, so i / 2 is the layer.
    for (int i = 0; i < net->BlockCount(); ++i) {
        const int L = int(shape.channels.size());
        const int layer = i / 2;
        // A convolution unit sees 9 values from each input channel; a dense unit's inputs are
        // found by dividing the weight count by the bias count. For kSmall the first convolution
        // has 1 * 9 = 9, so a = 1/3, and the hidden layer has 2240 / 7 = 320.
        int fanIn = layer < L
                        ? in * 9
                        : int(net->Block(i - i % 2).size() / net->Block(i - i % 2 + 1).size());
        std::uniform_real_distribution<float> u(-1.0f / std::sqrt(float(fanIn)),
                                                1.0f / std::sqrt(float(fanIn)));
        for (float& v : net->Block(i)) v = u(gen);
        // The channel count moves on only after the bias block, so a layer's weights and biases
        // are drawn with the same fan-in.
        if (i % 2 == 1 && layer < L) in = shape.channels[std::size_t(layer)];
    }
    net->Prepare();
    net->SetError(0.02);
    // The weight differs on purpose of the round trip from ln(1 / 0.02), about 3.91: a loader that
    // derived it from the error would give another value.
    net->SetWeight(2.5);
    return net;
}

// The forward pass written out directly in double precision.
std::vector<double> Reference(const CConvNet& net, const double* grid) {
    const SConvShape& s = net.Shape();
    int C = 1, S = kConvGridSide;
    // Maps are stored channel by channel, then row by row; the input is one channel of 32 x 32.
    std::vector<double> maps(grid, grid + kConvGridValues);
    for (std::size_t k = 0; k < s.channels.size(); ++k) {
        const int O = s.channels[k];
        const CWeightBlock& w = net.Block(int(2 * k));
        const CWeightBlock& b = net.Block(int(2 * k + 1));
        std::vector<double> conv(std::size_t(O) * S * S);
        for (int o = 0; o < O; ++o)
            for (int y = 0; y < S; ++y)
                for (int x = 0; x < S; ++x) {
                    double sum = b[std::size_t(o)];
                    for (int c = 0; c < C; ++c)
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int yy = y + dy, xx = x + dx;
                                // Neighbours outside the map count as zero, so a convolution keeps
                                // the side S.
                                if (yy < 0 || yy >= S || xx < 0 || xx >= S) continue;
                                // Weights are ordered by output channel, input channel, row and
                                // column of the 3 x 3 window. The sums are unsigned: with dy = -1
                                // at index 0 the value wraps and the + 1 brings it back to 0, so
                                // the order of the terms does no harm.
                                sum +=
                                    double(
                                        w[((std::size_t(o) * C + c) * 3 + dy + 1) * 3 + dx + 1]) *
                                    maps[(std::size_t(c) * S + yy) * S + xx];
                            }
                    conv[(std::size_t(o) * S + y) * S + x] = sum;
                }
        // Each layer ends in a 2 x 2 maximum that halves the side: 32, 16, 8, 4 for the three
        // layers of kShipped.
        const int H = S / 2;
        maps.assign(std::size_t(O) * H * H, 0.0);
        for (int o = 0; o < O; ++o)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < H; ++x) {
                    double m = -1e300;
                    // j runs over the four cells of the square: j / 2 is the row and j % 2 the
                    // column, so j = 2 is the lower left one.
                    for (int j = 0; j < 4; ++j)
                        m = std::max(
                            m, conv[(std::size_t(o) * S + 2 * y + j / 2) * S + 2 * x + j % 2]);
                    // Cutting negatives after the maximum gives the same value as cutting them
                    // before it, and needs one comparison per square instead of four.
                    maps[(std::size_t(o) * H + y) * H + x] = std::max(0.0, m);
                }
        C = O;
        S = H;
    }
    // Fully connected layer: the weights of output j are the in.size() values from j * in.size()
    // on. Only the hidden layer cuts negatives; the output layer must pass them on to the softmax.
    auto dense = [](const CWeightBlock& w, const CWeightBlock& b,
                    const std::vector<double>& in, bool relu) {
        std::vector<double> out(b.size());
        for (std::size_t j = 0; j < b.size(); ++j) {
            double sum = b[j];
            for (std::size_t i = 0; i < in.size(); ++i) sum += double(w[j * in.size() + i]) * in[i];
            out[j] = relu ? std::max(0.0, sum) : sum;
        }
        return out;
    };
    const int L = int(s.channels.size());
    // The dense blocks follow the 2 * L convolution blocks: with L = 3 the hidden layer is 6 and
    // 7, the output layer 8 and 9. The maps go in flat, 64 * 4 * 4 = 1024 values for kShipped.
    const std::vector<double> hidden = dense(net.Block(2 * L), net.Block(2 * L + 1), maps, true);
    std::vector<double> out = dense(net.Block(2 * L + 2), net.Block(2 * L + 3), hidden, false);
    double total = 0.0;
    // Softmax: each value is replaced by its exponential while the total is summed, so the
    // division must wait for a second pass. The results add up to 1.
    for (double& v : out) total += (v = std::exp(v));
    for (double& v : out) v /= total;
    return out;
}

// n set inputs of offset feature values (random) and a random grid each.
std::vector<double> RandomInputs(int n, int offset, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x(std::size_t(n) * (offset + kConvGridValues));
    // The first draw decides whether the value is blank, a second one gives its size; feature
    // values are drawn the same way as the grid.
    for (double& v : x) v = u(gen) < 0.5 ? 0.0 : u(gen);  // grids with blank parts, as ink
    return x;
}

// The fields are the channels of each convolution, hidden units, outputs and the number of feature
// values before the grid. The record offsets and counts in the damage test below depend on this
// shape.
const SConvShape kSmall{{3, 5}, 7, 4, 2};
const SConvShape kShipped{{16, 32, 64}, 128, 36, 337};

}  // namespace

// Runs shapes of two, three and four convolutions. The last halves the side down to 2 and has no
// feature values, so its grid starts at the beginning of the row.
TEST(ConvNet, ForwardMatchesTheSlowReference) {
    for (const SConvShape& shape : {kSmall, kShipped, SConvShape{{4, 4, 4, 4}, 3, 2, 0}}) {
        auto net = RandomNet(shape, 7);
        const int n = 3, stride = shape.nInputOffset + kConvGridValues;
        const std::vector<double> x = RandomInputs(n, shape.nInputOffset, 11);
        EXPECT_EQ(net->GetInputCount(), stride);
        for (int r = 0; r < n; ++r) {
            // The reference takes the bare grid, while Forward takes the whole row and must skip
            // the feature values itself.
            const std::vector<double> want =
                Reference(*net, x.data() + r * stride + shape.nInputOffset);
            const double* got = net->Forward(x.data() + r * stride);
            ASSERT_NE(got, nullptr);
            // The weights are floats and the reference sums in double, so the outputs are compared
            // within a tolerance and not for equality.
            for (int j = 0; j < shape.nOutputs; ++j)
                EXPECT_NEAR(got[j], want[std::size_t(j)], 2e-5) << j;
        }
    }
}

// Compares three routes with no tolerance: the batch with the default kernels, the batch with the
// plain ones, and one row at a time. The sizes include both sides of 16 and batches that are no
// multiple of it.
TEST(ConvNet, BatchesAndBothKernelsGiveTheSameBits) {
    auto net = RandomNet(kShipped, 3);
    const int stride = kShipped.nInputOffset + kConvGridValues, K = kShipped.nOutputs;
    for (const int n : {1, 3, 15, 16, 17, 40}) {
        const std::vector<double> x = RandomInputs(n, kShipped.nInputOffset, unsigned(n));
        std::vector<double> batch(std::size_t(n) * K), plain(std::size_t(n) * K);
        net->ForwardBatch(x.data(), n, stride, batch.data(), K);
        tavrix::convk::ForcePlain(true);
        net->ForwardBatch(x.data(), n, stride, plain.data(), K);
        // The switch is not tied to a network and stays set until it is changed, so it goes back
        // before the one-row passes and before an assertion can leave the test.
        tavrix::convk::ForcePlain(false);
        for (int r = 0; r < n; ++r) {
            const double* one = net->Forward(x.data() + r * stride);
            for (int j = 0; j < K; ++j) {
                ASSERT_EQ(batch[std::size_t(r * K + j)], one[j]) << n << " " << r << " " << j;
                ASSERT_EQ(plain[std::size_t(r * K + j)], one[j]) << n << " " << r << " " << j;
            }
        }
    }
}

using ConvSetFile = ErrorHookTest;

// Saves a perceptron and a network together, loads them and checks the bytes, the vote weights and
// the weighted rule. Both members use 2 feature values and 4 outputs; a set whose members disagree
// on these is refused.
TEST_F(ConvSetFile, MixedSetRoundTripsByteForByteAndCombines) {
    CMCS set;
    AddConstantMembers(set, 2, {{{0.1, 0.2, 0.3, 0.8}, 0.25}});
    ASSERT_TRUE(set.AddMember(RandomNet(kSmall, 5)));
    set.SetLabels({"a", "b", "c", "d"});
    EXPECT_EQ(SetInputCount(set), 2 + kConvGridValues);
    EXPECT_TRUE(SetReadsGrid(set));
    const std::string bytes = SaveSetToString(set);

    CMCS loaded;
    ASSERT_EQ(LoadSetFromString(loaded, bytes), 2);
    EXPECT_EQ(SaveSetToString(loaded), bytes);
    EXPECT_DOUBLE_EQ(loaded.m_pMembers[1]->Weight(), 2.5);  // stored, not ln(1/e)
    EXPECT_DOUBLE_EQ(loaded.m_dWeightSum, std::log(4.0) + 2.5);

    // The weighted rule averages the perceptron's constant outputs and the network's.
    const std::vector<double> x = RandomInputs(1, 2, 9);
    const double* conv = loaded.m_pMembers[1]->Forward(x.data());
    // Copied out because the pointer refers to storage the test does not own, and the set is run
    // again below.
    const std::vector<double> convOut(conv, conv + 4);
    SClassifierResult r;
    const std::vector<double> v = CombineOne(loaded, 1, x.data(), &r);
    const double mlp[4] = {0.1, 0.2, 0.3, 0.8};
    ASSERT_NE(r.outputs, nullptr);
    std::vector<double> want(4);
    for (int c = 0; c < 4; ++c) {
        // The perceptron's error 0.25 gives it the weight ln 4, about 1.386, so it has some 36% of
        // the vote. Its outputs add up to 1.4 and are used as they are, so the combined vector
        // adds up to about 1.14, not 1.
        want[std::size_t(c)] =
            (std::log(4.0) * mlp[c] + 2.5 * convOut[std::size_t(c)]) / (std::log(4.0) + 2.5);
        EXPECT_NEAR(r.outputs[c], want[std::size_t(c)], 1e-12) << c;
    }
    EXPECT_EQ(r.classIndex, std::max_element(want.begin(), want.end()) - want.begin());
    EXPECT_TRUE(m_messages.empty());
}

// Damages one field of a good record at a time and expects the load to fail with that field in the
// message and the set left empty. The offsets hold for kSmall only, since the channel list has two
// entries.
TEST_F(ConvSetFile, DamagedRecordsAreRefusedWithTheFieldNamed) {
    auto net = RandomNet(kSmall, 1);
    std::ostringstream out(std::ios::binary);
    ASSERT_EQ(net->Save(out, nullptr), 2);
    const std::string good = out.str();
    // Offsets: magic 0, input offset 7, side 9, count 11, channels 13 15, hidden 17,
    // outputs 19, error 21, weight 29, feature list 37, first weight count 41.
    auto patch = [&good](std::size_t at, std::uint64_t v, int bytes) {
        return PatchLE(good, at, v, bytes);
    };
    // Bit patterns of the doubles NaN and -1.0, since the patch writes integers.
    const std::uint64_t nan = 0x7FF8000000000000ull, minusOne = 0xBFF0000000000000ull;
    // The first weight count is 3 outputs * 1 input * 9 = 27, so 28 must be refused; offset 45,
    // right after that 4-byte count, is the first weight. Convolutions are numbered from 0, so
    // offset 15 belongs to convolution 1.
    struct Case {
        std::string bytes;
        const char* message;
    } cases[] = {
        {patch(9, 31, 2), "grid side 31"},
        {patch(11, 0, 2), "convolution count 0"},
        {patch(11, 5, 2), "convolution count 5"},
        {patch(15, 0, 2), "convolution 1 has 0 channels"},
        {patch(17, 0, 2), "hidden units 0"},
        {patch(19, 0, 2), "output count 0"},
        {patch(21, nan, 8), "error rate is not finite"},
        {patch(29, minusOne, 8), "vote weight"},
        {patch(37, 0xFFFFFFFF, 4), "feature list: negative count"},
        {patch(41, 28, 4),
         "convolution 0 weights count 28 disagrees with the shape, which gives 27"},
        {patch(45, 0x7FC00000, 4), "convolution 0 weights hold a value that is not finite"},
    };
    for (const Case& c : cases) {
        CMCS set;
        const std::string why = LoadFailure(set, HandMadeSet({c.bytes}, 1, {}, {}), "Bad.MCS");
        EXPECT_EQ(set.m_nMembers, 0);
        ASSERT_NE(why, "") << c.message;
        EXPECT_NE(why.find(std::string("member 0: CNN record: ") + c.message), std::string::npos)
            << why;
    }
    // Every truncation of the record is refused; a short last block is named.
    std::istringstream shortRecord(good.substr(0, good.size() - 1), std::ios::binary);
    // Loaded without a set around it. The missing byte is the last of the output biases, so all
    // earlier blocks read in full and the error must name this one.
    CConvNet shortNet;
    try {
        shortNet.Load(shortRecord);
        ADD_FAILURE() << "a short record loaded";
    } catch (const tavrix::CTavrixError& e) {
        EXPECT_NE(std::string(e.what()).find("CNN record: output layer biases"), std::string::npos)
            << e.what();
    }
    // Samples the cut lengths in steps of 7, starting with an empty record; the second cut ends
    // right after the magic.
    for (std::size_t n = 0; n < good.size(); n += 7) {
        CMCS set;
        EXPECT_NE(LoadFailure(set, HandMadeSet({good.substr(0, n)}, 1, {}, {})), "") << n;
    }
    // A network must read its grid after the perceptrons' feature values.
    CMCS set;
    // The perceptron takes 3 feature values while the network expects its grid after 2, though
    // both have 4 outputs.
    const std::string why = LoadFailure(
        set, HandMadeSet({ConstantRecord(3, {0.1, 0.2, 0.3, 0.4}, 0.1), good}, 2, {}, {}));
    EXPECT_NE(why.find("member 1: has 2 feature values and 4 outputs, the first member 3 and 4"),
              std::string::npos)
        << why;
}

namespace {
// Draws a region from text: '#' becomes 1, other characters 0. The first row sets the width, so
// there must be at least one row and none may be shorter.
CMatrix<unsigned char> Region(const std::vector<std::string>& rows) {
    CMatrix<unsigned char> m;
    m.init(int(rows.size()), int(rows[0].size()), true, 0);
    for (int y = 0; y < m.m_nRows; ++y)
        for (int x = 0; x < m.m_nCols; ++x) m[y][x] = rows[std::size_t(y)][std::size_t(x)] == '#';
    return m;
}
}  // namespace

TEST(ConvGrid, HandWorkedRegions) {
    std::vector<double> g(kConvGridValues);
    auto at = [&g](int x, int y) { return g[std::size_t(y * kConvGridSide + x)]; };
    // One ink pixel among blank ones fills the centred 28 x 28 square.
    MakeConvGrid(Region({"...", ".#.", "..."}), g.data());
    // The 28 cells from 2 to 29 leave a border of 2 on each side. The blank pixels around the ink
    // do not count towards the scaled box.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(at(x, y), x >= 2 && x < 30 && y >= 2 && y < 30 ? 1.0 : 0.0) << x << "," << y;
    // A 7 x 7 box maps every pixel onto 4 x 4: the diagonal stays where it is, upright.
    MakeConvGrid(
        Region({"#......", ".#.....", "..#....", "...#...", "....#..", ".....#.", "......#"}),
        g.data());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Cells 2 to 5 belong to source pixel 0, 6 to 9 to pixel 1, and so on. The range tests
            // are needed because integer division rounds towards zero: (1 - 2) / 4 is 0 and would
            // pass for pixel 0.
            const bool in = x >= 2 && x < 30 && y >= 2 && y < 30 && (x - 2) / 4 == (y - 2) / 4;
            ASSERT_EQ(at(x, y), in ? 1.0 : 0.0) << x << "," << y;
        }
    // An 8 x 1 bar scales by 3.5 to 28 x 3.5 at row 14.25: the edge rows get 3 of 4 sample rows.
    MakeConvGrid(Region({"..........", ".########."}), g.data());
    // Expected values of rows 13 to 18. The bar covers 14.25 to 17.75, so rows 14 and 17 are three
    // quarters full; the values add up to its height of 3.5.
    const double column[] = {0, 0.75, 1, 1, 0.75, 0};
    for (int x = 0; x < 32; ++x)
        for (int y = 13; y <= 18; ++y)
            ASSERT_EQ(at(x, y), x >= 2 && x < 30 ? column[y - 13] : 0.0) << x << "," << y;
    // No ink: zeros.
    MakeConvGrid(Region({"...", "..."}), g.data());
    // g still held the bar, so this also shows that a region without ink overwrites the whole
    // grid.
    for (const double v : g) ASSERT_EQ(v, 0.0);
}
