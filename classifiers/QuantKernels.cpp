// Integer products of the quantised member, three ways: the plain loop; AVX2, which widens
// both sides to 16 bits (the weights as it loads them) and adds pairs of products with
// vpmaddwd (products of 8 and 7 bits with their pairs' sums fit 32 bits exactly, where the
// 8-bit vpmaddubsw would saturate); and AVX-512 VNNI, whose vpdpbusd adds four products of an
// unsigned and a signed byte into each 32-bit sum. Every variant keeps a block of rows and
// outputs in registers while it walks the inputs four at a time.
#include "classifiers/QuantKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/PerThread.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define TAVRIX_QUANT_X86 1
#include <immintrin.h>
#else
#define TAVRIX_QUANT_X86 0
#endif

namespace tavrix::qk {
namespace {

bool CpuHas(EQuantKernel k) {
#if TAVRIX_QUANT_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool vnni = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vnni");
    switch (k) {
        case EQuantKernel::kPlain:
            return true;
        case EQuantKernel::kAvx2:
            return avx2;
        case EQuantKernel::kVnni:
            return vnni;
    }
    return false;
#else
    return k == EQuantKernel::kPlain;
#endif
}

EQuantKernel Best() {
    if (CpuHas(EQuantKernel::kVnni)) return EQuantKernel::kVnni;
    if (CpuHas(EQuantKernel::kAvx2)) return EQuantKernel::kAvx2;
    return EQuantKernel::kPlain;
}

std::atomic<int> g_kernel{int(Best())};

void PlainProduct(const SPackedWeights& w, const std::uint8_t* X, int nRows, std::ptrdiff_t xStride,
                  std::int32_t* Y, std::ptrdiff_t yStride) {
    const int groups = w.nKPad / 4;
    for (int r = 0; r < nRows; ++r) {
        const std::uint8_t* x = X + r * xStride;
        std::int32_t* y = Y + r * yStride;
        for (int o = 0; o < w.nOutPad; ++o) {
            std::int32_t s = 0;
            for (int g = 0; g < groups; ++g) {
                const std::int8_t* wg = w.data.data() + (std::ptrdiff_t(g) * w.nOutPad + o) * 4;
                for (int t = 0; t < 4; ++t) s += std::int32_t(x[4 * g + t]) * std::int32_t(wg[t]);
            }
            y[o] = s;
        }
    }
}

#if TAVRIX_QUANT_X86
// Rows r0 .. r0+R-1, outputs o0 .. o0+7. x16 holds the rows widened to 16 bits (row r at
// x16 + r * nKPad); the packed weights are widened to 16 bits as they are read.
template <int R>
__attribute__((target("avx2"))) void Avx2Block(const std::int8_t* packed, int nOutPad, int groups,
                                               const std::int16_t* x16, std::ptrdiff_t xPitch,
                                               int o0, std::int32_t* Y, std::ptrdiff_t yStride) {
    __m256i lo[R], hi[R];
    for (int r = 0; r < R; ++r) lo[r] = hi[r] = _mm256_setzero_si256();
    for (int g = 0; g < groups; ++g) {
        const std::int8_t* wg = packed + (std::ptrdiff_t(g) * nOutPad + o0) * 4;
        const __m256i w0 =
            _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wg)));
        const __m256i w1 =
            _mm256_cvtepi8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wg + 16)));
        for (int r = 0; r < R; ++r) {
            std::int64_t four;
            std::memcpy(&four, x16 + r * xPitch + 4 * g, sizeof four);
            const __m256i x = _mm256_set1_epi64x(four);
            lo[r] = _mm256_add_epi32(lo[r], _mm256_madd_epi16(w0, x));
            hi[r] = _mm256_add_epi32(hi[r], _mm256_madd_epi16(w1, x));
        }
    }
    for (int r = 0; r < R; ++r) {
        // lo: outputs 0-3 as pairs of half sums, hi: 4-7; hadd gives 0 1 4 5 | 2 3 6 7.
        const __m256i h = _mm256_hadd_epi32(lo[r], hi[r]);
        const __m256i s = _mm256_permute4x64_epi64(h, 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Y + r * yStride + o0), s);
    }
}

__attribute__((target("avx2"))) void Avx2Product(const SPackedWeights& w, const std::uint8_t* X,
                                                 int nRows, std::ptrdiff_t xStride,
                                                 std::int32_t* Y, std::ptrdiff_t yStride) {
    // The rows widened once per call: the inner loop then fetches four inputs with one load.
    struct SWidenedRows;
    std::vector<std::int16_t>& x16 = PerThread<std::vector<std::int16_t>, SWidenedRows>();
    const std::ptrdiff_t pitch = w.nKPad;
    x16.resize(std::size_t(nRows) * std::size_t(pitch));
    for (int r = 0; r < nRows; ++r)
        for (int k = 0; k < w.nKPad; ++k) x16[std::size_t(r * pitch + k)] = X[r * xStride + k];
    const std::int8_t* packed = w.data.data();
    const int groups = w.nKPad / 4;
    constexpr int R = 4;
    int r = 0;
    for (; r + R <= nRows; r += R)
        for (int o = 0; o < w.nOutPad; o += 8)
            Avx2Block<R>(packed, w.nOutPad, groups, x16.data() + r * pitch, pitch, o,
                         Y + r * yStride, yStride);
    for (; r < nRows; ++r)
        for (int o = 0; o < w.nOutPad; o += 8)
            Avx2Block<1>(packed, w.nOutPad, groups, x16.data() + r * pitch, pitch, o,
                         Y + r * yStride, yStride);
}

#define TAVRIX_VNNI_TARGET __attribute__((target("avx512f,avx512bw,avx512vnni")))

// Rows r0 .. r0+R-1, outputs o0 .. o0 + 16 NB - 1.
template <int R, int NB>
TAVRIX_VNNI_TARGET void VnniBlock(const std::int8_t* packed, int nOutPad, int groups,
                                  const std::uint8_t* X, std::ptrdiff_t xStride, int o0,
                                  std::int32_t* Y, std::ptrdiff_t yStride) {
    __m512i acc[R][NB];
    for (int r = 0; r < R; ++r)
        for (int b = 0; b < NB; ++b) acc[r][b] = _mm512_setzero_si512();
    for (int g = 0; g < groups; ++g) {
        const std::int8_t* wg = packed + (std::ptrdiff_t(g) * nOutPad + o0) * 4;
        __m512i wv[NB];
        for (int b = 0; b < NB; ++b) wv[b] = _mm512_loadu_si512(wg + 64 * b);
        for (int r = 0; r < R; ++r) {
            std::int32_t four;
            std::memcpy(&four, X + r * xStride + 4 * g, sizeof four);
            const __m512i x = _mm512_set1_epi32(four);
            for (int b = 0; b < NB; ++b) acc[r][b] = _mm512_dpbusd_epi32(acc[r][b], x, wv[b]);
        }
    }
    for (int r = 0; r < R; ++r)
        for (int b = 0; b < NB; ++b)
            _mm512_storeu_si512(Y + r * yStride + o0 + 16 * b, acc[r][b]);
}

template <int R>
TAVRIX_VNNI_TARGET void VnniRows(const SPackedWeights& w, const std::uint8_t* X,
                                 std::ptrdiff_t xStride, std::int32_t* Y, std::ptrdiff_t yStride) {
    const int groups = w.nKPad / 4;
    int o = 0;
    for (; o + 32 <= w.nOutPad; o += 32)
        VnniBlock<R, 2>(w.data.data(), w.nOutPad, groups, X, xStride, o, Y, yStride);
    if (o < w.nOutPad) VnniBlock<R, 1>(w.data.data(), w.nOutPad, groups, X, xStride, o, Y, yStride);
}

TAVRIX_VNNI_TARGET void VnniProduct(const SPackedWeights& w, const std::uint8_t* X, int nRows,
                                    std::ptrdiff_t xStride, std::int32_t* Y,
                                    std::ptrdiff_t yStride) {
    constexpr int R = 6;
    int r = 0;
    for (; r + R <= nRows; r += R) VnniRows<R>(w, X + r * xStride, xStride, Y + r * yStride, yStride);
    for (; r < nRows; ++r) VnniRows<1>(w, X + r * xStride, xStride, Y + r * yStride, yStride);
}
#endif

}  // namespace

const char* KernelName(EQuantKernel kernel) {
    switch (kernel) {
        case EQuantKernel::kPlain:
            return "plain";
        case EQuantKernel::kAvx2:
            return "avx2";
        case EQuantKernel::kVnni:
            return "avx512-vnni";
    }
    return "?";
}

bool KernelAvailable(EQuantKernel kernel, std::string* why) {
    if (CpuHas(kernel)) return true;
    if (why) {
#if TAVRIX_QUANT_X86
        *why = kernel == EQuantKernel::kAvx2
                   ? "this processor has no AVX2"
                   : "this processor lacks AVX-512 F, BW or VNNI";
#else
        *why = "this build has only the plain kernel (not x86-64 with GCC or Clang)";
#endif
    }
    return false;
}

EQuantKernel ActiveKernel() {
    return EQuantKernel(g_kernel.load(std::memory_order_relaxed));
}

bool UseKernel(EQuantKernel kernel) {
    if (!CpuHas(kernel)) return false;
    g_kernel = int(kernel);
    return true;
}

void UseBestKernel() {
    g_kernel = int(Best());
}

void PackWeights(const std::int8_t* w, int nOut, int nK, SPackedWeights& packed) {
    packed.nOut = nOut;
    packed.nK = nK;
    packed.nOutPad = PadTo(nOut, 16);
    packed.nKPad = PadTo(nK, 4);
    const std::size_t n = std::size_t(packed.nOutPad) * std::size_t(packed.nKPad);
    packed.data.assign(n, 0);
    std::int8_t* bytes = packed.data.data();
    // Group g of four inputs of output o goes to (g * nOutPad + o) * 4; the last group of a
    // row keeps its zeros past nK. The groups are taken sixteen at a time (a cache line of
    // each row) for every output, so that both sides move through whole lines.
    const int whole = nK / 4;
    const std::size_t step = std::size_t(packed.nOutPad) * 4;
    constexpr int kTile = 16;
    for (int g0 = 0; g0 < whole; g0 += kTile) {
        const int g1 = std::min(whole, g0 + kTile);
        for (int o = 0; o < nOut; ++o) {
            const std::int8_t* row = w + std::size_t(o) * std::size_t(nK);
            std::int8_t* out = bytes + std::size_t(o) * 4;
            for (int g = g0; g < g1; ++g) std::memcpy(out + std::size_t(g) * step, row + 4 * g, 4);
        }
    }
    for (int o = 0; o < nOut; ++o)
        for (int k = 4 * whole; k < nK; ++k)
            bytes[std::size_t(whole) * step + std::size_t(o) * 4 + std::size_t(k % 4)] =
                w[std::size_t(o) * std::size_t(nK) + std::size_t(k)];
}

void Product(const SPackedWeights& w, const std::uint8_t* X, int nRows, std::ptrdiff_t xStride,
             std::int32_t* Y, std::ptrdiff_t yStride) {
    if (nRows <= 0 || w.nOutPad == 0) return;
#if TAVRIX_QUANT_X86
    switch (ActiveKernel()) {
        case EQuantKernel::kVnni:
            return VnniProduct(w, X, nRows, xStride, Y, yStride);
        case EQuantKernel::kAvx2:
            return Avx2Product(w, X, nRows, xStride, Y, yStride);
        case EQuantKernel::kPlain:
            break;
    }
#endif
    PlainProduct(w, X, nRows, xStride, Y, yStride);
}

}  // namespace tavrix::qk
