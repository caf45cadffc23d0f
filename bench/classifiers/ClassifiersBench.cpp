// Timings of the perceptron's forward pass, one on-line training step (an epoch of the
// shipped shape is 70,000 of them) and the weighted rule over a set of members.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "classifiers/MLP.h"
#include "classifiers/ModelSet.h"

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
    SMLPParams p = g_DefaultMLPParams;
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
        m->m_dError = 0.05 + 0.01 * i;
        m->m_dWeight = VoteWeight(m->m_dError);
        set.AddMember(std::move(m));
    }
    const std::vector<double> x = Input();
    SClassifierResult r;
    for (auto _ : state) {
        set.CombineWeighted(x.data(), &r);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_CombineWeighted)->Arg(1)->Arg(5)->Arg(10);

}  // namespace
