// Perceptron inner loops, built twice on x86-64 with g++ (baseline and AVX2, chosen at
// load time). No fused multiply-add: every product and sum is rounded as in the plain loop.
// The forward pass runs four neurons at a time so that four sums advance together; the
// panel forward pass of many rows runs six neurons over eight rows side by side and leaves
// out the columns of a panel that are zero in all its rows.
#include "classifiers/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "classifiers/Finite.h"
#include "core/PerThread.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TAVRIX_KERNEL __attribute__((target_clones("avx2", "default")))
#define TAVRIX_INLINE __attribute__((always_inline)) inline
#define TAVRIX_AVX2_FORWARD 1
#include <immintrin.h>
#else
#define TAVRIX_KERNEL
#define TAVRIX_INLINE inline
#define TAVRIX_AVX2_FORWARD 0
#endif

namespace tavrix::kernels {
namespace {

inline double Logistic(double net) {
    if (net < -100.0) return 0.0;
    if (net > 50.0) return 1.0;
    return 1.0 / (1.0 + std::exp(-net));
}

inline double Clamp(double y, double m) {
    const double t = y > m ? y : m;
    return t >= 1.0 - m ? 1.0 - m : t;
}

#if TAVRIX_AVX2_FORWARD
// Sums of neurons j0 .. j0+nRows-1 (row-major W) over inputs from, added to s[].
inline void ScalarRows(const double* W, const double* a, int j0, int nRows, int cols, int from,
                       double* s) {
    for (int r = 0; r < nRows; ++r) {
        const double* w = W + std::ptrdiff_t(j0 + r) * cols;
        for (int i = from; i < cols; ++i) s[r] += w[i] * a[i];
    }
}

// Sums of eight neurons j .. j+7 at once: four inputs of four rows are transposed so that
// each vector lane holds one neuron; every lane adds its products in input order. The
// inputs past the last multiple of four are added lane by lane afterwards.
__attribute__((target("avx2"))) void EightRowSums(const double* W, const double* a, int j, int cols,
                                                  double* s) {
    const double* w[8];
    for (int r = 0; r < 8; ++r) w[r] = W + std::ptrdiff_t(j + r) * cols;
    __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
    const int cols4 = cols & ~3;
    for (int i = 0; i < cols4; i += 4) {
        __m256d col[2][4];
        for (int h = 0; h < 2; ++h) {
            const __m256d r0 = _mm256_loadu_pd(w[4 * h] + i);
            const __m256d r1 = _mm256_loadu_pd(w[4 * h + 1] + i);
            const __m256d r2 = _mm256_loadu_pd(w[4 * h + 2] + i);
            const __m256d r3 = _mm256_loadu_pd(w[4 * h + 3] + i);
            const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
            const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
            const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
            const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
            col[h][0] = _mm256_permute2f128_pd(t0, t2, 0x20);
            col[h][1] = _mm256_permute2f128_pd(t1, t3, 0x20);
            col[h][2] = _mm256_permute2f128_pd(t0, t2, 0x31);
            col[h][3] = _mm256_permute2f128_pd(t1, t3, 0x31);
        }
        for (int t = 0; t < 4; ++t) {
            const __m256d x = _mm256_broadcast_sd(a + i + t);
            lo = _mm256_add_pd(lo, _mm256_mul_pd(col[0][t], x));
            hi = _mm256_add_pd(hi, _mm256_mul_pd(col[1][t], x));
        }
    }
    _mm256_storeu_pd(s, lo);
    _mm256_storeu_pd(s + 4, hi);
    ScalarRows(W, a, j, 8, cols, cols4, s);
}
#endif

}  // namespace

TAVRIX_KERNEL
void LayerForward(const double* __restrict W, const double* __restrict a,
                  const double* __restrict b, double* __restrict out, int rowBegin, int rowEnd,
                  int cols, double clamp) {
    const int rows = rowEnd;
    int j = rowBegin;
#if TAVRIX_AVX2_FORWARD
    if (__builtin_cpu_supports("avx2")) {
        for (; j + 8 <= rows; j += 8) {
            double s[8];
            EightRowSums(W, a, j, cols, s);
            for (int r = 0; r < 8; ++r) out[j + r] = Logistic(s[r] + b[j + r]);
        }
    }
#endif
    for (; j + 4 <= rows; j += 4) {
        const double* w0 = W + std::ptrdiff_t(j) * cols;
        const double* w1 = w0 + cols;
        const double* w2 = w1 + cols;
        const double* w3 = w2 + cols;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int i = 0; i < cols; ++i) {
            const double x = a[i];
            s0 += w0[i] * x;
            s1 += w1[i] * x;
            s2 += w2[i] * x;
            s3 += w3[i] * x;
        }
        out[j] = Logistic(s0 + b[j]);
        out[j + 1] = Logistic(s1 + b[j + 1]);
        out[j + 2] = Logistic(s2 + b[j + 2]);
        out[j + 3] = Logistic(s3 + b[j + 3]);
    }
    for (; j < rows; ++j) {
        const double* w = W + std::ptrdiff_t(j) * cols;
        double s = 0.0;
        for (int i = 0; i < cols; ++i) s += w[i] * a[i];
        out[j] = Logistic(s + b[j]);
    }
    if (clamp != 0.0)
        for (j = rowBegin; j < rows; ++j) out[j] = Clamp(out[j], clamp);
}

namespace {

// The prepared input of the PanelForward calls that are given whole panels.
struct SColumnsTag;  // the panels of the one-member pass, per thread

// True when the kPanelRows values at x are all +0 or -0.
TAVRIX_INLINE bool ZeroColumn(const double* x) {
    std::uint64_t any = 0;
    for (int t = 0; t < kPanelRows; ++t) {
        std::uint64_t u;
        std::memcpy(&u, x + t, sizeof u);
        any |= u;
    }
    return (any & ~(std::uint64_t(1) << 63)) == 0;
}

// Both helpers are inlined into each build of PanelForward, so each gets its vector units.
// Sums of G neurons (rows of w) over m columns of one panel, column k of p being input
// idx[k] (increasing): s[g][t] starts at 0 and adds w[g][idx[k]] * p[k][t] for k = 0 ..
// m-1, the order of the one-row loops above. The lanes t are independent, which is what lets
// the compiler vectorise across rows.
template <int G>
TAVRIX_INLINE void PanelSums(const double* const* w, const double* __restrict p, const int* idx,
                             int m, double (&s)[G][kPanelRows]) {
    for (int g = 0; g < G; ++g)
        for (int t = 0; t < kPanelRows; ++t) s[g][t] = 0.0;
    for (int k = 0; k < m; ++k) {
        const int i = idx[k];
        const double* x = p + std::ptrdiff_t(k) * kPanelRows;
        for (int g = 0; g < G; ++g) {
            const double wi = w[g][i];
            for (int t = 0; t < kPanelRows; ++t) s[g][t] += wi * x[t];
        }
    }
}

#if TAVRIX_AVX2_FORWARD
// PanelSums with the eight sums of a neuron in two vectors, plus the bias: every lane adds
// its products in column order, as the plain loop does.
template <int G>
__attribute__((target("avx2"))) void PanelNetsAvx2(const double* const* w, const double* p,
                                                   const int* idx, int m, const double* bias,
                                                   double* o) {
    static_assert(kPanelRows == 8);
    __m256d lo[G], hi[G];
    const double* wg[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        lo[g] = hi[g] = _mm256_setzero_pd();
        wg[g] = w[g];
    }
    for (int k = 0; k < m; ++k) {
        const std::ptrdiff_t i = idx[k];
        const __m256d x0 = _mm256_loadu_pd(p + std::ptrdiff_t(k) * 8);
        const __m256d x1 = _mm256_loadu_pd(p + std::ptrdiff_t(k) * 8 + 4);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            const __m256d wi = _mm256_broadcast_sd(wg[g] + i);
            lo[g] = _mm256_add_pd(lo[g], _mm256_mul_pd(wi, x0));
            hi[g] = _mm256_add_pd(hi[g], _mm256_mul_pd(wi, x1));
        }
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        const __m256d b = _mm256_set1_pd(bias[g]);
        _mm256_storeu_pd(o + 8 * g, _mm256_add_pd(lo[g], b));
        _mm256_storeu_pd(o + 8 * g + 4, _mm256_add_pd(hi[g], b));
    }
}

// The same with the eight sums of a neuron in one 512-bit vector: each lane's products are
// added in the same order, so every sum has the same bits as in PanelNetsAvx2 and the plain
// loop; only the number of instructions halves.
template <int G>
__attribute__((target("avx512f"))) void PanelNets512(const double* const* w, const double* p,
                                                     const int* idx, int m, const double* bias,
                                                     double* o) {
    static_assert(kPanelRows == 8);
    __m512d s[G];
    const double* wg[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        s[g] = _mm512_setzero_pd();
        wg[g] = w[g];
    }
    for (int k = 0; k < m; ++k) {
        const std::ptrdiff_t i = idx[k];
        const __m512d x = _mm512_loadu_pd(p + std::ptrdiff_t(k) * 8);
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g)
            s[g] = _mm512_add_pd(s[g], _mm512_mul_pd(_mm512_set1_pd(wg[g][i]), x));
    }
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g)
        _mm512_storeu_pd(o + 8 * g, _mm512_add_pd(s[g], _mm512_set1_pd(bias[g])));
}
#endif

// Which vector variant of the sums a processor runs.
enum class EPanelVectors { Plain, Avx2, Avx512 };

template <int G>
TAVRIX_INLINE void PanelGroup(const double* W, const double* b, const double* in, double* out,
                              int nPanels, int j, int rows, int cols, const SPanelInput& columns,
                              [[maybe_unused]] EPanelVectors vectors) {
    const double* w[G];
    for (int g = 0; g < G; ++g) w[g] = W + std::ptrdiff_t(j + g) * cols;
    // The group's weights are read here and stay in the cache for the sums.
    const bool skip = AllFinite64(w[0], std::size_t(G) * std::size_t(cols));
    // The next group's weights (those past the layer's end are not asked for) are fetched
    // into the cache a share at a time while this group's sums run.
    const double* next = w[0] + std::ptrdiff_t(G) * cols;
    const std::ptrdiff_t ahead = std::min<std::ptrdiff_t>(std::ptrdiff_t(4) * cols,
                                                          std::ptrdiff_t(rows - j - G) * cols);
    const std::ptrdiff_t share = (ahead + nPanels - 1) / nPanels;
    for (int q = 0; q < nPanels; ++q) {
        for (std::ptrdiff_t k = q * share; k < std::min(ahead, (q + 1) * share); k += 8)
            __builtin_prefetch(next + k);
        const double* p =
            skip ? columns.values[std::size_t(q)] : in + std::ptrdiff_t(q) * cols * kPanelRows;
        double* o = out + (std::ptrdiff_t(q) * rows + j) * kPanelRows;
        const int* idx = skip ? columns.which[std::size_t(q)] : columns.all.data();
        const int m = skip ? columns.count[std::size_t(q)] : cols;
#if TAVRIX_AVX2_FORWARD
        if (vectors == EPanelVectors::Avx512) {
            PanelNets512<G>(w, p, idx, m, b + j, o);
            continue;
        }
        if (vectors == EPanelVectors::Avx2) {
            PanelNetsAvx2<G>(w, p, idx, m, b + j, o);
            continue;
        }
#endif
        double s[G][kPanelRows];
        PanelSums<G>(w, p, idx, m, s);
        for (int g = 0; g < G; ++g)
            for (int t = 0; t < kPanelRows; ++t) o[g * kPanelRows + t] = s[g][t] + b[j + g];
    }
}

}  // namespace

namespace {

// Sizes the lists of in for n rows of cols values; the panels are left to the caller.
void ShapeInput(SPanelInput& in, int n, int cols) {
    const int nPanels = (n + kPanelRows - 1) / kPanelRows;
    in.n = n;
    in.cols = cols;
    in.nPanels = nPanels;
    in.index.resize(std::size_t(nPanels) * std::size_t(cols));
    in.count.resize(std::size_t(nPanels));
    in.packed.resize(std::size_t(nPanels) * std::size_t(cols) * kPanelRows);
    in.values.resize(std::size_t(nPanels));
    in.which.resize(std::size_t(nPanels));
    if (in.all.size() < std::size_t(cols)) {
        in.all.resize(std::size_t(cols));
        for (int i = 0; i < cols; ++i) in.all[std::size_t(i)] = i;
    }
}

// Panel q keeps m of its columns: a panel that keeps them all is read where it is.
void KeepColumns(SPanelInput& in, int q, int m) {
    const bool whole = m == in.cols;
    in.count[std::size_t(q)] = m;
    in.values[std::size_t(q)] =
        whole ? in.pPanels + std::ptrdiff_t(q) * in.cols * kPanelRows
              : in.packed.data() + std::ptrdiff_t(q) * in.cols * kPanelRows;
    in.which[std::size_t(q)] = whole ? in.all.data() : in.index.data() + std::ptrdiff_t(q) * in.cols;
}

}  // namespace

TAVRIX_KERNEL
void PreparePanels(const double* __restrict X, int n, std::ptrdiff_t xStride, int cols,
                   SPanelInput& in) {
    ShapeInput(in, n, cols);
    const int nPanels = in.nPanels;
    in.ownPanels.resize(std::size_t(nPanels) * std::size_t(cols) * kPanelRows);
    in.pPanels = in.ownPanels.data();
    if (n % kPanelRows) in.zeroRow.assign(std::size_t(cols), 0.0);
    for (int q = 0; q < nPanels; ++q) {
        // The panel's rows; those past n read a row of zeros.
        const double* x[kPanelRows];
        const int live = std::min(kPanelRows, n - q * kPanelRows);
        for (int t = 0; t < kPanelRows; ++t)
            x[t] = t < live ? X + std::ptrdiff_t(q * kPanelRows + t) * xStride : in.zeroRow.data();
        double* __restrict p = in.ownPanels.data() + std::ptrdiff_t(q) * cols * kPanelRows;
        double* __restrict packed = in.packed.data() + std::ptrdiff_t(q) * cols * kPanelRows;
        int* __restrict idx = in.index.data() + std::ptrdiff_t(q) * cols;
        int m = 0;
        for (int i = 0; i < cols; ++i) {
            double v[kPanelRows];
            for (int t = 0; t < kPanelRows; ++t) v[t] = x[t][i];
            double* dst = p + std::ptrdiff_t(i) * kPanelRows;
            double* kept = packed + std::ptrdiff_t(m) * kPanelRows;
            for (int t = 0; t < kPanelRows; ++t) {
                dst[t] = v[t];
                kept[t] = v[t];
            }
            idx[m] = i;
            m += !ZeroColumn(v);
        }
        KeepColumns(in, q, m);
    }
}

TAVRIX_KERNEL
void PanelForward(const double* __restrict W, const double* __restrict b, const SPanelInput& in,
                  double* __restrict out, int rows, double clamp) {
#if TAVRIX_AVX2_FORWARD
    const EPanelVectors vectors = __builtin_cpu_supports("avx512f") ? EPanelVectors::Avx512
                                  : __builtin_cpu_supports("avx2")  ? EPanelVectors::Avx2
                                                                    : EPanelVectors::Plain;
#else
    const EPanelVectors vectors = EPanelVectors::Plain;
#endif
    const int nPanels = in.nPanels, n = in.n, cols = in.cols;
    if (nPanels < 1) return;
    const double* panels = in.pPanels;
    // Six neurons at a time: their twelve sums and a column's two halves fill the vector
    // registers, and each panel is read once for six neurons.
    int j = 0;
    for (; j + 6 <= rows; j += 6)
        PanelGroup<6>(W, b, panels, out, nPanels, j, rows, cols, in, vectors);
    if (rows - j >= 4) {
        PanelGroup<4>(W, b, panels, out, nPanels, j, rows, cols, in, vectors);
        j += 4;
    }
    // The last one to three neurons as one group: more sums in flight than one at a time.
    if (rows - j == 3) PanelGroup<3>(W, b, panels, out, nPanels, j, rows, cols, in, vectors);
    if (rows - j == 2) PanelGroup<2>(W, b, panels, out, nPanels, j, rows, cols, in, vectors);
    if (rows - j == 1) PanelGroup<1>(W, b, panels, out, nPanels, j, rows, cols, in, vectors);
    // The nets are all written: now the logistic and the clamp, value by value; the rows
    // past n of the last panel become zeros, as they came in.
    for (int q = 0; q < nPanels; ++q) {
        const int live = std::min(kPanelRows, n - q * kPanelRows);
        double* o = out + std::ptrdiff_t(q) * rows * kPanelRows;
        for (int j2 = 0; j2 < rows; ++j2, o += kPanelRows) {
            for (int t = 0; t < live; ++t) {
                const double y = Logistic(o[t]);
                o[t] = clamp != 0.0 ? Clamp(y, clamp) : y;
            }
            for (int t = live; t < kPanelRows; ++t) o[t] = 0.0;
        }
    }
}

TAVRIX_KERNEL
void PanelForward(const double* __restrict W, const double* __restrict b,
                  const double* __restrict in, double* __restrict out, int n, int rows, int cols,
                  double clamp) {
    if (n < 1) return;
    // The columns each panel sums over, found in the panels where they are.
    SPanelInput& columns = PerThread<SPanelInput, SColumnsTag>();
    ShapeInput(columns, n, cols);
    columns.pPanels = in;
    for (int q = 0; q < columns.nPanels; ++q) {
        const double* p = in + std::ptrdiff_t(q) * cols * kPanelRows;
        int zeros = 0;
        for (int i = 0; i < cols; ++i) zeros += ZeroColumn(p + std::ptrdiff_t(i) * kPanelRows);
        if (zeros) {
            int* idx = columns.index.data() + std::ptrdiff_t(q) * cols;
            double* packed = columns.packed.data() + std::ptrdiff_t(q) * cols * kPanelRows;
            int m = 0;
            for (int i = 0; i < cols; ++i) {
                const double* x = p + std::ptrdiff_t(i) * kPanelRows;
                std::memcpy(packed + std::ptrdiff_t(m) * kPanelRows, x, sizeof(double) * kPanelRows);
                idx[m] = i;
                m += !ZeroColumn(x);
            }
        }
        KeepColumns(columns, q, cols - zeros);
    }
    PanelForward(W, b, columns, out, rows, clamp);
}

TAVRIX_KERNEL
void AddScaledRow(double* __restrict acc, const double* __restrict w, double dv, int n) {
    for (int j = 0; j < n; ++j) acc[j] += dv * w[j];
}

TAVRIX_KERNEL
void UpdateRow(double* __restrict w, double* __restrict dw, const double* __restrict a, double ed,
               double alpha, int n) {
    for (int j = 0; j < n; ++j) {
        const double delta = ed * a[j] + alpha * dw[j];
        dw[j] = delta;
        w[j] += delta;
    }
}

}  // namespace tavrix::kernels
