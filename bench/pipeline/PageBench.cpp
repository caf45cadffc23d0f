// Whole-page reading: load, binarise, label, merge (letters), extract and classify every
// region of the sample pages of 100 digits and 100 letters, with the shipped model sets;
// the page preparation beside Leptonica's decode + one bit + components on the same page;
// features and classification per region on one core; evaluation throughput.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <thread>

#include "core/ImageOps.h"
#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "pipeline/ModelSearch.h"
#include "pipeline/PageReader.h"
#include "pipeline/PageScale.h"
#include "tests/support/PageLoad.h"
#include "training/Evaluation.h"
#include "training/SampleFile.h"

using namespace tavrix;

namespace {

const tavrix::CPageReader& Reader() {
    static tavrix::CPageReader reader;
    static const bool loaded = [] {
        try {
            reader.Load(ModelSearchPath(""));
        } catch (const tavrix::CTavrixError&) {  // ModelsReady says so
        }
        return true;
    }();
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
        if (!tavrix::test::LoadError(image, path).empty()) {
            state.SkipWithError(("cannot read " + path).c_str());
            return;
        }
        tavrix::SPageResult page;
        Reader().Read(command, image, page);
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
        if (!tavrix::test::LoadError(image, path).empty()) {
            state.SkipWithError(("cannot read " + path).c_str());
            return;
        }
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        PrepareBinaryInput(image, binary, labels);
        CVector<SRegion> regions;
        LabelRegions(regions, labels, &binary);
        benchmark::DoNotOptimize(regions.m_pData);
    }
}

// The page's scale measured from its labelled regions (a part of every preparation).
void MeasurePageScale(benchmark::State& state, const char* file) {
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    CPageImage image;
    if (!tavrix::test::LoadError(image, path).empty())
        return state.SkipWithError(("cannot read " + path).c_str());
    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> labels;
    PrepareBinaryInput(image, binary, labels);
    CVector<SRegion> regions;
    LabelRegions(regions, labels, &binary);
    for (auto _ : state) {
        const tavrix::SPageMeasure measure = tavrix::MeasurePage(binary, regions);
        benchmark::DoNotOptimize(measure.stroke);
    }
}

// The reader's preparation: load, binarise, label (what the Leptonica yardstick does).
void PreparePage(benchmark::State& state, const char* file) {
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    const tavrix::CPageReader reader;  // no sets needed to prepare
    for (auto _ : state) {
        CPageImage image;
        if (!tavrix::test::LoadError(image, path).empty())
            return state.SkipWithError(("cannot read " + path).c_str());
        tavrix::SPreparedPage page;
        reader.Prepare(EReadCommand::Digits, image, page);
        benchmark::DoNotOptimize(page.regions.m_pData);
    }
}

// The yardstick: Leptonica decodes the page, makes it one bit deep and finds its
// 8-connected components.
void LeptonicaYardstick(benchmark::State& state, const char* file) {
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    setMsgSeverity(L_SEVERITY_NONE);
    for (auto _ : state) {
        PIX* pix = pixRead(path.c_str());
        if (!pix) return state.SkipWithError(("cannot read " + path).c_str());
        PIX* binary = pixConvertTo1(pix, 180);
        BOXA* boxes = pixConnComp(binary, nullptr, 8);
        benchmark::DoNotOptimize(boxes);
        boxaDestroy(&boxes);
        pixDestroy(&binary);
        pixDestroy(&pix);
    }
}

// Features and classification of the page's classified regions (their crops made once);
// items are regions, on one core.
void ClassifyRegions(benchmark::State& state, const char* file) {
    if (!ModelsReady()) return state.SkipWithError("the model sets cannot be loaded");
    const tavrix::CPageReader& reader = Reader();
    CPageImage image;
    const std::string path = std::string(TAVRIX_SAMPLES_DIR) + "/" + file;
    if (!tavrix::test::LoadError(image, path).empty())
        return state.SkipWithError(("cannot read " + path).c_str());
    tavrix::SPreparedPage page;
    reader.Prepare(EReadCommand::Digits, image, page);
    std::vector<CMatrix<unsigned char>> crops;
    for (const SRegion& r : page.regions) {
        if (r.pixels < reader.Setup(EReadCommand::Digits).noiseThreshold) continue;
        Crop(page.binary, r.x, r.y, r.x + r.width, r.y + r.height, &crops.emplace_back());
    }
    std::vector<CMatrix<unsigned char>*> pointers;
    for (auto& c : crops) pointers.push_back(&c);
    const int n = static_cast<int>(crops.size());
    const std::ptrdiff_t stride = reader.RowLength(EReadCommand::Digits);
    std::vector<double> X(std::size_t(n) * std::size_t(stride));
    std::vector<tavrix::SRegionResult> results(static_cast<std::size_t>(n));
    for (auto _ : state) {
        reader.ExtractRows(EReadCommand::Digits, pointers.data(), n, X.data(), stride);
        reader.Classify(EReadCommand::Digits, X.data(), n, stride, results.data());
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Evaluation of the digit set on the HODA training file, samples already in memory; the
// argument is the thread count (0: one per core). Items are samples.
void BM_Evaluate(benchmark::State& state) {
    if (!ModelsReady()) return state.SkipWithError("the model sets cannot be loaded");
    static const std::vector<tavrix::SSample> samples = [] {
        try {
            return tavrix::ReadSampleFile(std::string(TAVRIX_TEST_DATA_DIR) +
                                          "/hoda/Train 60000.cdb");
        } catch (const std::exception&) {
            return std::vector<tavrix::SSample>{};
        }
    }();
    if (samples.empty()) return state.SkipWithError("the HODA training file is absent");
    for (auto _ : state) {
        const tavrix::SEvalReport report = tavrix::EvaluateSet(
            Reader(), samples, tavrix::ESetKind::Digits, nullptr, unsigned(state.range(0)));
        benchmark::DoNotOptimize(report.correct);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(samples.size()));
}

}  // namespace

BENCHMARK_CAPTURE(PreparePage, digits_100, "digits-page-1.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LeptonicaYardstick, digits_100, "digits-page-1.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClassifyRegions, digits_100, "digits-page-1.png")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Evaluate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(ReadPage, digits_100, EReadCommand::Digits, "digits-page-1.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadPage, letters_100, EReadCommand::Characters, "letters-page-1.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LabelPage, digits_100, "digits-page-1.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LabelPage, letters_100, "letters-page-1.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeasurePageScale, digits_100, "digits-page-1.png")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(MeasurePageScale, letters_100, "letters-page-1.png")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
