// The cost of the options for real pages: each binarisation mode on the noisy scan of the
// sample page, form-line removal on the mock form, the whole preparation of a clean page and
// of a 200 dpi form of boxes with the lines kept, found automatically and removed always, and
// reading order on the sample page's regions. The page preparation of the fixed level is the
// yardstick in the same run; for the lines, the preparation that keeps them.
#include <benchmark/benchmark.h>

#include "core/Binarise.h"
#include "core/FormLines.h"
#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/PageReader.h"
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

// The sample page, and the same digits in a grid of 40-pixel boxes.
const CPageImage& LinePage(bool form) {
    static const CPageImage pages[2] = {[] {
                                            PixPtr sample = SamplePage();
                                            return ToPageImage(sample.get());
                                        }(),
                                        [] {
                                            PixPtr sample = SamplePage();
                                            std::vector<SCell> boxes, inks;
                                            PixPtr grid = BoxForm(sample.get(), SampleTruth(),
                                                                  true, boxes, inks);
                                            return ToPageImage(grid.get());
                                        }()};
    return pages[form];
}

// Binarise, label and handle the lines as asked: what a read does before its features.
void BM_PrepareLines(benchmark::State& state, bool form, ELineRemoval lines) {
    const CPageReader reader;
    SReadOptions options;
    options.lineRemoval = lines;
    std::size_t regions = 0;
    for (auto _ : state) {
        CPageImage copy = LinePage(form);
        SPreparedPage page;
        reader.Prepare(EReadCommand::Digits, copy, &page, options);
        regions = std::size_t(page.regions.size());
        benchmark::DoNotOptimize(page.binary.m_pData);
    }
    state.counters["regions"] = double(regions);
}
BENCHMARK_CAPTURE(BM_PrepareLines, clean_keep, false, ELineRemoval::Keep)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrepareLines, clean_automatic, false, ELineRemoval::Automatic)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrepareLines, form_keep, true, ELineRemoval::Keep)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrepareLines, form_automatic, true, ELineRemoval::Automatic)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrepareLines, form_remove, true, ELineRemoval::Remove)
    ->Unit(benchmark::kMillisecond);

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
