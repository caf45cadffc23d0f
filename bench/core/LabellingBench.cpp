// Labelling time per pixel on comb pages (teeth every other column standing on a bar at the
// bottom, the shape that makes the most merges) from 1000 to 16384 pixels wide, against an
// ordinary page of the same size: the 100-digit sample page, binarised, repeated in tiles.
// Label* times the labelling alone; Read* the whole way from a one-bit PNG held in memory
// to the regions (decode, threshold, the 0/1 matrices, labelling).
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Labelling.h"
#include "pipeline/BinaryInput.h"
#include "tests/support/PageLoad.h"

using namespace tavrix;

namespace {

constexpr int kBar = 4;

int HeightFor(int width) {
    return std::max(64, width / 4);
}

CMatrix<unsigned short> CombPage(int width) {
    const int height = HeightFor(width);
    CMatrix<unsigned short> m;
    m.init(height, width);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) m(i, j) = i >= height - kBar || j % 2 == 0;
    return m;
}

CMatrix<unsigned short> OrdinaryPage(int width) {
    static CMatrix<unsigned short> tile = [] {
        CPageImage image;
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        if (tavrix::test::LoadError(image, std::string(TAVRIX_SAMPLES_DIR) + "/digits-page-1.png")
                .empty())
            PrepareBinaryInput(image, binary, labels);
        return labels;
    }();
    CMatrix<unsigned short> m;
    if (tile.empty()) return m;
    const int height = HeightFor(width);
    m.init(height, width);
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) m(i, j) = tile(i % tile.m_nRows, j % tile.m_nCols);
    return m;
}

template <CMatrix<unsigned short> (*Make)(int)>
void Label(benchmark::State& state) {
    const CMatrix<unsigned short> page = Make(static_cast<int>(state.range(0)));
    if (page.empty()) {
        state.SkipWithError("the sample page cannot be read");
        return;
    }
    CMatrix<unsigned short> labels;
    CVector<SRegion> regions;
    for (auto _ : state) {
        state.PauseTiming();
        labels = page;
        state.ResumeTiming();
        LabelRegions(regions, labels);
        benchmark::DoNotOptimize(regions.m_pData);
    }
    // Shown as seconds per pixel: "1.5n" is 1.5 ns a pixel.
    state.counters["per_pixel"] = benchmark::Counter(
        double(page.elementCount()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["regions"] = regions.size();
}

// The page as a one-bit PNG in memory.
std::vector<std::uint8_t> Png(const CMatrix<unsigned short>& page) {
    std::vector<std::uint8_t> out;
    PIX* pix = pixCreate(page.m_nCols, page.m_nRows, 1);
    if (!pix) return out;
    for (int i = 0; i < page.m_nRows; ++i)
        for (int j = 0; j < page.m_nCols; ++j)
            if (page(i, j)) pixSetPixel(pix, j, i, 1);
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMem(&data, &size, pix, IFF_PNG) == 0) out.assign(data, data + size);
    lept_free(data);
    pixDestroy(&pix);
    return out;
}

template <CMatrix<unsigned short> (*Make)(int)>
void Read(benchmark::State& state) {
    const CMatrix<unsigned short> page = Make(static_cast<int>(state.range(0)));
    const std::vector<std::uint8_t> png = page.empty() ? std::vector<std::uint8_t>() : Png(page);
    if (png.empty()) {
        state.SkipWithError("the page cannot be made");
        return;
    }
    CVector<SRegion> regions;
    for (auto _ : state) {
        CPageImage image;
        CMatrix<unsigned char> binary;
        CMatrix<unsigned short> labels;
        if (!tavrix::test::LoadError(image, png.data(), png.size()).empty() ||
            !PrepareBinaryInput(image, binary, labels) || !LabelRegions(regions, labels)) {
            state.SkipWithError("the page cannot be read");
            break;
        }
        benchmark::DoNotOptimize(regions.m_pData);
    }
    state.counters["per_pixel"] = benchmark::Counter(
        double(page.elementCount()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["png_bytes"] = double(png.size());
}

void Widths(benchmark::internal::Benchmark* b) {
    for (int w : {1000, 2000, 4000, 8000, 16384}) b->Arg(w);
    b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_TEMPLATE(Label, CombPage)->Apply(Widths);
BENCHMARK_TEMPLATE(Label, OrdinaryPage)->Apply(Widths);
BENCHMARK_TEMPLATE(Read, CombPage)->Apply(Widths);
BENCHMARK_TEMPLATE(Read, OrdinaryPage)->Apply(Widths);

BENCHMARK_MAIN();
