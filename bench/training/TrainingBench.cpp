// Benchmarks of the training data path: decoding a whole digit file, one distorted copy,
// and the feature vector of one sample with the shipped configuration. They read the HODA
// file when it is present and report an error otherwise.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "training/Augment.h"
#include "training/FeatureTable.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

using namespace tavrix;

namespace {

const std::string kDigitFile = std::string(TAVRIX_TEST_DATA_DIR) + "/hoda/RemainingSamples.cdb";

// A file that cannot be opened gives an empty vector rather than an error, which is what the
// benchmarks test for before they parse.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void BM_ParseDigitFile(benchmark::State& state) {
    // Read once, before the timed loop, so the figure covers parsing from memory and not the disk.
    const auto bytes = FileBytes(kDigitFile);
    if (bytes.empty()) return state.SkipWithError("the HODA file is absent");
    std::size_t n = 0;
    // Every pass parses the same bytes, so the last n stands for all passes and the item rate
    // comes out in samples per second.
    for (auto _ : state) n = tavrix::ParseDigitSamples(bytes, "bench").size();
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(BM_ParseDigitFile)->Unit(benchmark::kMillisecond);

void BM_AugmentDigit(benchmark::State& state) {
    const auto bytes = FileBytes(kDigitFile);
    if (bytes.empty()) return state.SkipWithError("the HODA file is absent");
    const auto samples = tavrix::ParseDigitSamples(bytes, "bench");
    tavrix::CRandom rng(1);
    std::size_t k = 0;
    for (auto _ : state) {
        // Cycles through the first 1000 samples (k = 999 takes the last, k = 1000 sample 0 again),
        // so the file must hold at least that many. The copy dies inside the loop, so its release
        // is timed too.
        auto copy = tavrix::Augment(samples[k++ % 1000].image, rng);
        benchmark::DoNotOptimize(copy.m_pData);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_AugmentDigit);

void BM_ShippedFeatures(benchmark::State& state) {
    const auto bytes = FileBytes(kDigitFile);
    if (bytes.empty()) return state.SkipWithError("the HODA file is absent");
    const auto samples = tavrix::ParseDigitSamples(bytes, "bench");
    // The output row and the extractor are made once and reused, which keeps their construction
    // out of the time per sample.
    std::vector<double> x(tavrix::kShippedFeatureCount);
    tavrix::CShippedFeatures features;
    std::size_t k = 0;
    for (auto _ : state) {
        features.Extract(samples[k++ % 1000].image, x.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_ShippedFeatures);

}  // namespace

BENCHMARK_MAIN();
