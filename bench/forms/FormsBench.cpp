// The cost of the options for real pages: each binarisation mode on the noisy scan of the
// sample page, form-line removal on the mock form, and reading order on the sample page's
// regions. The page preparation of the fixed level is the yardstick in the same run.
#include <benchmark/benchmark.h>

#include "core/Binarise.h"
#include "core/FormLines.h"
#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/ReadingOrder.h"
#include "tests/forms/FormPages.h"

using namespace tavrix;
using namespace forms_test;

namespace {

const CPageImage& NoisyPage() {
    static const CPageImage page = [] {
        PixPtr sample = SamplePage();
        PixPtr noisy = NoisyScan(sample.get());
        return ToPageImage(noisy.get());
    }();
    return page;
}

void BM_Binarise(benchmark::State& state, const char* mode) {
    const SThreshold t = ParseThreshold(mode);
    CMatrix<unsigned char> b;
    for (auto _ : state) {
        BinarisePage(NoisyPage(), t, b);
        benchmark::DoNotOptimize(b.m_pData);
    }
}
BENCHMARK_CAPTURE(BM_Binarise, fixed, "180")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Binarise, otsu, "otsu")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Binarise, sauvola, "sauvola")->Unit(benchmark::kMillisecond);

// The read commands' own preparation of the same page: threshold in place and convert.
void BM_PlainPreparation(benchmark::State& state) {
    for (auto _ : state) {
        CPageImage copy = NoisyPage();
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        PrepareBinaryInput(copy, binary, labels);
        benchmark::DoNotOptimize(binary.m_pData);
    }
}
BENCHMARK(BM_PlainPreparation)->Unit(benchmark::kMillisecond);

void BM_RemoveFormLines(benchmark::State& state) {
    PixPtr sample = SamplePage();
    PixPtr form = MockForm(sample.get(), SampleTruth());
    CMatrix<unsigned char> page;
    BinarisePage(ToPageImage(form.get()), {}, page);
    for (auto _ : state) {
        CMatrix<unsigned char> b = page;
        RemoveFormLines(b, ELineRemoval::Remove);
        benchmark::DoNotOptimize(b.m_pData);
    }
}
BENCHMARK(BM_RemoveFormLines)->Unit(benchmark::kMillisecond);

void BM_FindTextLines(benchmark::State& state) {
    CMatrix<unsigned char> b;
    PixPtr sample = SamplePage();
    BinarisePage(ToPageImage(sample.get()), {}, b);
    CMatrix<unsigned short> labels;
    labels.init(b.m_nRows, b.m_nCols);
    for (int y = 0; y < b.m_nRows; ++y)
        for (int x = 0; x < b.m_nCols; ++x) labels(y, x) = b(y, x);
    CVector<SRegion> regions;
    LabelRegions(regions, labels);
    const std::vector<SRegion> boxes(regions.begin(), regions.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTextLines(boxes, {}, EReadingDirection::LeftToRight));
    state.counters["regions"] = double(boxes.size());
}
BENCHMARK(BM_FindTextLines)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
