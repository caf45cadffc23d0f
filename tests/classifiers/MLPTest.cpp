// The perceptron object: the logistic with its saturation bounds, the clamp, arg-max ties,
// building a network (shapes, the weight draws, seeds) and copying, and the blocked
// forward pass against a one-neuron-at-a-time reference.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "classifiers/MLP.h"
#include "tests/support/TestSets.h"

using namespace tavrix;

namespace {

// A 1-input, 1-output network whose single net equals the input exactly.
std::unique_ptr<CMLP> IdentityNet() {
    auto n = std::make_unique<CMLP>();
    // EXPECT is used rather than ASSERT because the bare return inside ASSERT does not compile in
    // a function that returns a value.
    EXPECT_TRUE(n->Create(1, 0, 0, 0, 1));
    // Create fills the weight and the bias with random draws, so both are overwritten after it.
    // With net = 1 * x + 0 = x, a test chooses the net directly through the input.
    n->m_W[0][0][0] = 1.0;
    n->m_B[0][0] = 0.0;
    return n;
}

// The forward pass written the plain way, for comparison.
std::vector<double> ReferenceForward(const CMLP& n, const double* x) {
    std::vector<double> a(x, x + n.m_nSizes[0]);
    for (int k = 0; k + 1 < n.m_nLayers; ++k) {
        std::vector<double> next(n.m_nSizes[k + 1]);
        for (int j = 0; j < n.m_nSizes[k + 1]; ++j) {
            double net = 0.0;
            // Floating-point sums depend on their order: the products are added from input 0
            // upward and the bias last. Another order could change the last bit and fail the exact
            // comparison.
            for (int i = 0; i < n.m_nSizes[k]; ++i) net += n.m_W[k](j, i) * a[i];
            net += n.m_B[k][j];
            double y = net < -100 ? 0.0 : net > 50 ? 1.0 : 1.0 / (1.0 + std::exp(-net));
            // The clamp applies to the outputs of hidden layers too, before the next layer reads
            // them. A margin of 0 switches it off; 0.05 keeps y within 0.05 to 0.95.
            if (n.m_dClamp != 0.0) {
                const double m = n.m_dClamp;
                y = std::min(std::max(y, m), 1.0 - m);
            }
            next[j] = y;
        }
        a = next;
    }
    return a;
}

}  // namespace

TEST(MLPForward, LogisticBoundsAreStrict) {
    // Worked values of 1 / (1 + e^-net); past the bounds the output is exactly 0 or 1.
    struct Case {
        double net, expected;
    } cases[] = {
        {-100.0, 3.7200759760208356e-44},
        {-100.0001, 0.0},
        {50.0001, 1.0},
        {0.0, 0.5},
        {2.0, 0.8807970779778823},
        {-3.0, 0.04742587317756678},
    };
    auto owner = IdentityNet();
    CMLP& n = *owner;
    for (const Case& c : cases) {
        const double x = c.net;
        EXPECT_DOUBLE_EQ(n.Forward(&x)[0], c.expected) << "net = " << c.net;
    }
    // The lower bound itself still goes through the exponential; a comparison with <= in Forward
    // would return 0 here.
    const double x = -100.0;
    EXPECT_GT(n.Forward(&x)[0], 0.0);
}

// The logistic is taken first and its result is then limited to the range clamp to 1 - clamp. A
// net of -3 gives 0.0474: margin 0.05 raises it to 0.05, margin 0.04 leaves it alone. A net of 80
// saturates to 1 and comes out as 0.9 under margin 0.1.
TEST(MLPForward, ClampKeepsOutputsInsideMargin) {
    struct Case {
        double net, clamp, expected;
    } cases[] = {
        {-200.0, 0.1, 0.1},
        {-3.0, 0.1, 0.1},
        {0.0, 0.1, 0.5},
        {1.5, 0.1, 0.8175744761936437},
        {3.0, 0.1, 0.9},
        {80.0, 0.1, 0.9},
        {3.0, 0.0, 0.9525741268224334},
        {80.0, 0.0, 1.0},
        {-3.0, 0.05, 0.05},
        {-3.0, 0.04, 0.04742587317756678},
    };
    auto owner = IdentityNet();
    CMLP& n = *owner;
    for (const Case& c : cases) {
        // Forward reads the margin at call time, so one network serves all the cases without being
        // built again.
        n.m_dClamp = c.clamp;
        EXPECT_DOUBLE_EQ(n.Forward(&c.net)[0], c.expected) << c.net << " clamp " << c.clamp;
    }
}

TEST(MLPForward, BlockedPassMatchesReferenceBitForBit) {
    // Row counts that are and are not multiples of the block of four, with a clamp or not.
    for (const int hidden : {0, 7, 12}) {
        for (const double clamp : {0.0, 0.05}) {
            CMLP n;
            n.SetSeed(11u + hidden);
            // The layer sizes are 13-6, 13-7-5-6 and 13-12-5-6, so the rows left over after blocks
            // of four are 2, 3, 0 and 1 in turn for 6, 7, 12 and 5 neurons. The second hidden size
            // is 0 when the first is, since Create refuses a gap.
            ASSERT_TRUE(n.Create(13, hidden, hidden ? 5 : 0, 0, 6));
            n.m_dClamp = clamp;
            std::vector<double> x(13);
            for (int i = 0; i < 13; ++i) x[i] = std::sin(1.7 * i) * 3.0;
            const double* y = n.Forward(x.data());
            const std::vector<double> ref = ReferenceForward(n, x.data());
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(y[c], ref[c]) << "hidden " << hidden << " clamp " << clamp << " c " << c;
        }
    }
}

TEST(MLPClassify, TiesGoToLowestIndex) {
    struct Case {
        std::vector<double> outputs;
        int expected;
    } cases[] = {
        {{0.2, 0.7, 0.7}, 1}, {{0.9, 0.1, 0.9}, 0},      {{0.6}, 0},
        {{0.0, 0.0, 0.0}, 0}, {{0.1, 0.3, 0.2, 0.8}, 3},
    };
    for (const Case& c : cases) {
        // Equal requested outputs must come out equal to the last bit for a tie to exist; the
        // 1e-12 checks below concern only the distance from the requested numbers.
        auto n = MakeConstantMLP(2, c.outputs, 0.5);
        ASSERT_TRUE(n);
        const double x[2] = {0.3, -0.4};
        // -1 lies below any logistic output, so even the all-zero case shows that best was
        // written.
        double best = -1;
        CVector<double> copy;
        EXPECT_EQ(n->Classify(x, &best, &copy), c.expected) << ::testing::PrintToString(c.outputs);
        EXPECT_NEAR(best, c.outputs[c.expected], 1e-12);
        ASSERT_EQ(copy.size(), int(c.outputs.size()));
        for (int i = 0; i < copy.size(); ++i) EXPECT_NEAR(copy[i], c.outputs[i], 1e-12);
        EXPECT_EQ(n->Classify(x, nullptr, nullptr), c.expected);
    }
}

TEST(MLPClassify, UnbuiltNetworkHasNoClass) {
    CMLP n;
    const double x = 1.0;
    // No logistic output can be 7, so finding it unchanged shows that Classify leaves best alone
    // when it returns -1.
    double best = 7.0;
    EXPECT_EQ(n.GetOutputCount(), 0);
    EXPECT_EQ(n.Classify(&x, &best, nullptr), -1);
    EXPECT_EQ(best, 7.0);
}

TEST(MLPCreate, ShapesFollowTheHiddenSizes) {
    struct Case {
        int in, h1, h2, h3, out;
        int layers;
    } cases[] = {
        {5, 0, 0, 0, 3, 2},
        {5, 4, 0, 0, 3, 3},
        {5, 4, 6, 0, 3, 4},
        {5, 4, 6, 2, 3, 5},
    };
    for (const Case& c : cases) {
        CMLP n;
        ASSERT_TRUE(n.Create(c.in, c.h1, c.h2, c.h3, c.out));
        EXPECT_EQ(n.m_nLayers, c.layers);
        EXPECT_EQ(n.GetInputCount(), c.in);
        EXPECT_EQ(n.GetOutputCount(), c.out);
        EXPECT_EQ(n.GetHiddenCount(), c.h1);
        EXPECT_EQ(n.m_nState, kStateReady);
        EXPECT_EQ(n.Error(), 1.0);
        EXPECT_EQ(n.Weight(), 0.0);
        // Transition k leads from layer k to layer k + 1, with one row for each receiving neuron
        // and one column for each sending one. Sizes 5-4-6-3 thus give matrices of 4 x 5, 6 x 4
        // and 3 x 6.
        for (int k = 0; k + 1 < c.layers; ++k) {
            EXPECT_EQ(n.m_W[k].m_nRows, n.m_nSizes[k + 1]);
            EXPECT_EQ(n.m_W[k].m_nCols, n.m_nSizes[k]);
            EXPECT_EQ(n.m_B[k].size(), n.m_nSizes[k + 1]);
            EXPECT_EQ(n.m_D[k].size(), n.m_nSizes[k + 1]);
            EXPECT_EQ(n.m_dW[k].m_nRows, n.m_nSizes[k + 1]);
        }
        // A network of c.layers layers uses c.layers - 1 transitions, so this index is the first
        // unused one.
        for (int k = c.layers - 1; k < kMaxTransitions; ++k) EXPECT_TRUE(n.m_W[k].empty());
        EXPECT_EQ(n.m_A[c.layers - 1].size(), c.out);
    }
    CMLP bad;
    EXPECT_FALSE(bad.Create(0, 3, 0, 0, 2));
    EXPECT_FALSE(bad.Create(3, 0, 4, 0, 2));  // hidden sizes are positional
    EXPECT_FALSE(bad.Create(3, 2, 0, 0, 70000));
}

TEST(MLPCreate, DrawsFollowTheSeededGeneratorInOrder) {
    CMLP n;
    n.SetSeed(1234u);
    // Worked for the first draw: 2 * 3558 / 32767 - 1 = -0.78283, divided by sqrt(3) gives the
    // bias -0.45197. The second layer has two inputs, so its draws are divided by sqrt(2). The
    // seed must be set before Create, which makes the draws.
    ASSERT_TRUE(n.Create(3, 2, 0, 0, 2));
    // The 15-bit generator x' = 1103515245 x + 12345 (mod 2^32), draw (x' / 65536) mod 32768,
    // from seed 1234 gives 3558, 1960, 1307, 12725 | 23832, 32319, 26039, 18587 | 12983,
    // 14234, 5389 | 28779, 4357, 32678 (one row each); each draw d becomes (2 d / 32767 - 1) /
    // sqrt(inputs), the bias drawn before its row's weights, layer by layer.
    const double bias[2][2] = {{-0.45196727668029085, 0.26248319834338985},
                               {-0.14676452585985011, 0.5349859374491317}};
    const double weights0[2][3] = {{-0.5082803801175919, -0.5312919298951624, -0.12892458631124276},
                                   {0.5615628659731609, 0.34025730302807283, 0.07765076559705435}};
    const double weights1[2][2] = {{-0.09277175366438699, -0.4745192117530135},
                                   {-0.5190600118375203, 0.7032655687761588}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(n.m_B[0][i], bias[0][i]) << i;
        EXPECT_DOUBLE_EQ(n.m_B[1][i], bias[1][i]) << i;
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(n.m_W[0](i, j), weights0[i][j]) << i << j;
        for (int j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(n.m_W[1](i, j), weights1[i][j]) << i << j;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(n.m_dW[0](i, j), 0.0);
    }
}

TEST(MLPCreate, SeedsGiveReproducibleAndDistinctNetworks) {
    auto weights = [](std::uint32_t seed) {
        CMLP n;
        n.SetSeed(seed);
        EXPECT_TRUE(n.Create(20, 8, 0, 0, 4));
        // The 8 rows of 20 weights are copied out because the network that owns them is destroyed
        // on return.
        return std::vector<double>(n.m_W[0].m_pData, n.m_W[0].m_pData + 160);
    };
    // Built on two threads at once, each network keeps its own sequence.
    std::vector<double> a, b;
    // A generator shared between networks would interleave the draws of the two threads and make a
    // and b differ. The vectors are compared only after both joins.
    std::thread ta([&] { a = weights(7u); });
    std::thread tb([&] { b = weights(7u); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, weights(7u));
    EXPECT_NE(a, weights(8u));
}

TEST(MLPCopy, CopyIsIndependentAndNamed) {
    CMLP src;
    src.SetSeed(3u);
    ASSERT_TRUE(src.Create(4, 3, 0, 0, 2));
    src.SetName("digits-1");
    src.SetError(0.25);
    src.SetWeight(std::log(4.0));
    CVector<unsigned char> features(2);
    features[0] = 1;
    features[1] = 12;
    src.SetFeatures(features);
    src.m_Params.dLearningRate = 0.7;
    src.m_dClamp = 0.2;
    const double x[4] = {0.1, 0.2, 0.3, 0.4};
    src.Forward(x);  // the source's input layer now borrows x

    CMLP copy;
    // The state starts as trained so that the check below shows CopyFrom setting it back to ready.
    copy.m_nState = kStateTrained;
    copy.CopyFrom(&src);
    EXPECT_EQ(copy.Name(), "Copy of digits-1");
    EXPECT_EQ(copy.Error(), 0.25);
    EXPECT_EQ(copy.Weight(), std::log(4.0));
    EXPECT_EQ(copy.m_nState, kStateReady);
    ASSERT_EQ(copy.Features().size(), 2);
    EXPECT_EQ(copy.Features()[1], 12);
    EXPECT_EQ(copy.m_Params.dLearningRate, 0.3);  // parameters are not copied
    EXPECT_EQ(copy.m_dClamp, 0.0);
    // Taking over the borrowed pointer would tie the copy to an array that belongs to the source's
    // caller.
    EXPECT_FALSE(copy.m_A[0].m_bShared);

    // Both Forward calls must return the same buffer for this pair to be a valid range. The values
    // are saved because the later pass writes its results there again.
    std::vector<double> before(copy.Forward(x), copy.Forward(x) + 2);
    // One weight of the first layer and one bias of the last are changed, so storage shared at
    // either end would show in the copy's outputs.
    src.m_W[0](0, 0) += 5.0;
    src.m_B[1][1] -= 3.0;
    const double* after = copy.Forward(x);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_NE(copy.m_W[0].m_pData, src.m_W[0].m_pData);
}
