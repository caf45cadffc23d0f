// Benchmarks of feature extraction: Extract with the shipped configuration (types 1 and 12,
// scale 2.0) on digit- and letter-sized regions of 40 x 50 pixels and on a 300 x 300
// region, over real handwritten letters, and every feature type alone on the 40 x 50 glyphs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "FeatureTestImages.h"
#include "core/ImageOps.h"
#include "features/FeatureExtractor.h"

namespace {

// Pen strokes of a given radius along parametric curves, ink 1.
class CGlyphPainter {
  public:
    CGlyphPainter(int rows, int cols) { m_image.init(rows, cols, true, 0); }
    template <typename Curve>
    void Stroke(Curve curve, double radius) {
        for (double t = 0; t <= 1; t += 0.002) {
            const auto [x, y] = curve(t);
            for (int r = int(y - radius); r <= int(y + radius) + 1; ++r)
                for (int c = int(x - radius); c <= int(x + radius) + 1; ++c)
                    if (r >= 0 && r < m_image.m_nRows && c >= 0 && c < m_image.m_nCols &&
                        (r - y) * (r - y) + (c - x) * (c - x) <= radius * radius)
                        m_image(r, c) = 1;
        }
    }
    ByteImage m_image;
};

using Point = std::pair<double, double>;

// Three glyphs of a page of handwriting, scaled to a box of cols x rows: a ring (the digit
// zero), a hook with a tail (a digit seven), and a bowl with a dot (a letter).
std::vector<ByteImage> Glyphs(int rows, int cols) {
    const double w = cols, h = rows, pen = std::max(1.5, std::min(w, h) / 12);
    std::vector<ByteImage> glyphs;
    CGlyphPainter zero(rows, cols);
    zero.Stroke(
        [&](double t) {
            return Point{w / 2 + (w / 2 - pen - 1) * std::cos(6.2832 * t),
                         h / 2 + (h / 2 - pen - 1) * std::sin(6.2832 * t)};
        },
        pen);
    glyphs.push_back(zero.m_image);
    CGlyphPainter seven(rows, cols);
    seven.Stroke(
        [&](double t) {
            return Point{pen + 1 + t * (w - 2 * pen - 2), pen + 1 + 4 * t};
        },
        pen);
    seven.Stroke(
        [&](double t) {
            return Point{w - pen - 1 - t * w * 0.5, pen + 5 + t * (h - 2 * pen - 6)};
        },
        pen);
    glyphs.push_back(seven.m_image);
    CGlyphPainter letter(rows, cols);
    letter.Stroke(
        [&](double t) {
            return Point{pen + 1 + t * (w - 2 * pen - 2),
                         h * 0.45 + (h * 0.45 - pen - 1) * std::sin(3.1416 * t)};
        },
        pen);
    letter.Stroke([&](double t) { return Point{w / 2 + t, h * 0.15 + t}; }, pen * 1.2);
    glyphs.push_back(letter.m_image);
    return glyphs;
}

void RunExtract(benchmark::State& state, int rows, int cols) {
    CFeatureExtractor fx({1, 12}, 2.0f);
    std::vector<ByteImage> glyphs = Glyphs(rows, cols);
    std::size_t k = 0;
    for (auto _ : state) {
        fx.Extract(&glyphs[k++ % glyphs.size()]);
        benchmark::DoNotOptimize(fx.m_vBuffer.begin());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ExtractShipped_40x50(benchmark::State& state) {
    RunExtract(state, 50, 40);
}
void BM_ExtractShipped_300x300(benchmark::State& state) {
    RunExtract(state, 300, 300);
}
BENCHMARK(BM_ExtractShipped_40x50);
BENCHMARK(BM_ExtractShipped_300x300);

// The shipped configuration over the first 2000 handwritten letters of the shared data.
void BM_ExtractShipped_HandwrittenLetters(benchmark::State& state) {
    std::vector<ByteImage> letters = tavrix::test::LoadLetterSamples(2000);
    if (letters.empty()) {
        state.SkipWithError("no letter samples in " TAVRIX_TEST_DATA_DIR);
        return;
    }
    CFeatureExtractor fx({1, 12}, 2.0f);
    std::size_t k = 0;
    for (auto _ : state) {
        fx.Extract(&letters[k++ % letters.size()]);
        benchmark::DoNotOptimize(fx.m_vBuffer.begin());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtractShipped_HandwrittenLetters);

// One feature method alone on the 40 x 50 glyphs (range(0) is the type number).
void BM_FeatureType_40x50(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    state.SetLabel(g_FeatureNames[type]);
    CFeatureExtractor fx;
    std::vector<ByteImage> glyphs = Glyphs(50, 40);
    (fx.*fx.m_pfnMethods[type])(&glyphs[0]);  // bases built on first use, outside the timing
    std::size_t k = 0;
    for (auto _ : state) {
        fx.m_nCount = 0;
        std::fill(fx.m_vBuffer.begin(), fx.m_vBuffer.begin() + FeatureValueCount(type), 0.0);
        benchmark::DoNotOptimize((fx.*fx.m_pfnMethods[type])(&glyphs[k++ % glyphs.size()]));
    }
}
BENCHMARK(BM_FeatureType_40x50)->DenseRange(0, kFeatureTypeCount - 1);

}  // namespace

BENCHMARK_MAIN();
