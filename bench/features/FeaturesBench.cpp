// Benchmarks of feature extraction, per region: Extract with the shipped configuration
// (types 1 "Loci81" and 12 "Gradient", scale 2.0) over the regions of the sample pages and
// over the first 640 samples of the shared digit and letter sets (the regions of the whole
// region timings of bench_convnet), and each feature type alone over the page regions.
// Items per second are regions per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "PageRegions.h"
#include "features/FeatureExtractor.h"
#include "training/Augment.h"
#include "training/SampleFile.h"

using namespace tavrix;

namespace {

struct SPage {
    const char* file;
    EReadCommand command;
};
constexpr SPage kPages[] = {{"digits-page-1.png", EReadCommand::Digits},
                            {"letters-page-1.png", EReadCommand::Characters}};

const std::vector<ByteImage>& Regions(int page) {
    auto read = [](const SPage& p) {
        return tavrix::bench::PageRegions(std::string(TAVRIX_SAMPLES_DIR "/") + p.file, p.command);
    };
    static const std::vector<ByteImage> regions[2] = {read(kPages[0]), read(kPages[1])};
    return regions[page];
}

// Extract over every region of the page in turn; range(0) is the page.
void RunExtract(benchmark::State& state, CFeatureExtractor& fx) {
    const int page = static_cast<int>(state.range(0));
    std::vector<ByteImage> regions = Regions(page);
    if (regions.empty()) {
        state.SkipWithError("the sample page cannot be read");
        return;
    }
    fx.Extract(&regions[0]);  // tables built on first use, outside the timing
    std::size_t k = 0;
    for (auto _ : state) {
        fx.Extract(&regions[k++ % regions.size()]);
        benchmark::DoNotOptimize(fx.m_vBuffer.begin());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(kPages[page].file);
}

void BM_ExtractShipped(benchmark::State& state) {
    CFeatureExtractor fx({1, 12}, 2.0f);
    RunExtract(state, fx);
}
BENCHMARK(BM_ExtractShipped)->DenseRange(0, 1);

// Extract with the shipped configuration over the first 640 samples of a sample set, trimmed
// to their ink; range(0): 0 the digits, 1 the letters.
void BM_ExtractSamples(benchmark::State& state) {
    const bool letters = state.range(0) == 1;
    const std::string file = std::string(TAVRIX_TEST_DATA_DIR) +
                             (letters ? "/hcd/letters-train.cdb" : "/hoda/RemainingSamples.cdb");
    std::vector<ByteImage> regions;
    try {
        const std::vector<SSample> samples = ReadSampleFile(file);
        for (std::size_t i = 0; i < std::min<std::size_t>(samples.size(), 640); ++i)
            regions.push_back(TrimToInk(samples[i].image));
    } catch (const std::exception&) {
        return state.SkipWithError("the sample file is absent");
    }
    if (regions.empty()) return state.SkipWithError("the sample file holds no samples");
    CFeatureExtractor fx({1, 12}, 2.0f);
    fx.Extract(&regions[0]);
    std::size_t k = 0;
    for (auto _ : state) {
        fx.Extract(&regions[k++ % regions.size()]);
        benchmark::DoNotOptimize(fx.m_vBuffer.begin());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtractSamples)->DenseRange(0, 1);

// One type alone (with its block normalisation); range(1) is the type number.
void BM_ExtractType(benchmark::State& state) {
    const auto type = static_cast<unsigned char>(state.range(1));
    CFeatureExtractor fx({type}, 1.0f);
    RunExtract(state, fx);
    state.SetLabel(std::string(kPages[state.range(0)].file) + " " + kFeatureNames[type]);
}
BENCHMARK(BM_ExtractType)->ArgsProduct({{0, 1}, benchmark::CreateDenseRange(0, 21, 1)});

}  // namespace

BENCHMARK_MAIN();
