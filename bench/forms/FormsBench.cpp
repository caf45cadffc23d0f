// The cost of the options for real pages: each binarisation mode on the noisy scan of the
// sample page, form-line removal on the mock form, the whole preparation of a clean page and
// of a 200 dpi form of boxes with the lines kept, found automatically and removed always, and
// reading order on the sample page's regions. The page preparation of the fixed level is the
// yardstick in the same run; for the lines, the preparation that keeps them.
// Automatic preparation: on clean pages (the one-bit sample, a grey scan of it) beside the
// fixed level's preparation, which it must cost little more than; on damaged pages (unevenly
// lit, speckled) its normalised binarisation beside the same Leptonica calls made directly.
#include <benchmark/benchmark.h>

#include "core/Binarise.h"
#include "core/FormLines.h"
#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/PageReader.h"
#include "pipeline/ReadingOrder.h"
#include "tests/support/FormPages.h"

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

// The pages of automatic preparation: 0 the one-bit sample page, 1 a clean grey scan of it,
// 2 the unevenly lit scan, 3 the speckled one.
const CPageImage& PreparationPage(int which) {
    static const std::vector<CPageImage> pages = [] {
        PixPtr sample = SamplePage();
        std::vector<CPageImage> v;
        v.push_back(ToPageImage(sample.get()));
        v.push_back(ToPageImage(GreyScan(sample.get(), 255, 0, 0.0f).get()));
        v.push_back(ToPageImage(GradientScan(sample.get()).get()));
        v.push_back(ToPageImage(SpeckledScan(sample.get()).get()));
        return v;
    }();
    return pages[std::size_t(which)];
}
const char* const kPreparationPages[] = {"one-bit", "grey", "gradient", "speckled"};

// A page's preparation for the digit reads (binarise, label) with the given binarisation,
// from a copy of the decoded page (the plain preparation thresholds it in place).
void BM_Prepare(benchmark::State& state, const char* mode) {
    const CPageReader reader;  // preparation needs no model set
    SReadOptions options;
    options.threshold = ParseThreshold(mode);
    const CPageImage& page = PreparationPage(int(state.range(0)));
    for (auto _ : state) {
        CPageImage copy = page;
        SPreparedPage prepared;
        reader.Prepare(EReadCommand::Digits, copy, prepared, options);
        benchmark::DoNotOptimize(prepared.regions.m_pData);
    }
    state.SetLabel(kPreparationPages[state.range(0)]);
}
BENCHMARK_CAPTURE(BM_Prepare, fixed, "180")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Prepare, auto, "auto") -> DenseRange(0, 3) -> Unit(benchmark::kMillisecond);

// The decision alone: the look at the page and the choice.
void BM_ChooseThreshold(benchmark::State& state) {
    const CPageImage& page = PreparationPage(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ChooseThreshold(page).mode);
    state.SetLabel(kPreparationPages[state.range(0)]);
}
BENCHMARK(BM_ChooseThreshold)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The normalised binarisation of a damaged page into the 0/1 matrix ...
void BM_Normalised(benchmark::State& state) {
    const CPageImage& page = PreparationPage(int(state.range(0)));
    const SThreshold normalised = ParseThreshold("normalised");
    CMatrix<unsigned char> b;
    for (auto _ : state) {
        BinarisePage(page, normalised, b);
        benchmark::DoNotOptimize(b.m_pData);
    }
    state.SetLabel(kPreparationPages[state.range(0)]);
}
BENCHMARK(BM_Normalised)->DenseRange(2, 3)->Unit(benchmark::kMillisecond);

// ... and the yardstick: Leptonica's calls for the same method on the page's grey picture
// (the background normalisation, the threshold at a level, the speck selection), without the
// conversions from and to our page and matrix and without the choice of the level.
void BM_NormalisedLeptonica(benchmark::State& state) {
    setMsgSeverity(L_SEVERITY_NONE);
    PixPtr sample = SamplePage();
    PixPtr grey = state.range(0) == 2 ? GradientScan(sample.get()) : SpeckledScan(sample.get());
    for (auto _ : state) {
        PixPtr flat(pixBackgroundNormMorph(grey.get(), nullptr, 4, 5, 255));
        PixPtr bits(pixThresholdToBinary(flat.get(), 128));
        PixPtr kept(
            pixSelectBySize(bits.get(), 2, 2, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr));
        benchmark::DoNotOptimize(kept.get());
    }
    state.SetLabel(kPreparationPages[state.range(0)]);
}
BENCHMARK(BM_NormalisedLeptonica)->DenseRange(2, 3)->Unit(benchmark::kMillisecond);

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

// The sample page (the one-bit page of automatic preparation), and the same digits in a grid
// of 40-pixel boxes.
const CPageImage& LinePage(bool form) {
    if (!form) return PreparationPage(0);
    static const CPageImage grid = [] {
        PixPtr sample = SamplePage();
        std::vector<SCell> boxes, inks;
        PixPtr pix = BoxForm(sample.get(), SampleTruth(), true, boxes, inks);
        return ToPageImage(pix.get());
    }();
    return grid;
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
        reader.Prepare(EReadCommand::Digits, copy, page, options);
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
