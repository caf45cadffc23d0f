// Whole-page reading: load, binarise, label, merge (letters), extract and classify every
// region of the sample pages of 100 digits and 100 letters, with the shipped model sets.
#include <benchmark/benchmark.h>

#include "classifiers/ModelSet.h"
#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/ReadCommands.h"
#include "shell/core/DocumentCore.h"

namespace {

class CNoLines : public IOutputLines {
  public:
    void AppendLine(const std::string&) override { ++m_nLines; }
    void Clear() override {}
    long m_nLines = 0;
};

bool ModelsReady() {
    static CNoLines sink;
    static CTavrixDocCore doc(&sink, ModelSearchPath(""));
    return doc.ModelsLoaded();
}

void ReadPage(benchmark::State& state, EReadCommand command, const char* file) {
    if (!ModelsReady()) {
        state.SkipWithError("the model sets cannot be loaded");
        return;
    }
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    CNoLines lines;
    for (auto _ : state) {
        CPageImage image;
        if (!image.Load(path)) {
            state.SkipWithError(("cannot read " + path).c_str());
            return;
        }
        CVector<SRegion> regions;
        CVector<SClassifierResult> results;
        RunReadCommand(command, image, regions, results, lines);
        benchmark::DoNotOptimize(results.m_pData);
    }
    state.counters["lines/page"] = double(lines.m_nLines) / state.iterations();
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
