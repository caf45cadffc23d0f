// Convolutional member kernels. The AVX2 convolution keeps a block of output rows of
// several channels in registers while it walks the inputs; the plain one computes each
// output value alone. Both add the products of a value in the same order, without fused
// multiply-add, so they agree bit for bit.
#include "classifiers/ConvKernels.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 functions carry their own target attribute, so the file builds for plain x86-64 and the
// choice between the variants falls at run time; on other platforms the intrinsics are not
// compiled.
#define TAVRIX_CONV_AVX2 1
#include <immintrin.h>
#else
#define TAVRIX_CONV_AVX2 0
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The compiler emits a version for each target and the loader picks one by CPU, so ForcePlain has
// no effect on DenseT. Naming avx2 alone leaves fused multiply-add off, which would change the
// rounding.
#define TAVRIX_DENSE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TAVRIX_DENSE_CLONES
#endif

namespace tavrix::convk {
namespace {

// Read at each Conv3x3 call, so a change takes effect from the next call; atomic because kernels
// may run on other threads.
std::atomic<bool> g_forcePlain{false};

bool CpuHasAvx2() {
#if TAVRIX_CONV_AVX2
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// The kernel is not flipped, and the zero border replaces bounds checks: output (0, 0) reads
// padded rows and columns 0 to 2, of which row 0 and column 0 are border.
void PlainConv(const float* in, int nIn, int S, const float* w, int o0, int o1, float* out) {
    const int P = S + 2;
    for (int o = o0; o < o1; ++o) {
        const float* wo = w + std::ptrdiff_t(o) * nIn * 9;
        float* dst = out + std::ptrdiff_t(o) * S * S;
        for (int y = 0; y < S; ++y)
            for (int x = 0; x < S; ++x) {
                // One running sum spans all input channels. Subtotals per channel would round
                // differently and break the bit match with Avx2ConvBlock.
                float s = 0.0f;
                for (int c = 0; c < nIn; ++c) {
                    const float* plane = in + std::ptrdiff_t(c) * P * P;
                    const float* wc = wo + c * 9;
                    for (int ky = 0; ky < 3; ++ky)
                        for (int kx = 0; kx < 3; ++kx)
                            s += wc[ky * 3 + kx] * plane[(y + ky) * P + x + kx];
                }
                dst[y * S + x] = s;
            }
    }
}

#if TAVRIX_CONV_AVX2
// Output channels o0 .. o0+B-1, all rows; V vectors of eight values make one row (S = 8 V).
template <int V, int B>
__attribute__((target("avx2"))) void Avx2ConvBlock(const float* in, int nIn, int S, const float* w,
                                                   int o0, float* out) {
    const int P = S + 2;
    for (int y = 0; y < S; ++y) {
        __m256 acc[B][V];
        for (int b = 0; b < B; ++b)
            for (int v = 0; v < V; ++v) acc[b][v] = _mm256_setzero_ps();
        for (int c = 0; c < nIn; ++c) {
            const float* plane = in + std::ptrdiff_t(c) * P * P;
            for (int ky = 0; ky < 3; ++ky) {
                const float* row = plane + (y + ky) * P;
                for (int kx = 0; kx < 3; ++kx) {
                    __m256 xin[V];
                    // The start is unaligned for most kx, hence loadu. The last load ends at kx +
                    // S, at most P: for S = 8 and kx = 2 it takes columns 2 to 9 of 10.
                    for (int v = 0; v < V; ++v) xin[v] = _mm256_loadu_ps(row + kx + 8 * v);
                    for (int b = 0; b < B; ++b) {
                        const __m256 wb =
                            _mm256_set1_ps(w[(std::ptrdiff_t(o0 + b) * nIn + c) * 9 + ky * 3 + kx]);
                        for (int v = 0; v < V; ++v)
                            acc[b][v] = _mm256_add_ps(acc[b][v], _mm256_mul_ps(wb, xin[v]));
                    }
                }
            }
        }
        for (int b = 0; b < B; ++b)
            for (int v = 0; v < V; ++v)
                _mm256_storeu_ps(out + std::ptrdiff_t(o0 + b) * S * S + y * S + 8 * v, acc[b][v]);
    }
}

template <int V>
void Avx2Conv(const float* in, int nIn, int S, const float* w, int nOut, float* out) {
    // B * V is 8 for V = 1, 2 and 4, so the sums take 8 registers; with V inputs and one weight
    // that is at most 13 of the 16 that AVX2 has.
    constexpr int B = V >= 4 ? 2 : 8 / V;
    int o = 0;
    for (; o + B <= nOut; o += B) Avx2ConvBlock<V, B>(in, nIn, S, w, o, out);
    // Channels that do not fill a block go one at a time: with V = 1 and nOut = 10, the first loop
    // takes 0 to 7 and this one 8 and 9.
    for (; o < nOut; ++o) Avx2ConvBlock<V, 1>(in, nIn, S, w, o, out);
}
#endif

}  // namespace

void ForcePlain(bool plain) {
    g_forcePlain = plain;
}

bool UsingAvx2() {
    return CpuHasAvx2() && !g_forcePlain;
}

void Conv3x3(const float* in, int nIn, int S, const float* w, int nOut, float* out) {
#if TAVRIX_CONV_AVX2
    if (UsingAvx2()) {
        // The template needs V at compile time, so just the sides of 1, 2 or 4 vectors have a
        // case; a side of 4, for example, goes to PlainConv.
        switch (S) {
            case 8:
                return Avx2Conv<1>(in, nIn, S, w, nOut, out);
            case 16:
                return Avx2Conv<2>(in, nIn, S, w, nOut, out);
            case 32:
                return Avx2Conv<4>(in, nIn, S, w, nOut, out);
            default:
                break;
        }
    }
#endif
    PlainConv(in, nIn, S, w, 0, nOut, out);
}

// The pad border is skipped and not cleared, so the caller must zero it beforehand. With pad 1 and
// dstPitch H + 2, pooled value (0, 0) lands at index dstPitch + 1.
void PoolBiasRelu(const float* conv, int nOut, int S, const float* bias, float* dst, int dstPlane,
                  int dstPitch, int pad) {
    const int H = S / 2;
    for (int o = 0; o < nOut; ++o) {
        const float* src = conv + std::ptrdiff_t(o) * S * S;
        float* d = dst + std::ptrdiff_t(o) * dstPlane + pad * dstPitch + pad;
        const float b = bias[o];
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < H; ++x) {
                const float* p = src + 2 * y * S + 2 * x;
                const float m =
                    std::max(std::max(p[0] + b, p[1] + b), std::max(p[S] + b, p[S + 1] + b));
                d[y * dstPitch + x] = m > 0.0f ? m : 0.0f;
            }
    }
}

// With the weights transposed, the inner loop adds one input's products to nOut independent sums,
// so it vectorises without reordering the additions of any sum. The restrict qualifiers require
// that out overlaps none of the inputs.
TAVRIX_DENSE_CLONES
void DenseT(const float* __restrict WT, const float* __restrict b, const float* __restrict x,
            int nRows, int nIn, int nOut, float* __restrict out, bool relu) {
    constexpr int kRowBlock = 8;  // rows that share one pass over the weights
    for (int r0 = 0; r0 < nRows; r0 += kRowBlock) {
        const int r1 = std::min(nRows, r0 + kRowBlock);
        for (int r = r0; r < r1; ++r)
            std::fill(out + std::ptrdiff_t(r) * nOut, out + std::ptrdiff_t(r + 1) * nOut, 0.0f);
        for (int i = 0; i < nIn; ++i) {
            const float* wi = WT + std::ptrdiff_t(i) * nOut;
            for (int r = r0; r < r1; ++r) {
                const float xi = x[std::ptrdiff_t(r) * nIn + i];
                float* acc = out + std::ptrdiff_t(r) * nOut;
                for (int j = 0; j < nOut; ++j) acc[j] += wi[j] * xi;
            }
        }
        for (int r = r0; r < r1; ++r) {
            float* acc = out + std::ptrdiff_t(r) * nOut;
            for (int j = 0; j < nOut; ++j) {
                const float v = acc[j] + b[j];
                // Written as a negated comparison so that a NaN becomes 0 under relu; without relu
                // it passes through.
                acc[j] = relu && !(v > 0.0f) ? 0.0f : v;
            }
        }
    }
}

}  // namespace tavrix::convk
