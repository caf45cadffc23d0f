// The quantised convolutional member: its pass against the slow reference on random stored
// numbers, every kernel this processor runs against the plain one bit for bit, the
// conversion of a float network, the "QNN 1.0" record in a set byte for byte, and damaged
// records refused with the field named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

#include "SetFixture.h"
#include "classifiers/ConvGrid.h"
#include "classifiers/QuantConvNet.h"
#include "classifiers/QuantKernels.h"
#include "core/Errors.h"
#include "tests/classifiers/QuantReference.h"

using namespace tavrix;

namespace {

// The fields are the channels of each convolution, the hidden size, the outputs and the place
// where the grid starts in an input row. Here a row has 2 values before its grid.
const SConvShape kSmall{{3, 5}, 7, 4, 2};
const SConvShape kShipped{{16, 32, 64}, 128, 36, 337};
// Four convolutions and an offset of 0, so the grid starts at the beginning of the row.
const SConvShape kDeep{{4, 4, 4, 4}, 3, 2, 0};

// Random stored numbers whose activations spread over the bytes: shifts set from the size of
// a typical sum of the layer.
std::unique_ptr<CQuantConvNet> RandomQuantNet(const SConvShape& shape, unsigned seed) {
    auto net = std::make_unique<CQuantConvNet>();
    EXPECT_TRUE(net->Create(shape));
    std::mt19937 gen(seed);
    // Weights stop at -127 because a stored -128 is refused when a record is loaded.
    std::uniform_int_distribution<int> weight(-127, 127), bias(-20000, 20000);
    std::uniform_int_distribution<std::int32_t> mult(1 << 30, 0x7FFFFFFF);
    for (int l = 0; l < net->LayerCount(); ++l) {
        SQuantLayer& q = net->Layer(l);
        for (auto& w : q.weights) w = std::int8_t(weight(gen));
        for (auto& b : q.biases) b = bias(gen);
        // Weights per output unit, that is, how many products go into one sum: 27 / 3 = 9 for the
        // first layer of kSmall.
        const double fan = double(q.weights.size()) / double(q.biases.size());
        const double typical = std::sqrt(fan) * 73.0 * 60.0;
        for (auto& m : q.multipliers) m = mult(gen);
        // For 9 weights per unit, typical is 3 * 73 * 60 = 13140 and the shift is round(31.5 +
        // log2(102.7)) = 38. Multipliers from 2^30 up to 2^31 over 2^38 are factors of 1/256 to
        // 1/128, which take 13140 to about 51 to 103, well inside a byte.
        for (auto& s : q.shifts) s = std::uint8_t(std::lround(31.5 + std::log2(typical / 128.0)));
        for (auto& c : q.scales) c = float(3.0 / typical);
    }
    // Prepare follows the last change to the layers and comes before the first pass.
    net->Prepare();
    // These three values differ from one another and are written into the record; the round-trip
    // test looks for 240 and 1.75 after loading.
    net->SetInputLevels(240);
    net->SetError(0.03);
    net->SetWeight(1.75);
    return net;
}

std::vector<double> RandomInputs(int n, int offset, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x(std::size_t(n) * (offset + kConvGridValues));
    // About half of the values are exactly 0 and the others are drawn from 0 up to 1. The fixed
    // seed repeats the same rows on each run.
    for (double& v : x) v = u(gen) < 0.5 ? 0.0 : u(gen);
    return x;
}

}  // namespace

TEST(QuantConvNet, ForwardMatchesTheSlowReference) {
    for (const SConvShape& shape : {kSmall, kShipped, kDeep}) {
        auto net = RandomQuantNet(shape, 5);
        const int n = 4, stride = shape.nInputOffset + kConvGridValues;
        const std::vector<double> x = RandomInputs(n, shape.nInputOffset, 17);
        ASSERT_EQ(net->GetInputCount(), stride);
        double spread = 0.0;  // the outputs must not all be alike, or the test shows little
        for (int r = 0; r < n; ++r) {
            // The reference takes the grid alone, so its pointer skips the values before it, while
            // Forward gets the whole row and skips them itself.
            const std::vector<double> want =
                test::QuantReference(*net, x.data() + r * stride + shape.nInputOffset);
            const double* got = net->Forward(x.data() + r * stride);
            ASSERT_NE(got, nullptr);
            for (int j = 0; j < shape.nOutputs; ++j) {
                EXPECT_NEAR(got[j], want[std::size_t(j)], 1e-14) << shape.channels.size() << " " << j;
                // Measures how far an output lies from an even share, which is 0.25 for four
                // outputs. Without such a distance, two passes that both gave even shares would
                // agree and prove nothing.
                spread = std::max(spread, std::fabs(want[std::size_t(j)] - 1.0 / shape.nOutputs));
            }
        }
        EXPECT_GT(spread, 0.05);
    }
}

class QuantKernel : public ::testing::TestWithParam<qk::EQuantKernel> {
  protected:
    // The chosen kernel is shared by the whole process. Resetting it here also works after a skip
    // or a failed ASSERT, so later tests do not inherit it.
    void TearDown() override { qk::UseBestKernel(); }
};

TEST_P(QuantKernel, GivesThePlainKernelsBits) {
    std::string why;
    // A processor without the needed instructions skips the test and gives the reason, so the
    // suite still passes there.
    if (!qk::KernelAvailable(GetParam(), &why))
        GTEST_SKIP() << qk::KernelName(GetParam()) << ": " << why;
    for (const SConvShape& shape : {kShipped, kSmall, SConvShape{{24, 40}, 50, 10, 3}}) {
        auto net = RandomQuantNet(shape, 9);
        const int stride = shape.nInputOffset + kConvGridValues, K = shape.nOutputs;
        for (const int n : {1, 5, 16, 23}) {
            const std::vector<double> x = RandomInputs(n, shape.nInputOffset, unsigned(n));
            std::vector<double> plain(std::size_t(n) * K), got(std::size_t(n) * K);
            // The same network and rows go through the plain kernel first and the tested one
            // second, so a difference can come only from the kernel.
            ASSERT_TRUE(qk::UseKernel(qk::EQuantKernel::kPlain));
            net->ForwardBatch(x.data(), n, stride, plain.data(), K);
            ASSERT_TRUE(qk::UseKernel(GetParam()));
            EXPECT_EQ(qk::ActiveKernel(), GetParam());
            net->ForwardBatch(x.data(), n, stride, got.data(), K);
            // memcmp compares the bits themselves, so it also tells 0.0 from -0.0, which == treats
            // as equal.
            ASSERT_EQ(std::memcmp(plain.data(), got.data(), plain.size() * sizeof(double)), 0)
                << qk::KernelName(GetParam()) << " n " << n;
            // The last row computed alone must equal its place in the batch, so a result may not
            // depend on the batch size or on neighbouring rows.
            const double* one = net->Forward(x.data() + (n - 1) * stride);
            ASSERT_EQ(std::memcmp(one, got.data() + (n - 1) * K, K * sizeof(double)), 0);
        }
        // Four threads at once on the one network, each its own batch: the same bits.
        const int n = 20;
        const std::vector<double> x = RandomInputs(n, shape.nInputOffset, 99);
        std::vector<double> want(std::size_t(n) * K);
        // The tested kernel is still active from the loop above, and this single-threaded result
        // is what the four threads must reproduce.
        net->ForwardBatch(x.data(), n, stride, want.data(), K);
        std::vector<std::vector<double>> got(4, std::vector<double>(std::size_t(n) * K));
        std::vector<std::thread> threads;
        // Each thread gets its own output pointer by value and shares the network and the rows by
        // reference. The joins below keep those alive until the threads are done. A pass that kept
        // working data in the network would mix up the results.
        for (auto& g : got)
            threads.emplace_back([&, out = g.data()] {
                for (int rep = 0; rep < 3; ++rep) net->ForwardBatch(x.data(), n, stride, out, K);
            });
        for (auto& t : threads) t.join();
        for (const auto& g : got)
            EXPECT_EQ(std::memcmp(g.data(), want.data(), want.size() * sizeof(double)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, QuantKernel,
                         ::testing::Values(qk::EQuantKernel::kPlain, qk::EQuantKernel::kAvx2,
                                           qk::EQuantKernel::kVnni),
                         [](const auto& info) {
                             // The test framework accepts only letters, digits and underscores in
                             // these names, which become part of the test name.
                             return std::string(info.param == qk::EQuantKernel::kPlain  ? "Plain"
                                                : info.param == qk::EQuantKernel::kAvx2 ? "Avx2"
                                                                                        : "Vnni");
                         });

TEST(QuantKernels, ProductOfHandWorkedNumbers) {
    // Two outputs over five inputs; the extremes 255 x -127 and 255 x 127 show that no
    // variant saturates.
    const std::int8_t w[2][5] = {{1, -2, 3, -127, 127}, {-127, -127, -127, -127, -127}};
    qk::SPackedWeights packed;
    qk::PackWeights(&w[0][0], 2, 5, packed);
    // Five inputs are padded to 8 and two outputs to 16, which sets the row distances of 8 and 16
    // used below.
    ASSERT_EQ(packed.nKPad, 8);
    ASSERT_EQ(packed.nOutPad, 16);
    // The buffer starts at zero so that the three padding bytes after each row add nothing to a
    // sum.
    std::vector<std::uint8_t> x(3 * 8, 0);
    // Row 0 with the first output gives 1 - 4 + 9 - 508 + 635 = 133. In row 1 with the second
    // output, two neighbouring products already sum to -64770, beyond 16 bits, so a kernel that
    // saturates there would miss -161925. Row 2 isolates the fourth weight.
    const std::uint8_t rows[3][5] = {{1, 2, 3, 4, 5}, {255, 255, 255, 255, 255}, {0, 0, 0, 255, 0}};
    for (int r = 0; r < 3; ++r) std::memcpy(x.data() + r * 8, rows[r], 5);
    const std::int32_t want[3][2] = {{1 - 4 + 9 - 508 + 635, -127 * 15},
                                     {255 * 2, -127 * 255 * 5},
                                     {-127 * 255, -127 * 255}};
    for (int k = 0; k < qk::kQuantKernelCount; ++k) {
        const auto kernel = qk::EQuantKernel(k);
        // UseKernel returns false for a kernel that this processor cannot run, and the loop passes
        // over it.
        if (!qk::UseKernel(kernel)) continue;
        // Filling with -1 shows that the 14 padded outputs of each row are really written as 0 and
        // not just left as they were.
        std::vector<std::int32_t> y(3 * 16, -1);
        qk::Product(packed, x.data(), 3, 8, y.data(), 16);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(y[std::size_t(r * 16)], want[r][0]) << qk::KernelName(kernel) << " " << r;
            EXPECT_EQ(y[std::size_t(r * 16 + 1)], want[r][1]) << qk::KernelName(kernel) << " " << r;
            for (int o = 2; o < 16; ++o) EXPECT_EQ(y[std::size_t(r * 16 + o)], 0);
        }
    }
    // This test has no fixture to reset the kernel, so it restores the shared choice itself.
    qk::UseBestKernel();
}

TEST(QuantConvNet, QuantisedFloatNetworkFollowsTheFloatOne) {
    // A float network with smooth random weights on grids of random blobs; its quantised form
    // calibrated on other grids of the same kind.
    CConvNet net;
    const SConvShape shape{{8, 16}, 32, 5, 0};
    ASSERT_TRUE(net.Create(shape));
    std::mt19937 gen(3);
    std::normal_distribution<float> g(0.0f, 1.0f);
    for (int i = 0; i < net.BlockCount(); ++i) {
        // Even blocks hold weights and the odd block after each holds its biases, so the quotient
        // is the number of weights per unit. The first convolution has 9, hence a deviation of
        // 1/3. Testing for odd first also avoids reading a block past the last one.
        const double fan = i % 2 ? 1.0 : double(net.Block(i).size()) / double(net.Block(i + 1).size());
        for (float& v : net.Block(i)) v = g(gen) * float(i % 2 ? 0.05 : 1.0 / std::sqrt(fan));
    }
    net.Prepare();
    auto blobs = [&gen](int n) {
        std::vector<double> x(std::size_t(n) * kConvGridValues, 0.0);
        // A centre at 4 with radius 6 reaches past the edge of the grid; the loops visit grid
        // cells only, so such a blob is cut off there.
        std::uniform_int_distribution<int> at(4, 27), r(2, 6);
        for (int i = 0; i < n; ++i)
            for (int b = 0; b < 3; ++b) {
                // The declarators are evaluated from left to right, which fixes the order of the
                // draws and so the blobs.
                const int cx = at(gen), cy = at(gen), rad = r(gen);
                for (int y = 0; y < kConvGridSide; ++y)
                    for (int x0 = 0; x0 < kConvGridSide; ++x0)
                        if ((x0 - cx) * (x0 - cx) + (y - cy) * (y - cy) <= rad * rad)
                            x[std::size_t(i) * kConvGridValues + std::size_t(y * kConvGridSide + x0)] = 1.0;
            }
        return x;
    };
    // Both calls draw from the one generator in turn, so the test grids differ from those used for
    // calibration.
    const std::vector<double> calibration = blobs(200), test = blobs(300);
    auto q = QuantiseConvNet(net, calibration.data(), 200);
    ASSERT_EQ(q->Shape().channels, shape.channels);
    int agree = 0;
    double worst = 0.0;
    for (int i = 0; i < 300; ++i) {
        const double* x = test.data() + std::size_t(i) * kConvGridValues;
        std::vector<double> f(net.Forward(x), net.Forward(x) + 5);
        const double* y = q->Forward(x);
        // Two measures are kept: the largest gap in any single output and the number of grids on
        // which both networks choose the same class.
        for (int j = 0; j < 5; ++j) worst = std::max(worst, std::fabs(y[j] - f[std::size_t(j)]));
        agree += ArgMax(y, 5) == ArgMax(f.data(), 5);
    }
    EXPECT_GE(agree, 294);  // 98 %
    EXPECT_LT(worst, 0.1);
    // The stored numbers keep the float weights' signs and the largest of a channel at 127.
    const SQuantLayer& first = q->Layer(0);
    // Eight channels of 9 weights over a single input channel. If the largest weight of a channel
    // were 0.508, one step would be 0.004 and a weight of -0.1 would be stored as -25.
    for (int o = 0; o < 8; ++o) {
        int largest = 0;
        for (int k = 0; k < 9; ++k) {
            const int v = first.weights[std::size_t(o * 9 + k)];
            largest = std::max(largest, std::abs(v));
            // Small weights of either sign may round to 0, which has no sign to compare.
            if (v != 0) EXPECT_EQ(v > 0, net.Block(0)[std::size_t(o * 9 + k)] > 0);
        }
        EXPECT_EQ(largest, 127) << o;
    }
}

using QuantSetFile = ErrorHookTest;

TEST_F(QuantSetFile, MixedSetRoundTripsByteForByte) {
    CMCS set;
    AddConstantMembers(set, 3, {{{0.1, 0.2, 0.3, 0.8}, 0.25}});
    auto net = RandomQuantNet(SConvShape{{3, 5}, 7, 4, 3}, 2);
    ASSERT_TRUE(set.AddMember(std::move(net)));
    set.SetLabels({"a", "b", "c", "d"});
    // The constant member reads 3 values and the quantised one reads a grid that starts after
    // them, so the set needs 3 + 1024 = 1027.
    EXPECT_EQ(SetInputCount(set), 3 + kConvGridValues);
    EXPECT_TRUE(SetReadsGrid(set));
    EXPECT_EQ(set.CheckFor("memory", 3, 4), "");
    const std::string bytes = SaveSetToString(set);
    CMCS loaded;
    ASSERT_EQ(LoadSetFromString(loaded, bytes), 2);
    EXPECT_EQ(SaveSetToString(loaded), bytes);
    // The cast shows that loading rebuilt the member as its own kind and gives access to the input
    // levels, which the base class does not offer here.
    const auto* q = dynamic_cast<const CQuantConvNet*>(loaded.m_pMembers[1].get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->InputLevels(), 240);
    EXPECT_DOUBLE_EQ(q->Weight(), 1.75);
    const std::vector<double> x = RandomInputs(1, 3, 4);
    // Both Forward calls must return the same buffer for this pair to form a range of four values.
    const std::vector<double> a(set.m_pMembers[1]->Forward(x.data()),
                                set.m_pMembers[1]->Forward(x.data()) + 4);
    const double* b = loaded.m_pMembers[1]->Forward(x.data());
    EXPECT_EQ(std::memcmp(a.data(), b, 4 * sizeof(double)), 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(QuantSetFile, DamagedRecordsAreRefusedWithTheFieldNamed) {
    auto net = RandomQuantNet(kSmall, 1);
    std::ostringstream out(std::ios::binary);
    ASSERT_EQ(net->Save(out, nullptr), 2);
    const std::string good = out.str();
    // Offsets: magic 0, input offset 7, side 9, count 11, channels 13 15, hidden 17, outputs
    // 19, error 21, weight 29, feature list 37, input levels 41, first weight count 43 and
    // 27 weights from 47, bias count 74 and 3 biases from 78, multiplier count 90 and 3
    // from 94, shift count 106 and 3 shifts from 110.
    auto patch = [&good](std::size_t at, std::uint64_t v, int bytes) {
        // Returns a changed copy and leaves good as it is, so each case below differs from a valid
        // record only by its own change.
        return PatchLE(good, at, v, bytes);
    };
    // The sums' bound: 255 x 127 x 9 weights plus a bias that takes it past 2^31 - 1.
    std::string overflow = patch(78, 0x7FFFFF00u, 4);
    // Together with the bias 0x7FFFFF00, which is 255 below 2^31 - 1, the nine weights of 127 add
    // 255 * 127 * 9 = 291465 and push the bound over the limit.
    for (int k = 0; k < 9; ++k) overflow[47 + k] = char(127);
    const struct {
        // The cut at 30 bytes leaves one byte of the eight-byte vote weight at 29. The last four
        // bytes are the scale of the fourth output, set once to a NaN and once to 0.
        std::string bytes;
        const char* field;
    } cases[] = {
        {good.substr(0, 30), "QNN record: vote weight: 8 entries of 1 bytes pass the end"},
        {patch(9, 31, 2), "grid side 31 is not 32"},
        {patch(41, 0, 2), "input levels 0 are outside 1 to 255"},
        {patch(41, 256, 2), "input levels 256 are outside 1 to 255"},
        {patch(43, 26, 4), "convolution 0 weights count 26 disagrees with the shape, which gives 27"},
        {patch(47, 0x80, 1), "convolution 0 weights hold -128 at unit 0"},
        {overflow, "convolution 0 unit 0: 255 times its |weights| plus |bias|"},
        {patch(94, 0x80000000u, 4), "convolution 0 multiplier 0 is negative"},
        {patch(110, 0, 1), "convolution 0 shift 0 is 0, outside 1 to 62"},
        {patch(111, 63, 1), "convolution 0 shift 1 is 63, outside 1 to 62"},
        {patch(good.size() - 4, 0x7FC00000u, 4), "output layer scale 3 is not a finite value above 0"},
        {patch(good.size() - 4, 0, 4), "output layer scale 3 is not a finite value above 0"},
        {good.substr(0, good.size() - 1), "output layer scales: 4 entries of 4 bytes pass the end"},
    };
    for (const auto& c : cases) {
        CQuantConvNet q;
        std::istringstream in(c.bytes, std::ios::binary);
        try {
            q.Load(in);
            // Reached only when Load accepts the record. ADD_FAILURE records the failure without
            // throwing, so the handler below does not swallow it.
            ADD_FAILURE() << "accepted: " << c.field;
        } catch (const CTavrixError& e) {  // CModelSetError, or a short read of the record
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
        // An input count of 0 is that of a network not yet built: a refused record must not leave
        // a half-filled one behind.
        EXPECT_EQ(q.GetInputCount(), 0) << c.field;  // left as it was
    }

    // In a set, the member is named; an unknown kind names the three known ones.
    CMCS set;
    std::string record = patch(110, 0, 1);
    // The first byte of a record tells the set which kind of member to build, so it has to be
    // right for the load to get as far as the shift.
    record[0] = char(kQuantConvKind);
    const auto thrown = [&](const std::string& bytes) {
        return LoadFailure(set, HandMadeSet({bytes}, 1, {}, {}));
    };
    const std::string shift = thrown(record);
    EXPECT_NE(shift.find("member 0: QNN record: convolution 0 shift 0"), std::string::npos) << shift;
    // The kind is case-sensitive: 'q' is 0x71 and matches none of the three, although the rest of
    // the record is that of a quantised member.
    record[0] = 'q';
    const std::string kind = thrown(record);
    EXPECT_NE(kind.find("member 0: kind 0x71 is none of perceptron ('M'), "
                        "convolutional ('C') and quantised convolutional ('Q')"),
              std::string::npos)
        << kind;
}
