// Page preparation: from the file to the regions (decode, threshold, the 0/1 matrices,
// labelling) on the 100-digit sample page, against Leptonica's own decode, binarisation and
// 8-connected components of the same file in the same run.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <string>

#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "tests/support/PageLoad.h"

using namespace tavrix;

namespace {

const std::string kPage = std::string(TAVRIX_SAMPLES_DIR) + "/digits-page-1.png";

// The baseline run: the yardstick for Tavrix below, timing file reading, decoding, binarising,
// component search and the freeing of all three results.
void Leptonica(benchmark::State& state) {
    // Leptonica's own messages are turned off for the whole process, so a failure shows only
    // through SkipWithError.
    setMsgSeverity(L_SEVERITY_NONE);
    for (auto _ : state) {
        PIX* pix = pixRead(kPage.c_str());
        // Grey values below 180 become ink, so 179 is ink and 180 is background. A null from one
        // step passes down the chain to the single check on boxes.
        PIX* bin = pix ? pixConvertTo1(pix, 180) : nullptr;
        // With 8, pixels touching only at a corner belong to one component; the null argument asks
        // for boxes without component images.
        BOXA* boxes = bin ? pixConnComp(bin, nullptr, 8) : nullptr;
        if (!boxes) {
            state.SkipWithError("Leptonica cannot read the sample page");
            break;
        }
        benchmark::DoNotOptimize(boxaGetCount(boxes));
        boxaDestroy(&boxes);
        pixDestroy(&bin);
        pixDestroy(&pix);
    }
}

// The objects live inside the loop, so their allocation and release are timed, as Leptonica's are.
void Tavrix(benchmark::State& state) {
    for (auto _ : state) {
        CPageImage image;
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        CVector<SRegion> regions;
        // An empty string from LoadError means success. The || chain fixes the order: decoding
        // fills image, preparation fills binary and labels, and labelling needs both.
        if (!tavrix::test::LoadError(image, kPage).empty() ||
            !PrepareBinaryInput(image, binary, labels) || !LabelRegions(regions, labels, &binary)) {
            state.SkipWithError("the sample page cannot be prepared");
            break;
        }
        benchmark::DoNotOptimize(regions.m_pData);
    }
}

// The steps one at a time, to see where the time goes.
void DecodeOnly(benchmark::State& state) {
    for (auto _ : state) {
        CPageImage image;
        if (!tavrix::test::LoadError(image, kPage).empty())
            state.SkipWithError("cannot read the sample page");
        benchmark::DoNotOptimize(image.GetBits());
    }
}

// Preparation thresholds the image in place, so each iteration takes a fresh copy of the decoded
// page while the clock is stopped.
void BinariseOnly(benchmark::State& state) {
    CPageImage page;
    if (!tavrix::test::LoadError(page, kPage).empty())
        state.SkipWithError("cannot read the sample page");
    for (auto _ : state) {
        state.PauseTiming();
        CPageImage image = page;
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        state.ResumeTiming();
        PrepareBinaryInput(image, binary, labels);
        benchmark::DoNotOptimize(labels.m_pData);
    }
}

// Decoding and preparation happen once; labelling writes into its matrix, so each iteration
// restores it from page, untimed.
void LabelOnly(benchmark::State& state) {
    CPageImage image;
    CMatrix<unsigned char> binary;
    CMatrix<unsigned short> page;
    if (!tavrix::test::LoadError(image, kPage).empty() || !PrepareBinaryInput(image, binary, page))
        state.SkipWithError("cannot read the sample page");
    for (auto _ : state) {
        state.PauseTiming();
        CMatrix<unsigned short> labels = page;
        CVector<SRegion> regions;
        state.ResumeTiming();
        LabelRegions(regions, labels, &binary);
        benchmark::DoNotOptimize(regions.m_pData);
    }
}

}  // namespace

BENCHMARK(Leptonica)->Unit(benchmark::kMillisecond);
BENCHMARK(Tavrix)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BinariseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
