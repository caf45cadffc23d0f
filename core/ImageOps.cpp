// Crop, resize and resampling of byte images. Both resamplers share one bilinear rule: the
// target position (x, y) maps to (x / s, y / s) in the source, the lower neighbours are the
// truncated coordinates and the upper ones are clamped to the last row and column.
#include "core/ImageOps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/PerThread.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// The resampler and the mean have a copy for processors with AVX2 beside the plain one,
// chosen at the call: the same operations in the same order on wider vectors (no
// multiply-add is formed). The choice is an ordinary test, not a resolver run while the
// program is loaded, which sanitizers cannot follow.
#if defined(__x86_64__) && defined(__GNUC__)
#define TAVRIX_WIDE_COPY 1
#define TAVRIX_BODY __attribute__((always_inline)) inline
#else
#define TAVRIX_WIDE_COPY 0
#define TAVRIX_BODY inline
#endif

namespace tavrix {

namespace {

inline int Truncate(double a) {
    return static_cast<int>(a);
}

// The shared bilinear rule at target position (x, y) for scale s.
inline double Bilinear(const ByteImage& src, double s, int x, int y) {
    const int W = src.m_nCols, H = src.m_nRows;
    const double fy = y / s;
    const int r0 = Truncate(fy);
    const int r1 = std::min(H - 1, r0 + 1);
    const double dy = fy - r0;
    const double fx = x / s;
    const int c0 = Truncate(fx);
    const int c1 = std::min(W - 1, c0 + 1);
    const double dx = fx - c0;
    const double a = src(r0, c0) * (1 - dy) + src(r1, c0) * dy;
    const double b = src(r0, c1) * (1 - dy) + src(r1, c1) * dy;
    return a * (1 - dx) + b * dx;
}

}  // namespace

bool Crop(ByteImage& source, int left, int top, int right, int bottom, ByteImage* target) {
    if (!target && source.m_bSharedData) return false;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, source.m_nCols);
    bottom = std::min(bottom, source.m_nRows);
    if (left == 0 && top == 0 && right == source.m_nCols && bottom == source.m_nRows) {
        if (target) target->copy(&source, false);
        return true;
    }
    const int w = right - left, h = bottom - top;
    if (w < 1 || h < 1) {
        if (target) target->init(0, 0, false, 0);
        return false;
    }
    ByteImage temp;
    ByteImage& out = target ? *target : temp;
    RequireAllocated(out.init(h, w, false, 0));
    out.m_nImageType = source.m_nImageType;
    for (int i = 0; i < h; ++i) std::copy_n(source[top + i] + left, w, out[i]);
    if (!target) source.copy(&temp, false);
    return true;
}

bool ScaleTo(ByteImage& source, int newCols, int newRows, ByteImage* target,
             unsigned char fillValue) {
    if (!target && source.m_bSharedData) return false;
    ByteImage temp;
    ByteImage& out = target ? *target : temp;
    RequireAllocated(out.init(newRows, newCols, true, fillValue));
    out.m_nImageType = source.m_nImageType;
    if (newCols < 3 || newRows < 3 || source.empty()) return false;
    const int W = source.m_nCols, H = source.m_nRows;
    const double sx = double(newCols) / W, sy = double(newRows) / H;
    if (std::fabs(sx - 1) < 0.01 && std::fabs(sy - 1) < 0.01) {
        if (target) target->copy(&source, false);
        return true;
    }
    const double s = std::min(sx, sy);
    const double sw = W * s, sh = H * s;
    const int x0 = Truncate((newCols - sw) * 0.5), y0 = Truncate((newRows - sh) * 0.5);
    const int nh = Truncate(sh + 0.5), nw = Truncate(sw + 0.5);
    for (int y = 0; y < nh; ++y) {
        unsigned char* row = out[y0 + y];
        for (int x = 0; x < nw; ++x)
            row[x0 + x] = static_cast<unsigned char>(Truncate(Bilinear(source, s, x, y) + 0.5));
    }
    if (!target) source.copy(&temp, false);
    return true;
}

std::unique_ptr<double[]> SampleToGrid(const ByteImage& source, int gridWidth, int gridHeight,
                                       int invert) {
    const int n = std::max(gridWidth, 0) * std::max(gridHeight, 0);
    auto grid = std::make_unique<double[]>(n);  // value-initialised: all 0
    if (n > 0) SampleToGridInto(source, gridWidth, gridHeight, invert, grid.get());
    return grid;
}

// The bilinear terms that depend only on the column or only on the row are computed once per
// column and row instead of per cell: the same operations on the same operands, so the same
// values as the rule read cell by cell. A cell whose four source pixels are zero is zero
// (+0: products of zero and the non-negative weights, summed), so without invert only the
// cells between the first and the last cell touching ink in their two source rows are
// computed; the grid already holds the zeros of the others.
namespace {

// One grid row from the column terms t: row[x] = t[c0[x]] ex[x] + t[c1[x]] dx[x], or 1 minus
// that with invert, for x = first .. last.
TAVRIX_BODY void ColumnTermRowPlain(const double* t, const int* c0, const int* c1,
                                    const double* ex, const double* dx, int first, int last,
                                    int invert, double* row) {
    for (int x = first; x <= last; ++x) {
        const double v = t[c0[x]] * ex[x] + t[c1[x]] * dx[x];
        row[x] = invert ? 1 - v : v;
    }
}

// The first nonzero byte of p[0 .. n-1] (n when there is none), and the last one of
// p[lo .. n-1] when p[lo] is nonzero: eight bytes at a time, the lowest address in the low
// byte of the word (the order of the processor's loads being undone where it differs).
inline std::uint64_t Bytes8(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

inline int FirstNonzero(const unsigned char* p, int n) {
    int k = 0;
    for (; k + 8 <= n; k += 8)
        if (const std::uint64_t w = Bytes8(p + k)) return k + __builtin_ctzll(w) / 8;
    while (k < n && p[k] == 0) ++k;
    return k;
}

inline int LastNonzero(const unsigned char* p, int lo, int n) {
    int k = n;
    for (; k - 8 >= lo; k -= 8)
        if (const std::uint64_t w = Bytes8(p + k - 8)) return k - 1 - __builtin_clzll(w) / 8;
    while (k - 1 > lo && p[k - 1] == 0) --k;
    return k - 1;
}

// The column terms P(r0, c) ey + P(r1, c) dy of the columns from .. to.
TAVRIX_BODY void ColumnTerms(const unsigned char* p0, const unsigned char* p1, double ey,
                             double dy, int from, int to, double* t) {
    for (int c = from; c <= to; ++c) t[c] = p0[c] * ey + p1[c] * dy;
}

#if TAVRIX_WIDE_COPY
// The same four columns at a time: the bytes are converted exactly, then each lane does the
// two products and the sum of its column.
__attribute__((target("avx2"))) void ColumnTermsWide(const unsigned char* p0,
                                                     const unsigned char* p1, double ey,
                                                     double dy, int from, int to, double* t) {
    const __m256d e = _mm256_set1_pd(ey), d = _mm256_set1_pd(dy);
    int c = from;
    for (; c + 3 <= to; c += 4) {
        std::int32_t a, b;
        std::memcpy(&a, p0 + c, sizeof a);
        std::memcpy(&b, p1 + c, sizeof b);
        const __m256d x = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(a)));
        const __m256d y = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(b)));
        _mm256_storeu_pd(t + c, _mm256_add_pd(_mm256_mul_pd(x, e), _mm256_mul_pd(y, d)));
    }
    ColumnTerms(p0, p1, ey, dy, c, to, t);
}

// The lane controls of four cells from x on: for each of c0 and c1, the offsets of the four
// cells' columns from that of cell x, as the pairs of 32-bit lanes of a double (8 values),
// at ctrl[16 x ..]; near[x] is 1 when all offsets lie in 0 .. 3 (one load of four terms
// holds the cells' terms) and the four cells are in the row. The cells of a grid that
// enlarges the image step by at most one column.
void ColumnTermControls(const int* c0, const int* c1, int nx, int* ctrl, unsigned char* near) {
    for (int x = 0; x < nx; ++x) {
        bool fits = x + 3 < nx;
        for (int k = 0; k < 4; ++k) {
            const int a = fits ? c0[x + k] - c0[x] : 0, b = fits ? c1[x + k] - c1[x] : 0;
            fits = fits && a >= 0 && a <= 3 && b >= 0 && b <= 3;
            ctrl[16 * x + 2 * k] = 2 * a;
            ctrl[16 * x + 2 * k + 1] = 2 * a + 1;
            ctrl[16 * x + 8 + 2 * k] = 2 * b;
            ctrl[16 * x + 8 + 2 * k + 1] = 2 * b + 1;
        }
        near[x] = fits;
    }
}

// The same four cells at a time: the terms of four cells are taken from a load of four
// neighbouring terms by a lane permutation (or gathered, where the cells' columns lie
// further apart); each lane does the two products and the sum of its cell, then the
// subtraction of invert, in that order. t has room for three terms past its last.
__attribute__((target("avx2"))) void ColumnTermRowWide(const double* t, const int* c0,
                                                       const int* c1, const double* ex,
                                                       const double* dx, int first, int last,
                                                       int invert, double* row, const int* ctrl,
                                                       const unsigned char* near) {
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    int x = first;
    for (; x + 3 <= last; x += 4) {
        __m256d t0, t1;
        if (near[x]) {
            const __m256i k0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ctrl + 16 * x));
            const __m256i k1 =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ctrl + 16 * x + 8));
            t0 = _mm256_castps_pd(
                _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_loadu_pd(t + c0[x])), k0));
            t1 = _mm256_castps_pd(
                _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_loadu_pd(t + c1[x])), k1));
        } else {
            const __m128i i0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c0 + x));
            const __m128i i1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c1 + x));
            t0 = _mm256_mask_i32gather_pd(zero, t, i0, all, 8);
            t1 = _mm256_mask_i32gather_pd(zero, t, i1, all, 8);
        }
        const __m256d a = _mm256_mul_pd(t0, _mm256_loadu_pd(ex + x));
        const __m256d b = _mm256_mul_pd(t1, _mm256_loadu_pd(dx + x));
        const __m256d v = _mm256_add_pd(a, b);
        _mm256_storeu_pd(row + x, invert ? _mm256_sub_pd(one, v) : v);
    }
    ColumnTermRowPlain(t, c0, c1, ex, dx, x, last, invert, row);
}
#endif

template <bool kWide>
TAVRIX_BODY void SampleToGridBody(const ByteImage& source, int gridWidth, int gridHeight,
                                  int invert, double* grid, SRowSpans* spans) {
    if (spans) {
        spans->first.assign(std::max(gridHeight, 0), std::max(gridWidth, 0));
        spans->last.assign(std::max(gridHeight, 0), -1);
    }
    if (source.empty() || gridWidth <= 0 || gridHeight <= 0) return;
    const int W = source.m_nCols, H = source.m_nRows;
    const double s = std::min(double(gridWidth) / W, double(gridHeight) / H) - 1e-10;
    const double sw = W * s, sh = H * s;
    const int x0 = Truncate((gridWidth - sw) * 0.5), y0 = Truncate((gridHeight - sh) * 0.5);
    if (sh <= 0) return;
    // Working arrays kept per thread; they only grow.
    struct SWorking {
        std::vector<int> c0, c1, fromColumn, toColumn, inkLo, inkHi;
        std::vector<double> dx, ex, columnTerm;  // ex = 1 - dx
        std::vector<int> control;               // ColumnTermControls
        std::vector<unsigned char> near;
    };
    SWorking& t = PerThread<SWorking>();
    int nx = 0;
    while (nx < sw) ++nx;  // the cells x = 0, 1, ... below sw
    for (auto* v : {&t.c0, &t.c1}) v->resize(nx);
    for (auto* v : {&t.dx, &t.ex}) v->resize(nx);
    int* c0 = t.c0.data();
    int* c1 = t.c1.data();
    double* dx = t.dx.data();
    double* ex = t.ex.data();
    for (int x = 0; x < nx; ++x) {
        const double fx = x / s;
        c0[x] = Truncate(fx);
        c1[x] = std::min(W - 1, c0[x] + 1);
        dx[x] = fx - c0[x];
        ex[x] = 1 - dx[x];
    }
    // Source columns lo .. hi of ink in a row reach the cells fromColumn[lo] .. toColumn[hi]:
    // those whose right neighbour is at or after lo and whose left one at or before hi.
    t.fromColumn.assign(W, nx);
    t.toColumn.assign(W, -1);
    int* fromColumn = t.fromColumn.data();
    int* toColumn = t.toColumn.data();
    for (int x = nx - 1; x >= 0; --x) fromColumn[c1[x]] = x;
    for (int c = W - 2; c >= 0; --c) fromColumn[c] = std::min(fromColumn[c], fromColumn[c + 1]);
    for (int x = 0; x < nx; ++x) toColumn[c0[x]] = x;
    for (int c = 1; c < W; ++c) toColumn[c] = std::max(toColumn[c], toColumn[c - 1]);
    // The first and last ink column of each source row (lo > hi: none).
    t.inkLo.assign(H, W);
    t.inkHi.assign(H, -1);
    int* inkLo = t.inkLo.data();
    int* inkHi = t.inkHi.data();
    for (int r = 0; r < H; ++r) {
        const unsigned char* p = source[r];
        const int lo = FirstNonzero(p, W);
        if (lo < W) inkLo[r] = lo, inkHi[r] = LastNonzero(p, lo, W);
    }
    // When the grid enlarges the image, or shrinks it by less than a half, neighbouring
    // cells share source columns or few are left out: the column term
    // P(r0, c) (1 - dy) + P(r1, c) dy is then computed once per source column of the span.
    const bool shareColumns = W <= 2 * nx;
    if (shareColumns) t.columnTerm.resize(std::size_t(W) + 3);
    double* columnTerm = t.columnTerm.data();
    [[maybe_unused]] const int* control = nullptr;
    [[maybe_unused]] const unsigned char* near = nullptr;
#if TAVRIX_WIDE_COPY
    if (kWide && shareColumns) {
        t.control.resize(std::size_t(nx) * 16);
        t.near.resize(std::size_t(nx));
        ColumnTermControls(c0, c1, nx, t.control.data(), t.near.data());
        control = t.control.data();
        near = t.near.data();
    }
#endif
    for (int y = 0; y < sh; ++y) {
        const double fy = y / s;
        const int r0 = Truncate(fy), r1 = std::min(H - 1, r0 + 1);
        int first = 0, last = nx - 1;
        if (!invert) {
            const int lo = std::min(inkLo[r0], inkLo[r1]), hi = std::max(inkHi[r0], inkHi[r1]);
            if (lo > hi) continue;
            first = fromColumn[lo];
            last = toColumn[hi];
            if (first > last) continue;
        }
        if (spans) {
            spans->first[y0 + y] = x0 + first;
            spans->last[y0 + y] = x0 + last;
        }
        const double dy = fy - r0, ey = 1 - dy;
        const unsigned char* p0 = source[r0];
        const unsigned char* p1 = source[r1];
        double* row = grid + std::size_t(y0 + y) * gridWidth + x0;
        if (shareColumns) {
#if TAVRIX_WIDE_COPY
            if constexpr (kWide) {
                ColumnTermsWide(p0, p1, ey, dy, c0[first], c1[last], columnTerm);
                ColumnTermRowWide(columnTerm, c0, c1, ex, dx, first, last, invert, row, control,
                                  near);
                continue;
            }
#endif
            ColumnTerms(p0, p1, ey, dy, c0[first], c1[last], columnTerm);
            ColumnTermRowPlain(columnTerm, c0, c1, ex, dx, first, last, invert, row);
            continue;
        }
        for (int x = first; x <= last; ++x) {
            const double a = p0[c0[x]] * ey + p1[c0[x]] * dy;
            const double b = p0[c1[x]] * ey + p1[c1[x]] * dy;
            const double v = a * ex[x] + b * dx[x];
            row[x] = invert ? 1 - v : v;
        }
    }
}

#if TAVRIX_WIDE_COPY
__attribute__((target("avx2"))) void SampleToGridWide(const ByteImage& source, int gridWidth,
                                                      int gridHeight, int invert, double* grid,
                                                      SRowSpans* spans) {
    SampleToGridBody<true>(source, gridWidth, gridHeight, invert, grid, spans);
}
#endif

bool Wide() {
#if TAVRIX_WIDE_COPY
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

}  // namespace

void SampleToGridInto(const ByteImage& source, int gridWidth, int gridHeight, int invert,
                      double* grid, SRowSpans* spans) {
#if TAVRIX_WIDE_COPY
    if (Wide()) return SampleToGridWide(source, gridWidth, gridHeight, invert, grid, spans);
#endif
    SampleToGridBody<false>(source, gridWidth, gridHeight, invert, grid, spans);
}

void NeighbourSpans(const SRowSpans& spans, int n, int* first, int* last) {
    const int* sf = spans.first.data();
    const int* sl = spans.last.data();
    for (int r = 0; r < n; ++r) {
        const int up = std::max(0, r - 1), down = std::min(n - 1, r + 1);
        const int f = std::min(std::min(sf[up], sf[r]), sf[down]);
        const int l = std::max(std::max(sl[up], sl[r]), sl[down]);
        if (f > l) {
            first[r] = n, last[r] = -1;
            continue;
        }
        first[r] = std::max(0, f - 1);
        last[r] = std::min(n - 1, l + 1);
    }
}

// Inner cells sum their nine neighbours directly, in the order of the border rule, so only
// the border cells look for positions outside (in the copy for AVX2, only those of the first
// and last column: the first and last row are summed four cells at a time). The sum starts from +0, so a window of zeros
// (of either sign) has the mean +0: with spans only the cells next to a span are computed.
namespace {

constexpr int kMeanSide = 64;

// The mean of the inner cell at p, its nine neighbours added row by row.
inline double InnerMean(const double* p) {
    constexpr int N = kMeanSide;
    double sum = 0;
    sum += p[-N - 1];
    sum += p[-N];
    sum += p[-N + 1];
    sum += p[-1];
    sum += p[0];
    sum += p[1];
    sum += p[N - 1];
    sum += p[N];
    sum += p[N + 1];
    return sum / 9;
}

#if TAVRIX_WIDE_COPY
// The cells from .. to (none in the first or last column) of grid row g into o, four at a
// time, each lane the additions of the border rule in their order: kRow -1 for the first
// row, whose row above counts as the centre values, 1 for the last row, whose row below
// does, 0 for the others. Returns the first cell left. The cells are taken on past to while
// they stay off the last column: without row spans every cell is asked for, and with them
// the cells past a span have means of zero windows, +0, which the output holds already.
template <int kRow>
__attribute__((target("avx2"))) int MeansWide(const double* g, double* o, int from, int to) {
    constexpr int N = kMeanSide;
    const __m256d nine = _mm256_set1_pd(9.0);
    int j = from;
    if (to >= from) to = std::min(N - 2, from + (to - from + 4) / 4 * 4 - 1);
    for (; j + 3 <= to; j += 4) {
        const double* p = g + j;
        const __m256d centre = _mm256_loadu_pd(p);
        __m256d sum = _mm256_setzero_pd();
        if constexpr (kRow == -1) {
            sum = _mm256_add_pd(sum, centre);
            sum = _mm256_add_pd(sum, centre);
            sum = _mm256_add_pd(sum, centre);
        } else {
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(p - N - 1));
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(p - N));
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(p - N + 1));
        }
        sum = _mm256_add_pd(sum, _mm256_loadu_pd(p - 1));
        sum = _mm256_add_pd(sum, centre);
        sum = _mm256_add_pd(sum, _mm256_loadu_pd(p + 1));
        if constexpr (kRow == 1) {
            sum = _mm256_add_pd(sum, centre);
            sum = _mm256_add_pd(sum, centre);
            sum = _mm256_add_pd(sum, centre);
        } else {
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(p + N - 1));
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(p + N));
            sum = _mm256_add_pd(sum, _mm256_loadu_pd(p + N + 1));
        }
        _mm256_storeu_pd(o + j, _mm256_div_pd(sum, nine));
    }
    return j;
}
#endif

template <bool kWide>
TAVRIX_BODY void BoxMeanBody(const double* g, double* out, int outStride, const SRowSpans* spans,
                             SRowSpans* outSpans) {
    constexpr int N = kMeanSide;
    auto edgeCell = [g](int i, int j) {
        const double centre = g[i * N + j];
        double sum = 0;
        for (int di = -1; di <= 1; ++di) {
            for (int dj = -1; dj <= 1; ++dj) {
                const int r = i + di, c = j + dj;
                sum += (r < 0 || r >= N || c < 0 || c >= N) ? centre : g[r * N + c];
            }
        }
        return sum / 9;
    };
    if (outSpans) {
        outSpans->first.assign(N, 0);
        outSpans->last.assign(N, N - 1);
    }
    // The columns next to the spans of rows i-1 .. i+1, for every row at once (none when
    // first > last).
    int rowFirst[N], rowLast[N];
    if (spans) {
        NeighbourSpans(*spans, N, rowFirst, rowLast);
        if (outSpans) {
            std::copy_n(rowFirst, N, outSpans->first.data());
            std::copy_n(rowLast, N, outSpans->last.data());
        }
    } else {
        std::fill_n(rowFirst, N, 0);
        std::fill_n(rowLast, N, N - 1);
    }
    for (int i = 0; i < N; ++i) {
        double* o = out + std::size_t(i) * outStride;
        const int first = rowFirst[i], last = rowLast[i];
        if (first > last) continue;
        if (first == 0) o[0] = edgeCell(i, 0);
        int j = std::max(first, 1);
        const int to = std::min(last, N - 2);
#if TAVRIX_WIDE_COPY
        if constexpr (kWide) {
            if (i == 0)
                j = MeansWide<-1>(g, o, j, to);
            else if (i == N - 1)
                j = MeansWide<1>(g + i * N, o, j, to);
            else
                j = MeansWide<0>(g + i * N, o, j, to);
        }
#endif
        if (i == 0 || i == N - 1) {
            for (; j <= to; ++j) o[j] = edgeCell(i, j);
        } else {
            for (; j <= to; ++j) o[j] = InnerMean(g + i * N + j);
        }
        if (last == N - 1) o[N - 1] = edgeCell(i, N - 1);
    }
}

#if TAVRIX_WIDE_COPY
__attribute__((target("avx2"))) void BoxMeanWide(const double* g, double* out, int outStride,
                                                 const SRowSpans* spans, SRowSpans* outSpans) {
    BoxMeanBody<true>(g, out, outStride, spans, outSpans);
}
#endif

}  // namespace

void BoxMean3x3Into(const double* g, double* out, int outStride, const SRowSpans* spans,
                    SRowSpans* outSpans) {
#if TAVRIX_WIDE_COPY
    if (Wide()) return BoxMeanWide(g, out, outStride, spans, outSpans);
#endif
    BoxMeanBody<false>(g, out, outStride, spans, outSpans);
}

void NormalizeUnit(double* block) {
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += block[i] * block[i];
    const double n = std::sqrt(sum);
    if (n == 0 || std::fabs(n - 1) <= 0.001) return;
    for (int i = 0; i < 256; ++i) block[i] /= n;
}

}  // namespace tavrix
