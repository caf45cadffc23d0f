// Whole-page reading: load, binarise, label, merge (letters), extract and classify every
// region of the sample pages of 100 digits and 100 letters, with the shipped model sets.
#include <benchmark/benchmark.h>

#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"

namespace {

const tavrix::CPageReader& Reader() {
    static tavrix::CPageReader reader;
    static const bool loaded = reader.Load(ModelSearchPath("")).empty();
    (void)loaded;
    return reader;
}

bool ModelsReady() {
    return Reader().Loaded();
}

void ReadPage(benchmark::State& state, EReadCommand command, const char* file) {
    if (!ModelsReady()) {
        state.SkipWithError("the model sets cannot be loaded");
        return;
    }
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    std::size_t regions = 0;
    for (auto _ : state) {
        CPageImage image;
        if (!image.Load(path)) {
            state.SkipWithError(("cannot read " + path).c_str());
            return;
        }
        tavrix::SPageResult page;
        Reader().Read(command, image, &page);
        regions += page.regions.size();
        benchmark::DoNotOptimize(page.regions.data());
    }
    state.counters["regions/page"] = double(regions) / double(state.iterations());
}

// The steps before classification alone: load, threshold, convert, label.
void LabelPage(benchmark::State& state, const char* file) {
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    for (auto _ : state) {
        CPageImage image;
        if (!image.Load(path)) {
            state.SkipWithError(("cannot read " + path).c_str());
            return;
        }
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        PrepareBinaryInput(image, binary, labels);
        CVector<SRegion> regions;
        LabelRegions(regions, labels);
        benchmark::DoNotOptimize(regions.m_pData);
    }
}

}  // namespace

BENCHMARK_CAPTURE(ReadPage, digits_100, EReadCommand::Digits, "digits-page-1.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPage, letters_100, EReadCommand::Characters, "letters-page-1.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LabelPage, digits_100, "digits-page-1.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LabelPage, letters_100, "letters-page-1.png")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
