// Timings of the perceptron's forward pass, one on-line training step (an epoch of the
// shipped shape is 70,000 of them), the weighted rule over a set of members, and the
// shipped sets classifying regions one at a time and in batches (time per region), and
// the check of a loaded set.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "classifiers/ConvGrid.h"
#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"
#include "classifiers/QuantConvNet.h"
#include "classifiers/QuantKernels.h"

using namespace tavrix;

namespace {

constexpr int kInputs = 337;

std::vector<double> Input() {
    std::vector<double> x(kInputs);
    for (int i = 0; i < kInputs; ++i) x[i] = 0.5 + 0.5 * std::sin(0.37 * i);
    return x;
}

void BM_Forward(benchmark::State& state) {
    CMLP n;
    n.SetSeed(1u);
    n.Create(kInputs, int(state.range(0)), 0, 0, 10);
    const std::vector<double> x = Input();
    for (auto _ : state) benchmark::DoNotOptimize(n.Forward(x.data()));
}
BENCHMARK(BM_Forward)->Arg(100)->Arg(150)->Arg(200);

void BM_TrainSample(benchmark::State& state) {
    CMLP n;
    n.SetSeed(1u);
    n.Create(kInputs, int(state.range(0)), 0, 0, 10);
    const std::vector<double> x = Input();
    double t[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (auto _ : state) {
        n.TrainSample(x.data(), t);
        benchmark::ClobberMemory();
    }
    // Seconds for 70,000 such steps, one epoch of the shipped training shape.
    state.counters["epoch_70k_s"] = benchmark::Counter(
        state.iterations() / 70000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrainSample)->Arg(100)->Arg(150)->Arg(200);

// One training epoch as the training thread runs it (update fused with the next forward
// pass) over 5,000 distinct samples, scaled to 70,000.
void BM_TrainEpoch(benchmark::State& state) {
    constexpr int kSamples = 5000;
    CMatrix<double> X, T;
    X.init(kSamples, kInputs, false);
    T.init(kSamples, 10, true);
    for (int s = 0; s < kSamples; ++s) {
        for (int i = 0; i < kInputs; ++i)
            X(s, i) = 0.5 + 0.5 * std::sin(0.37 * i * (1 + s % 10) + s);
        T(s, s % 10) = 1.0;
    }
    CMLP n;
    n.SetSeed(1u);
    SMLPParams p = kDefaultMLPParams;
    p.nHidden1 = int(state.range(0));
    p.dTargetError = -1.0;
    n.SetParams(&p);
    for (auto _ : state) n.Train(X, T, 1, 0, 0).Join();
    state.counters["epoch_70k_s"] =
        benchmark::Counter(state.iterations() * kSamples / 70000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrainEpoch)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CombineWeighted(benchmark::State& state) {
    CMCS set;
    for (std::uint32_t i = 0; i < std::uint32_t(state.range(0)); ++i) {
        auto m = std::make_unique<CMLP>();
        m->SetSeed(i + 1);
        m->Create(kInputs, 100, 0, 0, 36);
        m->SetError(0.05 + 0.01 * i);
        m->SetWeight(VoteWeight(m->Error()));
        set.AddMember(std::move(m));
    }
    const std::vector<double> x = Input();
    std::vector<double> outputs(36);
    CSetScratch scratch;
    SClassifierResult r;
    for (auto _ : state) {
        set.Combine(ECombinationRule::Weighted, x.data(), &r, outputs.data(), &scratch);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CombineWeighted)->Arg(1)->Arg(5)->Arg(10);

const char* const kShippedSets[] = {"DigitsFa.MCS", "CharsFa.MCS"};

// The shipped set of state.range(0) (0 digits, 1 letters) and n feature-like rows for it.
struct SShippedCase {
    CMCS set;
    int nInputs = 0;
    std::vector<double> X;

    SShippedCase(benchmark::State& state, int n) {
        const std::string path =
            std::string(TAVRIX_MODELS_DIR) + "/" + kShippedSets[state.range(0)];
        if (set.LoadSet(path) < 1) {
            state.SkipWithError(("cannot load " + path).c_str());
            return;
        }
        nInputs = SetInputCount(set);
        std::mt19937 gen(1);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        X.resize(std::size_t(n) * nInputs);
        for (double& x : X) x = u(gen);
        state.SetLabel(kShippedSets[state.range(0)]);
    }
};

constexpr int kPageRegions = 100;

// A page's regions one at a time through the one-vector form.
void BM_ShippedOneAtATime(benchmark::State& state) {
    SShippedCase c(state, kPageRegions);
    if (c.nInputs == 0) return;
    std::vector<double> outputs(std::size_t(c.set.m_nClasses));
    CSetScratch scratch;
    SClassifierResult r;
    for (auto _ : state)
        for (int k = 0; k < kPageRegions; ++k) {
            c.set.Combine(ECombinationRule::Weighted, c.X.data() + k * c.nInputs, &r, outputs.data(), &scratch);
            benchmark::DoNotOptimize(r);
        }
    state.counters["per_region"] =
        benchmark::Counter(double(state.iterations()) * kPageRegions,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShippedOneAtATime)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// state.range(1) regions in one batch through the weighted rule.
void BM_ShippedBatched(benchmark::State& state) {
    const int n = int(state.range(1));
    SShippedCase c(state, n);
    if (c.nInputs == 0) return;
    std::vector<SClassifierResult> res(static_cast<std::size_t>(n));
    std::vector<double> outputs(std::size_t(n) * c.set.m_nClasses);
    CSetScratch scratch;
    for (auto _ : state) {
        c.set.ClassifyBatch(ECombinationRule::Weighted, c.X.data(), n, c.nInputs, res.data(),
                            outputs.data(), &scratch);
        benchmark::DoNotOptimize(res.data());
    }
    state.counters["per_region"] = benchmark::Counter(
        double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ShippedBatched)
    ->ArgsProduct({{0, 1}, {8, kPageRegions, 1000}})
    ->Unit(benchmark::kMicrosecond);

void BM_ShippedCheck(benchmark::State& state) {
    SShippedCase c(state, 0);
    if (c.nInputs == 0) return;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.set.CheckFor("x", SetGridOffset(c.set), c.set.m_nClasses));
}
BENCHMARK(BM_ShippedCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The network member of a shipped set (state.range(0): 0 digits, 1 letters) on a page of
// regions in one batch: state.range(1) 0 the float network (its AVX2 kernels where the
// processor has them), 1 .. 3 its quantised form with the plain, AVX2 or AVX-512 VNNI
// kernel. The quantised form is calibrated on the benchmark's own random grids: integer
// products take the same time whatever the values.
void BM_ConvMember(benchmark::State& state) {
    SShippedCase c(state, kPageRegions);
    if (c.nInputs == 0) return;
    const CConvNet* net = nullptr;
    for (int i = 0; i < c.set.m_nMembers; ++i)
        if (const auto* p = dynamic_cast<const CConvNet*>(c.set.m_pMembers[i].get())) net = p;
    if (!net) return state.SkipWithError("the set has no network");
    const int form = int(state.range(1));
    std::vector<double> grids;
    for (int r = 0; r < kPageRegions; ++r) {
        const double* g = c.X.data() + std::size_t(r) * c.nInputs + net->InputOffset();
        grids.insert(grids.end(), g, g + kConvGridValues);
    }
    std::unique_ptr<CQuantConvNet> q;
    std::string label = std::string(kShippedSets[state.range(0)]) + " float";
    if (form > 0) {
        const auto kernel = qk::EQuantKernel(form - 1);
        std::string why;
        if (!qk::KernelAvailable(kernel, &why))
            return state.SkipWithError((std::string(qk::KernelName(kernel)) + ": " + why).c_str());
        qk::UseKernel(kernel);
        q = QuantiseConvNet(*net, grids.data(), kPageRegions);
        label = std::string(kShippedSets[state.range(0)]) + " int8 " + qk::KernelName(kernel);
    }
    const CMember& m = q ? static_cast<const CMember&>(*q) : *net;
    const int K = m.GetOutputCount();
    std::vector<double> y(std::size_t(kPageRegions) * K);
    for (auto _ : state) {
        m.ForwardBatch(c.X.data(), kPageRegions, c.nInputs, y.data(), K, nullptr);
        benchmark::DoNotOptimize(y.data());
    }
    qk::UseBestKernel();
    state.SetLabel(label);
    state.counters["per_region"] =
        benchmark::Counter(double(state.iterations()) * kPageRegions,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConvMember)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

// Reading a set file whole, as a read command's start does: the shipped sets (0 digits,
// 1 letters) and the perceptron-only ones of models/mlp (2 digits, 3 letters). Every
// iteration allocates the members' storage anew.
void BM_LoadSet(benchmark::State& state) {
    const int k = int(state.range(0));
    const std::string path =
        std::string(TAVRIX_MODELS_DIR) + (k < 2 ? "/" : "/mlp/") + kShippedSets[k % 2];
    for (auto _ : state) {
        CMCS set;
        if (set.LoadSet(path) < 1) return state.SkipWithError(("cannot load " + path).c_str());
        benchmark::DoNotOptimize(set.m_nMembers);
    }
    state.SetLabel(std::string(k < 2 ? "" : "mlp/") + kShippedSets[k % 2]);
}
BENCHMARK(BM_LoadSet)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
