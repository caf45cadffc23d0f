// Reading every page of a TIFF of many tiny pages (8 x 8, one bit, as a fax or a hostile
// file has them) from 500 to 5 000 pages: the pages found in one pass over the directories,
// then each decoded from its own directory, so the time a page should stay flat as the file
// grows. Beside it, Leptonica's own one-pass reader of all the pages of the same bytes
// (pixaReadMemMultipageTiff), the yardstick of a linear read.
#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <vector>

#include "core/MultiPageImage.h"

using namespace tavrix;

namespace {

std::vector<std::uint8_t> TinyPages(int pages) {
    PIXA* pixa = pixaCreate(pages);
    for (int k = 0; k < pages; ++k) {
        PIX* pix = pixCreate(8, 8, 1);
        pixSetPixel(pix, k % 8, (k / 8) % 8, 1);
        pixaAddPix(pixa, pix, L_INSERT);
    }
    l_uint8* data = nullptr;
    size_t size = 0;
    pixaWriteMemMultipageTiff(&data, &size, pixa);
    pixaDestroy(&pixa);
    std::vector<std::uint8_t> bytes(data, data + size);
    lept_free(data);
    return bytes;
}

void BM_TiffPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    const std::vector<std::uint8_t> bytes = TinyPages(pages);
    for (auto _ : state) {
        const CPageFile file(bytes.data(), bytes.size());
        if (file.PageCount() != pages) state.SkipWithError("pages lost");
        CPageImage page;
        for (int k = 0; k < file.PageCount(); ++k) file.LoadPage(k, page);
        benchmark::DoNotOptimize(page.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_TiffPages)->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_LeptonicaTiffPages(benchmark::State& state) {
    const int pages = int(state.range(0));
    const std::vector<std::uint8_t> bytes = TinyPages(pages);
    for (auto _ : state) {
        PIXA* pixa = pixaReadMemMultipageTiff(bytes.data(), bytes.size());
        if (!pixa || pixaGetCount(pixa) != pages) state.SkipWithError("pages lost");
        pixaDestroy(&pixa);
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_LeptonicaTiffPages)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
