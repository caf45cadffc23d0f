// The re-entrant and batched classification: the batched forward pass against the one-row
// Forward, bit for bit, on random networks of every layer count (with and without the output
// clamp), the batched rules against a slow reference built on Forward, on random sets and on
// the shipped sets, rows shared by threads, and batch sizes around the panel and block sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "classifiers/Kernels.h"
#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"

using namespace tavrix;

namespace {

// Sizes of a batch worth trying: 1, odd ones, and both sides of a panel and of a block.
constexpr int kPanel = tavrix::kernels::kPanelRows, kBlock = CMCS::kBatchRows;
const int kBatchSizes[] = {1,          2,          3,      kPanel - 1, kPanel,
                           kPanel + 1, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 3};

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// n rows of nInputs values, stride nInputs + 3; values spread around [0, 1] like features.
std::vector<double> RandomRows(int n, int nInputs, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-0.25, 1.25);
    std::vector<double> X(std::size_t(n) * (nInputs + 3));
    for (double& x : X) x = u(gen);
    return X;
}

std::unique_ptr<CMLP> RandomNet(int nInputs, int h1, int h2, int h3, int nOutputs,
                                std::uint32_t seed, double clamp = 0.0) {
    auto net = std::make_unique<CMLP>();
    net->SetSeed(seed);
    EXPECT_TRUE(net->Create(nInputs, h1, h2, h3, nOutputs));
    // Larger weights than Create's so that the outputs spread over (0, 1) and saturate.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 3.0 / std::sqrt(double(nInputs)));
    for (int k = 0; k + 1 < net->m_nLayers; ++k)
        for (std::int64_t i = 0; i < net->m_W[k].elementCount(); ++i)
            net->m_W[k].m_pData[i] = g(gen);
    net->m_dClamp = clamp;
    net->m_dError = std::uniform_real_distribution<double>(0.01, 0.3)(gen);
    net->m_dWeight = VoteWeight(net->m_dError);
    return net;
}

// The rule of slot applied to x, written from the members' Forward alone.
struct SReference {
    int classIndex = -1;
    double output = -1.0, confidence = 0.0;
    std::vector<double> v;
};
SReference ReferenceRule(const CMCS& set, int slot, const double* x) {
    const int M = set.m_nMembers, K = set.m_nClasses;
    std::vector<std::vector<double>> out;
    for (int i = 0; i < M; ++i) {
        const double* y = set.m_pMembers[i]->Forward(x);
        out.emplace_back(y, y + K);
    }
    auto argmax = [K](const std::vector<double>& y) {
        int c = 0;
        for (int i = 1; i < K; ++i)
            if (y[i] > y[c]) c = i;
        return c;
    };
    SReference r;
    if (slot <= 2) {
        r.v.assign(K, 0.0);
        for (int c = 0; c < K; ++c) {
            double s = 0.0;
            for (int i = 0; i < M; ++i)
                s += slot == 0 ? out[i][c] : out[i][c] * set.m_pMembers[i]->m_dWeight;
            r.v[c] = s / (slot == 0 ? double(M) : set.m_dWeightSum);
        }
        for (int c = 0; c < K; ++c)
            if (r.v[c] > r.output) {
                r.output = r.v[c];
                r.classIndex = c;
                if (r.v[c] > 0.9) break;
            }
        r.confidence = CMCS::ComputeConfidence(r.v.data(), K);
    } else if (slot == 3) {
        std::vector<int> votes(K, 0);
        for (int i = 0; i < M; ++i) ++votes[argmax(out[i])];
        r.classIndex = 0;
        for (int c = 1; c < K; ++c)
            if (votes[c] > votes[r.classIndex]) r.classIndex = c;
        double s = 0.0;
        for (int i = 0; i < M; ++i) s += out[i][r.classIndex];
        r.output = r.confidence = s / M;
    } else {
        for (int i = 0; i < M; ++i) {
            const int k = argmax(out[i]);
            if (r.classIndex < 0 || out[i][k] > r.output) {
                r.classIndex = k;
                r.output = out[i][k];
            }
        }
        r.confidence = r.output;
    }
    return r;
}

// Classifies the n rows of X in one batch with every rule and checks each row against the
// reference, bit for bit, and the pointers into the output buffer.
// With shared, every call works in that scratch (else in a fresh one).
void ExpectBatchMatchesReference(const CMCS& set, const std::vector<double>& X, int n,
                                 std::ptrdiff_t stride, CSetScratch* shared = nullptr) {
    const int K = set.m_nClasses;
    for (int slot = 0; slot < 5; ++slot) {
        std::vector<SClassifierResult> res(n);
        std::vector<double> outputs(std::size_t(n) * K, -7.0);
        CSetScratch fresh;
        CSetScratch& scratch = shared ? *shared : fresh;
        set.ClassifyBatch(slot, X.data(), n, stride, res.data(), outputs.data(), &scratch);
        for (int r = 0; r < n; ++r) {
            SCOPED_TRACE(::testing::Message() << "slot " << slot << ", n " << n << ", row " << r);
            const SReference ref = ReferenceRule(set, slot, X.data() + r * stride);
            ASSERT_EQ(res[r].classIndex, ref.classIndex);
            ASSERT_TRUE(SameBits(res[r].output, ref.output))
                << res[r].output << " " << ref.output;
            ASSERT_TRUE(SameBits(res[r].confidence, ref.confidence));
            ASSERT_STREQ(res[r].label,
                         ref.classIndex < 0 ? "" : set.m_vLabels[ref.classIndex].c_str());
            if (slot <= 2) {
                ASSERT_EQ(res[r].outputs, outputs.data() + std::ptrdiff_t(r) * K);
                for (int c = 0; c < K; ++c)
                    ASSERT_TRUE(SameBits(res[r].outputs[c], ref.v[c])) << c;
            } else {
                ASSERT_EQ(res[r].outputs, nullptr);
            }
        }
    }
}

std::vector<std::string> Labels(int n) {
    std::vector<std::string> labels;
    for (int c = 0; c < n; ++c) labels.push_back(std::to_string(c));
    return labels;
}

}  // namespace

TEST(BatchForward, SameBitsAsForwardOnEveryShape) {
    struct Shape {
        int in, h1, h2, h3, out;
        double clamp;
    } shapes[] = {
        {337, 150, 0, 0, 10, 0.0},  // the shipped digit shape
        {13, 0, 0, 0, 5, 0.0},      // no hidden layer
        {29, 11, 6, 0, 3, 0.0},     // layer sizes that are not multiples of four
        {17, 9, 7, 5, 6, 0.05},     // three hidden layers, clamped outputs
        {1, 1, 0, 0, 1, 0.0},
    };
    for (const Shape& s : shapes) {
        const auto net = RandomNet(s.in, s.h1, s.h2, s.h3, s.out, std::uint32_t(s.in * 7 + s.out));
        net->m_dClamp = s.clamp;
        const std::ptrdiff_t xStride = s.in + 3, yStride = s.out + 2;
        for (const int n : kBatchSizes) {
            SCOPED_TRACE(::testing::Message() << s.in << "-" << s.h1 << "-" << s.h2 << "-" << s.h3
                                              << "-" << s.out << ", n " << n);
            const std::vector<double> X = RandomRows(n, s.in, std::uint32_t(n));
            std::vector<double> scratch(net->BatchScratchSize(n));
            std::vector<double> Y(std::size_t(n) * yStride, -3.0);
            net->ForwardBatch(X.data(), n, xStride, Y.data(), yStride, scratch.data());
            for (int r = 0; r < n; ++r) {
                const double* y = net->Forward(X.data() + r * xStride);
                for (int c = 0; c < s.out; ++c)
                    ASSERT_TRUE(SameBits(Y[r * yStride + c], y[c]))
                        << "row " << r << " output " << c << ": " << Y[r * yStride + c] << " vs "
                        << y[c];
                for (int c = s.out; c < yStride; ++c) ASSERT_EQ(Y[r * yStride + c], -3.0);
            }
        }
    }
}

TEST(BatchForward, ZeroColumnsAndWeightsThatAreNotFinite) {
    // A column that is zero in every row of a panel adds nothing to a sum of finite
    // products, so the batch leaves it out; with a weight that is not finite it must not
    // (Inf * 0 is NaN in the one-row pass).
    struct Case {
        const char* name;
        double weight;  // put at neuron 3, input 5 (an input zero in every row), or 0
    } cases[] = {
        {"finite weights", 0.0},
        {"an infinite weight on a zero input", INFINITY},
        {"a NaN weight on a zero input", NAN},
    };
    for (const Case& c : cases) {
        const auto net = RandomNet(37, 13, 0, 0, 4, 41);
        if (c.weight != 0.0) net->m_W[0][3][5] = c.weight;
        for (const int n : {2, kPanel, kPanel + 3, 3 * kPanel}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", n " << n);
            const std::ptrdiff_t stride = 37 + 3;
            std::vector<double> X = RandomRows(n, 37, std::uint32_t(100 + n));
            for (int r = 0; r < n; ++r) {
                double* x = X.data() + r * stride;
                x[5] = 0.0;                                // zero in every row
                x[0] = x[36] = r % 2 ? -0.0 : 0.0;         // zeros of either sign
                if (r / kPanel != 1) x[17] = 0.0;          // zero in every panel but the second
                if (r % kPanel != kPanel - 1) x[22] = 0.0;  // non-zero in one row of a panel
                if (r == n - 1) std::fill(x, x + 37, 0.0);  // a row of zeros
            }
            std::vector<double> scratch(net->BatchScratchSize(n));
            std::vector<double> Y(std::size_t(n) * 4);
            net->ForwardBatch(X.data(), n, stride, Y.data(), 4, scratch.data());
            for (int r = 0; r < n; ++r) {
                const double* y = net->Forward(X.data() + r * stride);
                for (int k = 0; k < 4; ++k)
                    ASSERT_TRUE(SameBits(Y[r * 4 + k], y[k]))
                        << "row " << r << " output " << k << ": " << Y[r * 4 + k] << " vs "
                        << y[k];
            }
            if (c.weight != 0.0) EXPECT_TRUE(std::isnan(Y[0])) << "the NaN reaches the outputs";
        }
    }
}

TEST(BatchRules, SharedPanelsKeepZeroColumnsForWeightsThatAreNotFinite) {
    // The perceptrons of a set are handed one preparation of their input rows; a member
    // with an infinite weight on an input that is zero in a whole panel must still sum the
    // whole panel while the finite members leave that column out.
    CMCS set;
    ASSERT_TRUE(set.AddMember(RandomNet(37, 13, 0, 0, 4, 41)));
    auto infinite = RandomNet(37, 9, 5, 0, 4, 42);
    infinite->m_W[0][2][5] = INFINITY;
    ASSERT_TRUE(set.AddMember(std::move(infinite)));
    ASSERT_TRUE(set.AddMember(RandomNet(37, 11, 0, 0, 4, 43)));
    set.SetLabels(Labels(4));
    for (const int n : {2, kPanel + 3, kBlock + 1}) {
        SCOPED_TRACE(::testing::Message() << "n " << n);
        const std::ptrdiff_t stride = 40;
        std::vector<double> X = RandomRows(n, 37, std::uint32_t(200 + n));
        for (int r = 0; r < n; ++r) {
            double* x = X.data() + r * stride;
            if (r / kPanel != 1) x[5] = 0.0;  // zero in every panel but the second
            x[30] = r % 2 ? -0.0 : 0.0;
        }
        ExpectBatchMatchesReference(set, X, n, stride);
    }
}

TEST(BatchRules, OneScratchServesSetsAndBatchesOfEverySize) {
    // The panels made in a scratch for one call must not leak into the next: larger and
    // smaller batches and a set of another input count follow one another in one scratch.
    CMCS narrow, wide;
    for (std::uint32_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(narrow.AddMember(RandomNet(21, 10 + i, 0, 0, 7, 61 + i)));
        ASSERT_TRUE(wide.AddMember(RandomNet(45, 8 + i, 0, 0, 7, 71 + i)));
    }
    narrow.SetLabels(Labels(7));
    wide.SetLabels(Labels(7));
    struct Step {
        const CMCS* set;
        int nInputs, n;
    } steps[] = {{&narrow, 21, 2 * kBlock + 3}, {&wide, 45, kPanel + 1}, {&narrow, 21, 3},
                 {&wide, 45, kBlock}, {&narrow, 21, kPanel}};
    CSetScratch scratch;
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.nInputs << " inputs, n " << step.n);
        std::vector<double> X = RandomRows(step.n, step.nInputs, std::uint32_t(300 + step.n));
        for (int r = 0; r < step.n; r += 2) X[std::size_t(r) * (step.nInputs + 3) + 4] = 0.0;
        ExpectBatchMatchesReference(*step.set, X, step.n, step.nInputs + 3, &scratch);
    }
}

TEST(BatchRules, RandomSetsMatchTheReferenceOnEveryRule) {
    CMCS set;
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(set.AddMember(RandomNet(21, 10 + i, 0, 0, 7, 11 + i)));
    set.SetLabels(Labels(7));
    for (const int n : kBatchSizes)
        ExpectBatchMatchesReference(set, RandomRows(n, 21, 100 + n), n, 24);
    // One vector through the re-entrant form and through the older form.
    const std::vector<double> x = RandomRows(1, 21, 5);
    for (int slot = 0; slot < 5; ++slot) {
        SClassifierResult a, b;
        std::vector<double> v(7);
        set.Combine(slot, x.data(), &a, v.data());
        set.Combine(slot, x.data(), &b);
        EXPECT_EQ(a.classIndex, b.classIndex);
        EXPECT_TRUE(SameBits(a.output, b.output) && SameBits(a.confidence, b.confidence));
        EXPECT_EQ(b.outputs, slot <= 2 ? g_dCombined : nullptr);
        EXPECT_EQ(a.outputs, slot <= 2 ? v.data() : nullptr);
    }
}

TEST(BatchRules, WithoutOutputBufferGivesNoVectorButTheSameAnswers) {
    CMCS set;
    for (std::uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(set.AddMember(RandomNet(9, 5, 0, 0, 4, 3 + i)));
    const int n = 11;
    const std::vector<double> X = RandomRows(n, 9, 8);
    std::vector<SClassifierResult> with(n), without(n);
    std::vector<double> outputs(n * 4);
    set.ClassifyBatch(1, X.data(), n, 12, with.data(), outputs.data());
    set.ClassifyBatch(1, X.data(), n, 12, without.data(), nullptr);
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(without[r].outputs, nullptr);
        EXPECT_EQ(without[r].classIndex, with[r].classIndex);
        EXPECT_TRUE(SameBits(without[r].confidence, with[r].confidence));
    }
}

TEST(BatchRules, EmptySetsAndEmptyBatchesAnswerNoClass) {
    CMCS empty;
    SClassifierResult r{7, 1.0, "x", 1.0, nullptr};
    double v[4];
    empty.ClassifyBatch(1, v, 1, 4, &r, v);
    EXPECT_EQ(r.classIndex, -1);
    EXPECT_EQ(r.outputs, nullptr);
    CMCS set;
    ASSERT_TRUE(set.AddMember(RandomNet(4, 0, 0, 0, 2, 1)));
    set.ClassifyBatch(0, nullptr, 0, 4, nullptr, nullptr);  // nothing to do, nothing touched
    set.m_pMembers[0]->m_dWeight = 0.0;
    set.m_dWeightSum = 0.0;
    set.ClassifyBatch(2, v, 1, 4, &r, v);
    EXPECT_EQ(r.classIndex, -1);
}

TEST(BatchRules, ThreadsSharingOneSetGetTheSingleThreadAnswers) {
    CMCS set;
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(set.AddMember(RandomNet(30, 12, 0, 0, 5, 40 + i)));
    const int n = 150;
    const std::vector<double> X = RandomRows(n, 30, 9);
    std::vector<SClassifierResult> expected(n);
    std::vector<double> expectedOut(n * 5);
    set.ClassifyBatch(1, X.data(), n, 33, expected.data(), expectedOut.data());
    constexpr int kThreads = 4;
    std::vector<std::vector<double>> outs(kThreads, std::vector<double>(n * 5));
    std::vector<std::vector<SClassifierResult>> res(kThreads, std::vector<SClassifierResult>(n));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CSetScratch scratch;
            for (int rep = 0; rep < 20; ++rep) {
                // Alternate batches and single rows so both paths run side by side.
                if (rep % 2)
                    set.ClassifyBatch(1, X.data(), n, 33, res[t].data(), outs[t].data(), &scratch);
                else
                    for (int r = 0; r < n; ++r)
                        set.Combine(1, X.data() + r * 33, &res[t][r], outs[t].data() + r * 5,
                                    &scratch);
            }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int r = 0; r < n; ++r) EXPECT_EQ(res[t][r].classIndex, expected[r].classIndex) << r;
        EXPECT_EQ(std::memcmp(outs[t].data(), expectedOut.data(), outs[t].size() * sizeof(double)),
                  0);
    }
}

TEST(BatchRules, MixedSetsMatchTheReference) {
    // Two perceptrons on 6 feature values and a convolutional member reading the grid after
    // them.
    CMCS set;
    for (std::uint32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(set.AddMember(RandomNet(6, 5, 0, 0, 4, 60 + i)));
    auto conv = std::make_unique<CConvNet>();
    ASSERT_TRUE(conv->Create(SConvShape{{3, 4}, 8, 4, 6}));
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(-0.4f, 0.4f);
    for (int b = 0; b < conv->BlockCount(); ++b)
        for (float& v : conv->Block(b)) v = u(gen);
    conv->Prepare();
    conv->m_dWeight = 1.5;
    ASSERT_TRUE(set.AddMember(std::move(conv)));
    set.SetLabels(Labels(4));
    const int nInputs = SetInputCount(set);
    for (const int n : {1, 3, 9, CMCS::kBatchRows + 1})
        ExpectBatchMatchesReference(set, RandomRows(n, nInputs, 300 + n), n, nInputs + 3);
}

TEST(BatchRules, ShippedSetsMatchTheReference) {
    for (const char* name : {"DigitsFa.MCS", "CharsFa.MCS"}) {
        SCOPED_TRACE(name);
        CMCS set;
        ASSERT_GE(set.LoadSet(std::string(TAVRIX_MODELS_DIR) + "/" + name), 1);
        const int nInputs = SetInputCount(set);
        for (const int n : {1, 3, CMCS::kBatchRows + 1}) {
            const std::ptrdiff_t stride = nInputs + 3;
            // Feature values lie in [0, 1]; some rows all zero or all one.
            std::vector<double> X = RandomRows(n, nInputs, 77 + n);
            for (double& x : X) x = std::fabs(x) > 1.0 ? 1.0 : std::fabs(x);
            if (n > 2) {
                std::fill(X.begin(), X.begin() + stride, 0.0);
                std::fill(X.begin() + stride, X.begin() + 2 * stride, 1.0);
            }
            ExpectBatchMatchesReference(set, X, n, stride);
        }
    }
}
