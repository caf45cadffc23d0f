// Training: the back-propagation terms against numeric gradients and a plain reference
// update, learning XOR and two blobs, the decay schedules, target and stop, sample order
// and range, continuing without new weights, and parallel trainings that stay
// reproducible.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "SetFixture.h"
#include "classifiers/MLP.h"

using namespace tavrix;

namespace {

// The width comes from rows[0], so the list needs at least one row and the later rows at least as
// many values as the first.
CMatrix<double> MatrixOf(const std::vector<std::vector<double>>& rows) {
    CMatrix<double> m;
    m.init(int(rows.size()), int(rows[0].size()), false);
    for (int i = 0; i < m.m_nRows; ++i)
        for (int j = 0; j < m.m_nCols; ++j) m(i, j) = rows[i][j];
    return m;
}

// Flattens the network layer by layer, the weights of a layer before its biases, so two networks
// of one structure can be compared as plain vectors. m_nLayers counts the input layer too, hence
// one weight matrix fewer than layers. The comparisons below use ==, so a difference in the last
// bit of one weight fails a test.
std::vector<double> AllWeights(const CMLP& n) {
    std::vector<double> w;
    for (int k = 0; k + 1 < n.m_nLayers; ++k) {
        w.insert(w.end(), n.m_W[k].m_pData, n.m_W[k].m_pData + n.m_W[k].elementCount());
        w.insert(w.end(), n.m_B[k].begin(), n.m_B[k].end());
    }
    return w;
}

// The factor 0.5 cancels the 2 of the derivative, so the slope in an output is y - t and matches
// the (t - y) form of the deltas without a scale. Forward overwrites the activations kept in the
// network.
double HalfSquaredError(CMLP& n, const double* x, const double* t) {
    const double* y = n.Forward(x);
    double e = 0;
    for (int c = 0; c < n.GetOutputCount(); ++c) e += 0.5 * (t[c] - y[c]) * (t[c] - y[c]);
    return e;
}

// Records progress calls; optionally acts on them.
struct Progress {
    // The receiver runs on the training thread, so its writes to the fields below are locked. The
    // tests read them without the lock, and therefore after Join.
    std::mutex mutex;
    std::vector<std::pair<int, int>> events;
    // One entry per epoch report, so index e - 1 holds the rate of epoch e.
    std::vector<double> etas;
    std::thread::id thread;
    // The receiver keeps references to this object and to the network, so the training has to be
    // joined before either goes out of scope. The extra action runs with the mutex held and must
    // not take it again.
    void Install(CMLP& n, std::function<void(int, int)> extra = {}) {
        n.m_fnProgress = [this, &n, extra](int code, int value) {
            std::lock_guard lock(mutex);
            events.emplace_back(code, value);
            if (code == kProgressEpoch) etas.push_back(n.m_Params.dLearningRate);
            thread = std::this_thread::get_id();
            if (extra) extra(code, value);
        };
    }
};

// Samples of XOR and their targets.
const std::vector<std::vector<double>> kXorX = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
const std::vector<std::vector<double>> kXorT = {{0}, {1}, {1}, {0}};

}  // namespace

// With no flat spot, m_D holds the negative slope of the half squared error in a neuron's net
// input. The slope in a weight is then -m_D times the value that weight reads. The cases cover no,
// one and two hidden layers.
TEST(Backprop, DeltasMatchNumericGradients) {
    struct Case {
        int in, h1, h2, out;
    } cases[] = {{4, 0, 0, 3}, {5, 4, 0, 3}, {4, 5, 3, 2}};
    for (const Case& c : cases) {
        CMLP n;
        n.SetSeed(21u);
        ASSERT_TRUE(n.Create(c.in, c.h1, c.h2, 0, c.out));
        // The flat spot is added to the sigmoid's derivative, which helps learning but makes the
        // deltas differ from the true gradient. It has to be 0 for this comparison.
        n.m_Params.fFlatSpot = 0.0f;
        for (int k = 0; k + 1 < n.m_nLayers; ++k)  // livelier weights than the fan-in scale
            for (std::int64_t e = 0; e < n.m_W[k].elementCount(); ++e) n.m_W[k].m_pData[e] *= 3;
        std::vector<double> x(c.in), t(c.out);
        for (int i = 0; i < c.in; ++i) x[i] = std::cos(0.9 * i + 0.3);
        for (int i = 0; i < c.out; ++i) t[i] = i % 2 ? 0.9 : 0.1;

        n.Forward(x.data());
        n.ComputeDeltas(t.data());
        // The products are collected before a numeric slope is taken, because the numeric check
        // calls Forward with shifted weights and so replaces the activations they are built from.
        std::vector<std::vector<double>> gradW(n.m_nLayers - 1), gradB(n.m_nLayers - 1);
        for (int k = 0; k + 1 < n.m_nLayers; ++k)
            for (int i = 0; i < n.m_nSizes[k + 1]; ++i) {
                // A bias acts as a weight on a constant input of 1, so its slope is the negated
                // delta alone.
                gradB[k].push_back(-n.m_D[k][i]);
                for (int j = 0; j < n.m_nSizes[k]; ++j)
                    gradW[k].push_back(-n.m_D[k][i] * (k == 0 ? x[j] : n.m_A[k][j]));
            }
        // Central difference of the half squared error in one parameter.
        auto numeric = [&](double& param) {
            // The central difference has an error of the order of h squared, about 1e-12, and
            // rounding adds roughly 1e-16 / 1e-6 = 1e-10. Both stay well below the tolerance of
            // 1e-7. The parameter is restored from the saved value, since adding h back could
            // leave a rounding difference.
            const double h = 1e-6, keep = param;
            param = keep + h;
            const double up = HalfSquaredError(n, x.data(), t.data());
            param = keep - h;
            const double down = HalfSquaredError(n, x.data(), t.data());
            param = keep;
            return (up - down) / (2 * h);
        };
        for (int k = 0; k + 1 < n.m_nLayers; ++k) {
            // gradW was filled row by row, target neuron outside and source neuron inside, which
            // is the element order of m_pData.
            for (int e = 0; e < int(gradW[k].size()); ++e)
                EXPECT_NEAR(gradW[k][e], numeric(n.m_W[k].m_pData[e]), 1e-7)
                    << "layers " << n.m_nLayers << " W[" << k << "] element " << e;
            for (int i = 0; i < int(gradB[k].size()); ++i)
                EXPECT_NEAR(gradB[k][i], numeric(n.m_B[k][i]), 1e-7)
                    << "layers " << n.m_nLayers << " B[" << k << "][" << i << "]";
        }
    }
}

// Network n learns through TrainSample, ref through the loops below, and the results must be equal
// to the bit. The order of the floating-point operations in the reference is therefore part of the
// test: regrouping a sum or product here can fail it although the mathematics is the same.
TEST(Backprop, TrainSampleMatchesPlainReference) {
    // Two steps (so momentum counts) against the update written neuron by neuron.
    CMLP n;
    n.SetSeed(4u);
    ASSERT_TRUE(n.Create(6, 5, 3, 0, 2));
    n.m_Params.fFlatSpot = 0.1f;
    n.m_Params.fMomentum = 0.5f;
    n.m_Params.dLearningRate = 0.3;
    CMLP ref;
    ref.CopyFrom(&n);
    ref.m_Params = n.m_Params;
    const double x[6] = {0.1, 0.9, -0.3, 0.5, 0.0, 1.0};
    const double t[2] = {1.0, 0.0};
    for (int step = 0; step < 2; ++step) {
        // TrainSample adds its squared error to this field. Cleared before the step, it holds this
        // one sample's sum of squares afterwards, with no root or division yet, and is compared
        // with err in that form.
        n.m_dRmsError = 0;
        n.TrainSample(x, t);

        // Reference step.
        const int L = ref.m_nLayers;
        const double f = ref.m_Params.fFlatSpot;
        std::vector<std::vector<double>> a(L);
        a[0].assign(x, x + 6);
        const double* y = ref.Forward(x);
        for (int k = 1; k < L; ++k) a[k].assign(ref.m_A[k].begin(), ref.m_A[k].end());
        std::vector<std::vector<double>> d(L - 1);
        d[L - 2].resize(2);
        double err = 0;
        for (int c = 0; c < 2; ++c) {
            // With t = 1, y = 0.5 and f = 0.1 the delta is 0.5 x (0.25 + 0.1) = 0.175. Without the
            // flat spot it would be 0.125, and near y = 0 or 1 almost nothing.
            d[L - 2][c] = (t[c] - y[c]) * (y[c] * (1 - y[c]) + f);
            err += (t[c] - y[c]) * (t[c] - y[c]);
        }
        // d[k - 1] belongs to the neurons of layer k. All deltas are finished before the first
        // weight changes, because the error is passed back through the weights that produced the
        // output.
        for (int k = L - 2; k >= 1; --k) {
            d[k - 1].resize(ref.m_nSizes[k]);
            for (int j = 0; j < ref.m_nSizes[k]; ++j) {
                double s = 0;
                for (int m = 0; m < ref.m_nSizes[k + 1]; ++m) s += d[k][m] * ref.m_W[k](m, j);
                d[k - 1][j] = s * (a[k][j] * (1 - a[k][j]) + f);
            }
        }
        const double eta = ref.m_Params.dLearningRate, alpha = ref.m_Params.fMomentum;
        for (int k = 0; k + 1 < L; ++k)
            for (int i = 0; i < ref.m_nSizes[k + 1]; ++i) {
                for (int j = 0; j < ref.m_nSizes[k]; ++j) {
                    // m_dW keeps the last change, of which the momentum repeats a share. With
                    // alpha = 0.5 and a gradient term of 0.03 in both steps, the changes are 0.03
                    // and then 0.03 + 0.015 = 0.045.
                    const double delta = eta * d[k][i] * a[k][j] + alpha * ref.m_dW[k](i, j);
                    ref.m_dW[k](i, j) = delta;
                    ref.m_W[k](i, j) += delta;
                }
                const double delta = eta * d[k][i] + alpha * ref.m_dB[k][i];
                ref.m_dB[k][i] = delta;
                ref.m_B[k][i] += delta;
            }
        EXPECT_EQ(AllWeights(n), AllWeights(ref)) << "step " << step;
        EXPECT_EQ(n.m_dRmsError, err) << "step " << step;
    }
}

// Create is not called here: Train builds the network from nHidden1 and the widths of X and T. The
// range 0, 0 stands for all rows.
TEST(Training, LearnsXor) {
    CMLP n;
    n.SetSeed(17u);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 4;
    p.dLearningRate = 0.5;
    p.dMinLearningRate = 0.5;  // no decay
    p.dTargetError = 0.05;
    n.SetParams(&p);
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    CTrainHandle h = n.Train(X, T, 20000, 0, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(h.Join(), 0);
    EXPECT_EQ(n.m_nState, kStateTrained);
    EXPECT_LE(n.m_dRmsError, 0.05);
    // Fewer epochs than allowed shows that the target error ended the training, not the epoch
    // limit.
    EXPECT_LT(n.m_nEpochs, 20000);
    // An RMS error of 0.05 over four samples means squares summing to at most 0.01, so no single
    // error in that epoch was above 0.1. The weights still moved during the epoch, and 0.2 leaves
    // room for that.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(n.Forward(X[i])[0], kXorT[i][0], 0.2) << "sample " << i;
}

TEST(Training, SeparatesTwoBlobs) {
    // Two classes of 40 points around (0.25, 0.25) and (0.75, 0.75), one-hot targets.
    std::vector<std::vector<double>> xs, ts;
    // The offsets stay within 0.1, so one class lies in 0.15 to 0.35 and the other in 0.65 to 0.85
    // on both axes. The points come from sine and cosine and are the same in each run.
    for (int i = 0; i < 80; ++i) {
        const double c = i < 40 ? 0.25 : 0.75;
        xs.push_back({c + 0.1 * std::sin(i * 1.3), c + 0.1 * std::cos(i * 2.1)});
        ts.push_back(i < 40 ? std::vector<double>{1, 0} : std::vector<double>{0, 1});
    }
    CMLP n;
    n.SetSeed(3u);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 3;
    p.dTargetError = 0.05;
    n.SetParams(&p);
    const CMatrix<double> X = MatrixOf(xs), T = MatrixOf(ts);
    n.Train(X, T, 2000, 0, 0).Join();
    EXPECT_LE(n.m_dRmsError, 0.05);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(n.Classify(X[i], nullptr, nullptr), i < 40 ? 0 : 1) << i;
}

// A decay step of 0 selects multiplication by the factor, any other value is subtracted instead.
// The receiver records the rate at each epoch report, and the whole sequence must equal the one
// computed here.
TEST(Training, DecaySchedules) {
    struct Case {
        const char* name;
        double step;
    } cases[] = {{"factor 0.9", 0.0}, {"step 0.01", 0.01}};
    for (const Case& c : cases) {
        CMLP n;
        n.SetSeed(1u);
        SMLPParams p = kDefaultMLPParams;
        p.nHidden1 = 2;
        p.dDecayStep = c.step;
        p.dTargetError = -1.0;  // never reached
        n.SetParams(&p);
        Progress progress;
        progress.Install(n);
        const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
        n.Train(X, T, 150, 0, 0).Join();

        // The learning rate seen by epoch e, worked out the plain way.
        double eta = 0.3;
        std::vector<double> expected;
        for (int e = 1; e <= 150; ++e) {
            expected.push_back(eta);
            // The floor is checked before the decay, so the last decay may go below it. By factor,
            // 17 decays give 0.05003, still above 0.05, and the 18th at epoch 90 gives 0.045,
            // where it stays.
            if (0.05 < eta && e % 5 == 0) eta = c.step != 0 ? eta - c.step : eta * 0.9;
        }
        EXPECT_EQ(progress.etas, expected) << c.name;
        // The size is asserted before single entries are indexed below.
        ASSERT_EQ(progress.etas.size(), 150u) << c.name;
        if (c.step == 0) {
            // Epoch 5 still runs at the old rate: the decay comes after its report, so epoch 6, at
            // index 5, is the first to see 0.27.
            EXPECT_EQ(progress.etas[4], 0.3);
            EXPECT_NEAR(progress.etas[5], 0.27, 1e-15);
            EXPECT_NEAR(progress.etas[10], 0.243, 1e-15);
            EXPECT_NEAR(progress.etas[15], 0.2187, 1e-15);
            EXPECT_NEAR(n.m_Params.dLearningRate, 0.3 * std::pow(0.9, 18), 1e-15);  // 0.045
        } else {
            EXPECT_NEAR(progress.etas[5], 0.29, 1e-15);
            EXPECT_NEAR(progress.etas[10], 0.28, 1e-15);
            // Taking 0.01 off 0.3 reaches about 0.05 after 25 decays, and rounding decides whether
            // the value lies just above the floor and is lowered once more. The two bounds accept
            // either end, about 0.05 or about 0.04.
            EXPECT_LE(n.m_Params.dLearningRate, 0.05);
            EXPECT_GT(n.m_Params.dLearningRate, 0.05 - 0.01);
        }
    }
}

// Epoch modulo 0 is undefined, so a period of 0 has to be handled apart from the others. Twelve
// epochs pass the default period of 5 twice, so a decay would show in the rate.
TEST(Training, DecayPeriodZeroMeansNoDecay) {
    CMLP n;
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 2;
    p.nDecayPeriod = 0;
    p.dTargetError = -1.0;
    n.SetParams(&p);
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    n.Train(X, T, 12, 0, 0).Join();
    EXPECT_EQ(n.m_Params.dLearningRate, 0.3);
    EXPECT_EQ(n.m_nEpochs, 12);
}

TEST(Training, StopRequestedInEpochSeven) {
    CMLP n;
    n.SetSeed(2u);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 2;
    p.dTargetError = -1.0;
    n.SetParams(&p);
    Progress progress;
    // The stop is requested from inside the epoch report, on the training thread. Epoch 7 still
    // counts as done, no eighth is reported, and the end report arrives as in a training that was
    // not stopped.
    progress.Install(n, [&n](int code, int epoch) {
        if (code == kProgressEpoch && epoch == 7) n.m_nState = kStateStop;
    });
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    EXPECT_EQ(n.Train(X, T, 1000, 0, 0).Join(), 0);
    std::vector<std::pair<int, int>> expected;
    for (int e = 1; e <= 7; ++e) expected.emplace_back(kProgressEpoch, e);
    expected.emplace_back(kProgressEnd, 0);
    EXPECT_EQ(progress.events, expected);
    EXPECT_EQ(n.m_nState, kStateTrained);
    EXPECT_EQ(n.m_nEpochs, 7);
    EXPECT_NE(progress.thread, std::this_thread::get_id());
}

TEST(Training, OwnerStopsALongTraining) {
    CMLP n;
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 2;
    p.dTargetError = -1.0;
    n.SetParams(&p);
    // Incremented on the training thread and polled by the test thread, hence atomic.
    std::atomic<int> epochs{0};
    n.m_fnProgress = [&epochs](int code, int) {
        if (code == kProgressEpoch) ++epochs;
    };
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    CTrainHandle h = n.Train(X, T, 100000000, 0, 0);
    // Train sets the state before it returns. The check cannot race with the end of the training,
    // as the target is out of reach and the epoch limit is huge.
    EXPECT_EQ(n.m_nState, kStateTraining);
    while (epochs < 3) std::this_thread::yield();
    // Set after at least three epochs were reported, so the request meets a loop that is really
    // running.
    n.m_nState = kStateStop;
    EXPECT_EQ(h.Join(), 0);
    EXPECT_EQ(n.m_nState, kStateTrained);
    EXPECT_LT(n.m_nEpochs, 100000000);
}

TEST(Training, TargetReachedInFirstEpoch) {
    // A network that already gives the targets: the first epoch's RMS error is ~0.
    auto n = MakeConstantMLP(2, {0.3, 0.7}, 0.5);
    // The second value is read from the output activations that the Forward call just before it
    // has filled. Using the computed outputs as targets, not 0.3 and 0.7, keeps rounding in the
    // sigmoid out of the error.
    const double y0 = n->Forward(kXorX[0].data())[0], y1 = n->m_A[1][1];
    const CMatrix<double> X = MatrixOf({{0, 0}, {0, 0}});
    const CMatrix<double> T = MatrixOf({{y0, y1}, {y0, y1}});
    Progress progress;
    progress.Install(*n);
    EXPECT_EQ(n->Train(X, T, 50, 0, 0).Join(), 0);
    const std::vector<std::pair<int, int>> expected = {{kProgressEpoch, 1}, {kProgressEnd, 0}};
    EXPECT_EQ(progress.events, expected);
    EXPECT_EQ(n->m_nState, kStateTrained);
    EXPECT_LE(n->m_dRmsError, 0.01);
}

TEST(Training, RmsErrorOfAnEpoch) {
    // With eta = 0 and no momentum nothing moves: the RMS error is that of the network.
    CMLP n;
    n.SetSeed(8u);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 3;
    p.dLearningRate = 0.0;
    p.dMinLearningRate = 0.0;
    n.SetParams(&p);
    // The structure agrees with nHidden1 and the data, so Train keeps these weights. Otherwise the
    // sum measured below would belong to another network.
    ASSERT_TRUE(n.Create(2, 3, 0, 0, 1));
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        const double d = kXorT[i][0] - n.Forward(X[i])[0];
        sum += d * d;
    }
    n.Train(X, T, 1, 0, 0).Join();
    EXPECT_DOUBLE_EQ(n.m_dRmsError, std::sqrt(sum / 4));
}

// The end of the range is exclusive, and an end not above the first row means up to the last row.
// If m_vOrder is filled, the range counts positions in it, and its entries name the rows.
TEST(Training, SampleOrderAndRange) {
    const CMatrix<double> X = MatrixOf({{0.1, 0.5}, {0.9, 0.2}, {0.4, 0.4}, {0.7, 0.8}});
    const CMatrix<double> T = MatrixOf({{1, 0}, {0, 1}, {1, 0}, {0, 1}});
    struct Case {
        const char* name;
        std::vector<int> order;
        int first, end;
        std::vector<int> visits;  // rows visited in one epoch
    } cases[] = {
        {"order 2 0 1", {2, 0, 1}, 0, 3, {2, 0, 1}},
        {"natural", {}, 0, 3, {0, 1, 2}},
        {"end <= first runs to the last row", {}, 1, 0, {1, 2, 3}},
        {"both 0", {}, 0, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        CMLP trained;
        trained.SetSeed(6u);
        SMLPParams p = kDefaultMLPParams;
        p.nHidden1 = 3;
        trained.SetParams(&p);
        ASSERT_TRUE(trained.Create(2, 3, 0, 0, 2));
        CMLP manual;
        manual.CopyFrom(&trained);
        manual.m_Params = p;
        // An empty order leaves m_vOrder with length 0, which means the natural order.
        trained.m_vOrder.init(int(c.order.size()));
        for (int i = 0; i < int(c.order.size()); ++i) trained.m_vOrder[i] = c.order[i];

        // Two epochs stay below the decay period of 5. Calling TrainSample by hand never lowers
        // the rate, so a longer run would make the two networks differ.
        trained.Train(X, T, 2, c.first, c.end).Join();
        for (int epoch = 0; epoch < 2; ++epoch)
            for (const int s : c.visits) manual.TrainSample(X[s], T[s]);
        EXPECT_EQ(AllWeights(trained), AllWeights(manual)) << c.name;
        EXPECT_EQ(trained.m_nEpochs, 2) << c.name;
    }
}

TEST(Training, EpochsGiveTheBitsOfTrainSampleAtEveryDepth) {
    // The training thread sweeps each update together with the next forward pass; the
    // weights must be those of TrainSample called sample after sample.
    std::vector<std::vector<double>> xs, ts;
    for (int s = 0; s < 7; ++s) {
        std::vector<double> x(11);
        for (int i = 0; i < 11; ++i) x[i] = 0.5 + 0.5 * std::sin(0.7 * i + 1.3 * s);
        xs.push_back(x);
        ts.push_back({s % 2 ? 1.0 : 0.0, s % 3 ? 0.0 : 1.0, 0.5});
    }
    const CMatrix<double> X = MatrixOf(xs), T = MatrixOf(ts);
    struct Case {
        int h1, h2, h3;
        double clamp;
    } cases[] = {{0, 0, 0, 0.0}, {3, 0, 0, 0.0}, {13, 0, 0, 0.05}, {9, 4, 0, 0.0}, {8, 5, 3, 0.02}};
    for (const Case& c : cases) {
        SMLPParams p = kDefaultMLPParams;
        p.nHidden1 = c.h1;
        p.fFlatSpot = 0.05f;
        CMLP trained;
        trained.SetSeed(12u);
        trained.SetParams(&p);
        ASSERT_TRUE(trained.Create(11, c.h1, c.h2, c.h3, 3));
        // The clamp is a field of the network and not part of SMLPParams, so it is set on both
        // networks separately.
        trained.m_dClamp = c.clamp;
        CMLP manual;
        manual.CopyFrom(&trained);
        manual.m_Params = p;
        manual.m_dClamp = c.clamp;
        // Three epochs again end before the first decay, which the manual loop does not perform.
        trained.Train(X, T, 3, 0, 0).Join();
        for (int epoch = 0; epoch < 3; ++epoch)
            for (int s = 0; s < 7; ++s) manual.TrainSample(X[s], T[s]);
        EXPECT_EQ(AllWeights(trained), AllWeights(manual))
            << c.h1 << "-" << c.h2 << "-" << c.h3 << " clamp " << c.clamp;
        // p sets just the first hidden size, and the deeper layers come from Create. Equal layer
        // counts show that Train went on with that network.
        EXPECT_EQ(trained.m_nLayers, manual.m_nLayers);
    }
}

TEST(Training, ContinuesWhenStructureMatchesAndRebuildsOtherwise) {
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    CMLP n;
    n.SetSeed(9u);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 3;
    n.SetParams(&p);
    ASSERT_TRUE(n.Create(2, 3, 0, 0, 1));
    // A marker value: it shows below that neither continuing nor rebuilding touches the count.
    n.m_nEpochs = 10;
    const std::vector<double> before = AllWeights(n);
    n.Train(X, T, 0, 0, 0).Join();  // no epoch: the weights stay as they were
    EXPECT_EQ(AllWeights(n), before);
    EXPECT_EQ(n.m_nEpochs, 10);
    EXPECT_EQ(n.m_nState, kStateTrained);

    // Five hidden neurons no longer fit the existing three, so the next Train builds a new network
    // even though it runs no epoch.
    p.nHidden1 = 5;
    n.SetParams(&p);
    n.Train(X, T, 0, 0, 0).Join();
    EXPECT_EQ(n.GetHiddenCount(), 5);
    EXPECT_EQ(n.m_nEpochs, 10);  // the epoch count is never reset
}

TEST(Training, ParallelTrainingsAreReproducible) {
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 4;
    p.dTargetError = -1.0;
    // The sequential run joins each training before the next starts, the parallel one starts all
    // six first. Equal weights then show that the trainings share no state, such as a common
    // random generator, that depends on timing.
    auto run = [&](bool parallel) {
        // Held by pointer so that the networks stay where they are when the vector grows, while
        // threads already work on them.
        std::vector<std::unique_ptr<CMLP>> nets;
        std::vector<CTrainHandle> handles;
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            nets.push_back(std::make_unique<CMLP>());
            nets.back()->SetSeed(seed);
            nets.back()->SetParams(&p);
            handles.push_back(nets.back()->Train(X, T, 300, 0, 0));
            if (!parallel) handles.back().Join();
        }
        std::vector<std::vector<double>> weights;
        for (std::size_t i = 0; i < nets.size(); ++i) {
            // In the sequential run this is the second Join on the handle, which returns the exit
            // code again.
            EXPECT_EQ(handles[i].Join(), 0);
            EXPECT_EQ(nets[i]->m_nEpochs, 300);
            weights.push_back(AllWeights(*nets[i]));
        }
        return weights;
    };
    const auto sequential = run(false);
    const auto parallel = run(true);
    EXPECT_EQ(parallel, sequential);
    // Different seeds must give different weights, or the comparison above would prove little.
    EXPECT_NE(sequential[0], sequential[1]);
}

using TrainingErrors = ErrorHookTest;

TEST_F(TrainingErrors, BadRangesAndSecondStartAreRefused) {
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    CMLP n;
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 2;
    p.dTargetError = -1.0;
    n.SetParams(&p);
    // The failure carries its reason; no thread starts.
    EXPECT_EQ(tavrix::test::ThrownText([&] { n.Train(X, T, 5, 0, 9); }),
              "sample range outside the data");
    // The order fits the four rows in length, but the valid row numbers are 0 to 3.
    n.m_vOrder.init(4);
    n.m_vOrder[2] = 4;  // no such row
    EXPECT_EQ(tavrix::test::ThrownText([&] { n.Train(X, T, 5, 0, 0); }),
              "sample order names a missing row");
    // Without the release, the next Train would be refused for the bad order again.
    n.m_vOrder.release();
    // Refusals are thrown to the caller and do not go through the message hook.
    EXPECT_TRUE(m_messages.empty());

    // A second Train while the first thread runs is refused; the first goes on.
    std::mutex gate;
    gate.lock();
    n.m_fnProgress = [&gate](int code, int epoch) {
        if (code == kProgressEpoch && epoch == 1) std::lock_guard wait(gate);
    };
    CTrainHandle first = n.Train(X, T, 1000000, 0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(tavrix::test::ThrownText([&] { n.Train(X, T, 5, 0, 0); }),
              "a training of this network is running");
    EXPECT_FALSE(first.Finished());
    // The stop is requested before the gate opens, so the training thread finds it as soon as it
    // leaves the report.
    n.m_nState = kStateStop;
    gate.unlock();
    EXPECT_EQ(first.Join(), 0);
    EXPECT_TRUE(first.Finished());
}

// The handle is declared outside the block and outlives the network, so it has to work without it.
// Finished is already true after the block because the destructor waits for the thread as well as
// stopping it.
TEST(Training, DestroyingATrainingNetworkStopsItsThread) {
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    CTrainHandle h;
    {
        CMLP n;
        SMLPParams p = kDefaultMLPParams;
        p.nHidden1 = 2;
        p.dTargetError = -1.0;
        n.SetParams(&p);
        h = n.Train(X, T, 100000000, 0, 0);
    }
    EXPECT_TRUE(h.Finished());
    EXPECT_EQ(h.Join(), 0);
}

// An exception in the epoch loop starts the loop again from epoch 1, and the fifth failure ends
// the thread with exit code 1. In that case the state stays at training and no end report is sent.
TEST_F(TrainingErrors, FailuresInTheEpochLoopRestartAndEndAfterTheFifth) {
    const CMatrix<double> X = MatrixOf(kXorX), T = MatrixOf(kXorT);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = 2;
    p.dTargetError = -1.0;
    struct Case {
        const char* name;
        int throws;  // progress calls that throw before the receiver settles down
        int exitCode;
        std::int32_t state;
        // An epoch is counted before its report, so failed ones count too. One failure gives 1 + 3
        // = 4, and five attempts that each fail in epoch 1 give 5.
        int epochs;
    } cases[] = {{"one failure", 1, 0, kStateTrained, 1 + 3},
                 {"always", 1000, 1, kStateTraining, 5}};
    for (const Case& c : cases) {
        m_messages.clear();
        m_captions.clear();
        CMLP n;
        n.SetParams(&p);
        // Plain variables are enough here: after Train starts, the training thread alone uses them
        // until Join returns.
        int calls = 0;
        bool ended = false;
        n.m_fnProgress = [&](int code, int) {
            if (code == kProgressEnd) ended = true;
            if (code == kProgressEpoch && calls++ < c.throws) throw std::runtime_error("receiver");
        };
        EXPECT_EQ(n.Train(X, T, 3, 0, 0).Join(), c.exitCode) << c.name;
        EXPECT_EQ(n.m_nState, c.state) << c.name;
        EXPECT_EQ(n.m_nEpochs, c.epochs) << c.name;
        EXPECT_EQ(ended, c.exitCode == 0) << c.name;
        const std::size_t failures = std::min(c.throws, 5);
        ASSERT_EQ(n.m_vTrainFailures.size(), failures) << c.name;
        // The failures are collected in the network's list, and no message is shown.
        EXPECT_TRUE(m_messages.empty()) << c.name;
        const std::string& first = n.m_vTrainFailures[0];
        // The value after "p = " is not compared, so the check covers this start and the text from
        // the next comma on. The spelling in the expected text has to match the message letter by
        // letter.
        EXPECT_EQ(first.rfind("p = ", 0), 0u) << first;
        EXPECT_NE(first.find(", mlp->m_nMaxEpochs = 3, iepoch = 1, idx = 0, "
                             "TotalRecors = 4, (receiver)"),
                  std::string::npos)
            << first;
    }
}

// The code is appended to the text, and the third argument becomes the caption.
TEST_F(TrainingErrors, ShowErrorWAppendsTheCode) {
    ShowErrorW("Training data missing.", 7, "Trainer");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Training data missing. Error Code: 7");
    EXPECT_EQ(m_captions[0], "Trainer");
}
