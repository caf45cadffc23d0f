// Timings of the convolutional member: its batched forward pass for the shapes tried for
// the shipped sets (random weights; the time does not depend on them), and a whole region
// with a model set from models/ - the shipped features, the grid and the weighted rule over
// every member - in batches of 64 regions through the page reader, on one thread. Arguments of
// BM_SetRegion: 0 digits, 1 letters; 0 the sets in models/, 1 the perceptron-only sets in
// models/mlp/, 2 the sets in the folder TAVRIX_BENCH_MODELS names (e.g. the shipped sets with
// their networks quantised by `tavrix quantise`; skipped when it is not set), 3 the sets in
// the folder TAVRIX_BENCH_STAGED names (e.g. those sets given stages by `tavrix stage`), so
// that one run on one core times a staged set beside the same set without stages. The
// counter second_stage is the share of regions all members read. BM_SetRegionKernel times
// the sets of 2 and 3 with the quantised kernel forced: AVX2 beside AVX-512 VNNI.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "classifiers/ConvGrid.h"
#include "classifiers/ConvNet.h"
#include "classifiers/ModelSet.h"
#include "classifiers/QuantKernels.h"
#include "pipeline/PageReader.h"
#include "training/Augment.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

using namespace tavrix;

namespace {

void BM_ConvNetBatch(benchmark::State& state) {
    const int width = int(state.range(0));  // channels of the first convolution
    const SConvShape shape{{width, 2 * width, 4 * width}, 8 * width, 36, 0};
    CConvNet net;
    net.Create(shape);
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> u(-0.1f, 0.1f);
    for (int i = 0; i < net.BlockCount(); ++i)
        for (float& v : net.Block(i)) v = u(gen);
    net.Prepare();
    constexpr int kBatch = 64;
    std::vector<double> x(std::size_t(kBatch) * kConvGridValues);
    for (double& v : x) v = u(gen) > 0 ? 1.0 : 0.0;
    std::vector<double> out(std::size_t(kBatch) * 36);
    for (auto _ : state) {
        net.ForwardBatch(x.data(), kBatch, kConvGridValues, out.data(), 36);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
    state.counters["multiply_adds"] = double(net.MultiplyAdds());
}
BENCHMARK(BM_ConvNetBatch)->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

void SetRegion(benchmark::State& state, int source) {
    const bool letters = state.range(0) == 1;
    std::string dir = std::string(TAVRIX_SOURCE_DIR) + (source ? "/models/mlp/" : "/models/");
    if (source >= 2) {
        const char* variable = source == 2 ? "TAVRIX_BENCH_MODELS" : "TAVRIX_BENCH_STAGED";
        const char* other = std::getenv(variable);
        if (!other) return state.SkipWithError((std::string(variable) + " is not set").c_str());
        dir = std::string(other) + "/";
    }
    tavrix::CPageReader reader;
    try {
        reader.LoadFiles(dir + "DigitsFa.MCS", dir + "CharsFa.MCS");
    } catch (const tavrix::CTavrixError& e) {
        return state.SkipWithError(
            ("the model sets cannot be read: " + std::string(e.what())).c_str());
    }
    // Held-out samples where TAVRIX_BENCH_HELDOUT names their folder (digits-heldout.cdb and
    // letters-heldout.cdb, as models/README.md makes them): a staged set's share of the second
    // stage is that of samples it never trained on.
    const char* heldOut = std::getenv("TAVRIX_BENCH_HELDOUT");
    const std::string data =
        heldOut ? std::string(heldOut) + (letters ? "/letters-heldout.cdb" : "/digits-heldout.cdb")
                : std::string(TAVRIX_TEST_DATA_DIR) +
                      (letters ? "/hcd/letters-train.cdb" : "/hoda/RemainingSamples.cdb");
    std::vector<tavrix::SSample> samples;
    try {
        samples = tavrix::ReadSampleFile(data);
    } catch (const std::exception&) {
        return state.SkipWithError("the sample file is absent");
    }
    constexpr int kBatch = 64;
    std::vector<CMatrix<unsigned char>> regions;
    for (std::size_t i = 0; i < std::min<std::size_t>(samples.size(), 640); ++i)
        regions.push_back(tavrix::TrimToInk(samples[i].image));
    const EReadCommand command = letters ? EReadCommand::Characters : EReadCommand::Digits;
    const std::ptrdiff_t stride = reader.RowLength(command);
    std::vector<double> X(std::size_t(kBatch * stride));
    std::vector<CMatrix<unsigned char>*> batch(kBatch);
    std::vector<tavrix::SRegionResult> results(kBatch);
    std::size_t k = 0;
    std::int64_t onward = 0;
    for (auto _ : state) {
        for (auto& p : batch) p = &regions[k++ % regions.size()];
        int n = 0;
        reader.ReadRows(command, batch.data(), kBatch, X.data(), stride, results.data(), &n);
        onward += n;
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
    state.counters["second_stage"] = double(onward) / double(state.iterations() * kBatch);
}

void BM_SetRegion(benchmark::State& state) {
    SetRegion(state, int(state.range(1)));
}
BENCHMARK(BM_SetRegion)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Args({0, 3})
    ->Args({1, 3})
    ->Unit(benchmark::kMicrosecond);

// Arguments: digits 0 or letters 1; the sets of TAVRIX_BENCH_MODELS (2) or TAVRIX_BENCH_STAGED
// (3); the quantised kernel, 1 AVX2 or 2 AVX-512 VNNI.
void BM_SetRegionKernel(benchmark::State& state) {
    const auto kernel = qk::EQuantKernel(state.range(2));
    std::string why;
    if (!qk::KernelAvailable(kernel, &why))
        return state.SkipWithError((std::string(qk::KernelName(kernel)) + ": " + why).c_str());
    qk::UseKernel(kernel);
    SetRegion(state, int(state.range(1)));
    qk::UseBestKernel();
    state.SetLabel(qk::KernelName(kernel));
}
BENCHMARK(BM_SetRegionKernel)
    ->ArgsProduct({{0, 1}, {2, 3}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
