// Sobel and Roberts direction histograms on zero-padded square working images. The Sobel
// bin is decided without atan2 by comparing the gradient with the tangents of the four bin
// edges of the first quadrant; a gradient within 1e-9 of an edge takes the exact atan2 path,
// so every bin equals that of the atan2 formula. Zero gradients add nothing and are skipped.
// The "Gradient" working image is core's 64 x 64 ink grid and its 3 x 3 mean, written
// straight into a zero-padded image.
#include "features/Gradient.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/PerThread.h"
#include "features/FeatureExtractor.h"

namespace tavrix::features {

namespace {

constexpr double kPi = 3.141592653589793;

// tan of the bin edges at 11.25, 33.75, 56.25 and 78.75 degrees.
constexpr double kEdgeTan[4] = {0.198912367379658, 0.6681786379192989, 1.496605762665489,
                                5.027339492125846};

// The centred bin by the atan2 formula itself.
int CentredBinByAtan2(double gx, double gy) {
    double theta = std::atan2(gy, gx);
    if (theta < 0) theta += 2 * kPi;
    return static_cast<int>(theta * 8 / kPi + 0.5) % 16;
}

// The centred bin without atan2. In the first quadrant the angle of (|gx|, |gy|) passes
// edge k when |gy| > |gx| tan(edge k); the quadrant then mirrors that count. The test is
// exact in sign far from an edge (relative error ~1e-15 against a margin of 1e-9), and a
// gradient nearer an edge than the margin is binned by the atan2 formula itself. Branch-free
// but for that rare case: gradient directions of a glyph are not predictable.
inline int CentredBin(double gx, double gy) {
    const double ax = std::fabs(gx), ay = std::fabs(gy);
    const double d0 = ay - ax * kEdgeTan[0], d1 = ay - ax * kEdgeTan[1];
    const double d2 = ay - ax * kEdgeTan[2], d3 = ay - ax * kEdgeTan[3];
    const double nearest =
        std::min(std::min(std::fabs(d0), std::fabs(d1)), std::min(std::fabs(d2), std::fabs(d3)));
    if (nearest <= 1e-9 * (ax + ay)) return CentredBinByAtan2(gx, gy);
    const int passed = (d0 > 0) + (d1 > 0) + (d2 > 0) + (d3 > 0);
    // -0 compares as not negative, as atan2 treats it here: (-0, y) is +-90 degrees and
    // (x, -0) is 180 degrees for x < 0 and 0 degrees for x > 0.
    const bool left = gx < 0, mirrored = left != (gy < 0);
    return ((left ? 8 : 0) + (mirrored ? -passed : passed)) & 15;
}

}  // namespace

int CentredDirectionBin(double gx, double gy) {
    return CentredBin(gx, gy);
}

namespace {

// The gradient at column c of the row between up and down, as the operator is written:
// row sums h(c) = a(c-1) + 2 a(c) + a(c+1), gy = h below - h above, and column sums
// v(c) = a(r-1,c) + 2 a(r,c) + a(r+1,c), gx = v(c+1) - v(c-1), the additions of the full
// 3 x 3 sums in their order.
template <typename T>
void SobelAt(const T* up, const T* mid, const T* down, int c, T& gx, T& gy) {
    gx = (up[c + 1] + 2 * mid[c + 1] + down[c + 1]) - (up[c - 1] + 2 * mid[c - 1] + down[c - 1]);
    gy = (down[c - 1] + 2 * down[c] + down[c + 1]) - (up[c - 1] + 2 * up[c] + up[c + 1]);
}

// One row of Sobel gradients: for columns first .. last of the row between up and down,
// the magnitude and the centred bin of the gradient, bin 16 for a zero gradient (whose
// magnitude is 0).
template <typename T>
void SobelRowPlain(const T* up, const T* mid, const T* down, int first, int last, double* mag,
                   int* bin) {
    for (int c = first; c <= last; ++c) {
        T gx, gy;
        SobelAt(up, mid, down, c, gx, gy);
        mag[c] = std::sqrt(double(gx) * gx + double(gy) * gy);
        bin[c] = gx == 0 && gy == 0 ? 16 : CentredBin(gx, gy);
    }
}

#if defined(__x86_64__)
// The same four columns at a time (last - first + 1 a multiple of 4), in the compiler's
// vector notation, each operation the IEEE operation of its lanes; only the nonzero
// gradients are kept. For them, in column order from mag[0] and place[0] on, the magnitude
// and the place of the pixel in the sums: its centred bin plus zoneBase[c] + rowBase.
// Returns how many were kept; mag and place need room for three values past the last.
//
// The bin: with lo and hi the smaller and the larger of |gx| and |gy|, the direction folded
// into 0 .. 45 degrees passes the edges at 11.25 and 33.75 degrees when lo > hi tan(edge).
// A direction above 45 degrees (|gy| > |gx|) passes the edges of the first quadrant that its
// mirror image in the diagonal does not: 4 minus that count; below 45 degrees the two tests
// are those of CentredBin and the upper two edges are never passed. The quadrant then
// mirrors the count as in CentredBin. A gradient within the margin of one of the two edges
// (1e-9 hi, far above the rounding of the tests) is binned by CentredBin itself; one
// outside it lies at least that far from every edge, where every exact test agrees.
typedef double V4 __attribute__((vector_size(32)));

// For each set of kept lanes (bit k: lane k), their positions first, in order: as pairs of
// 32-bit lanes of four doubles, and as 32-bit lanes of four integers.
struct SCompactControls {
    int pairs[16][8];
    int singles[16][4];
};

constexpr SCompactControls MakeCompactControls() {
    SCompactControls t{};
    for (int mask = 0; mask < 16; ++mask) {
        int n = 0;
        for (int k = 0; k < 4; ++k) {
            if (!(mask >> k & 1)) continue;
            t.pairs[mask][2 * n] = 2 * k;
            t.pairs[mask][2 * n + 1] = 2 * k + 1;
            t.singles[mask][n++] = k;
        }
    }
    return t;
}

alignas(32) constexpr SCompactControls kCompact = MakeCompactControls();

__attribute__((target("avx2,popcnt"))) int SobelRowWide(const double* up, const double* mid,
                                                        const double* down, int first, int last,
                                                        const int* zoneBase, int rowBase,
                                                        double* mag, int* place) {
    const V4 zero = {}, one = zero + 1, two = zero + 2, four = zero + 4, eight = zero + 8,
             sixteen = zero + 16;
    const __m256d sign = _mm256_set1_pd(-0.0);  // fabs clears the sign bit
    const __m128i base = _mm_set1_epi32(rowBase);
    int kept = 0;
    for (int c = first; c <= last; c += 4) {
        V4 u0, u1, u2, m0, m2, d0, d1, d2;
        std::memcpy(&u0, up + c - 1, sizeof u0);
        std::memcpy(&u1, up + c, sizeof u1);
        std::memcpy(&u2, up + c + 1, sizeof u2);
        std::memcpy(&m0, mid + c - 1, sizeof m0);
        std::memcpy(&m2, mid + c + 1, sizeof m2);
        std::memcpy(&d0, down + c - 1, sizeof d0);
        std::memcpy(&d1, down + c, sizeof d1);
        std::memcpy(&d2, down + c + 1, sizeof d2);
        const V4 gx = (u2 + two * m2 + d2) - (u0 + two * m0 + d0);
        const V4 gy = (d0 + two * d1 + d2) - (u0 + two * u1 + u2);
        const auto isZero = (gx == 0) & (gy == 0);
        const int keep = ~_mm256_movemask_pd((__m256d)isZero) & 15;
        if (keep == 0) continue;  // four zero gradients, as in the flat parts of a picture
        const __m256d m = _mm256_sqrt_pd((__m256d)(gx * gx + gy * gy));
        const V4 ax = (V4)_mm256_andnot_pd(sign, (__m256d)gx);
        const V4 ay = (V4)_mm256_andnot_pd(sign, (__m256d)gy);
        const auto above = ay > ax;
        const V4 lo = above ? ax : ay, hi = above ? ay : ax;
        const V4 e0 = lo - hi * kEdgeTan[0], e1 = lo - hi * kEdgeTan[1];
        const V4 folded = (e0 > 0 ? one : zero) + (e1 > 0 ? one : zero);
        const V4 passed = above ? four - folded : folded;
        const V4 a0 = (V4)_mm256_andnot_pd(sign, (__m256d)e0);
        const V4 a1 = (V4)_mm256_andnot_pd(sign, (__m256d)e1);
        const V4 nearest = a1 < a0 ? a1 : a0;
        const auto left = gx < 0, mirrored = left != (gy < 0);
        V4 centred = (left ? eight : zero) + (mirrored ? -passed : passed);
        centred = centred < 0 ? centred + sixteen : centred;  // the & 15 of CentredBin
        __m128i bin = _mm256_cvttpd_epi32((__m256d)centred);
        const int edge =
            _mm256_movemask_pd((__m256d)(nearest <= hi * 1e-9)) & keep;
        if (edge != 0) {
            alignas(32) double x[4], y[4];
            alignas(16) int b[4];
            _mm256_store_pd(x, (__m256d)gx);
            _mm256_store_pd(y, (__m256d)gy);
            _mm_store_si128(reinterpret_cast<__m128i*>(b), bin);
            for (int k = 0; k < 4; ++k)
                if (edge >> k & 1) b[k] = CentredBin(x[k], y[k]);
            bin = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
        }
        bin = _mm_add_epi32(
            _mm_add_epi32(bin, _mm_loadu_si128(reinterpret_cast<const __m128i*>(zoneBase + c))),
            base);
        const __m256i pairs = _mm256_load_si256(reinterpret_cast<const __m256i*>(kCompact.pairs[keep]));
        const __m128i singles =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.singles[keep]));
        _mm256_storeu_pd(mag + kept,
                         _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(m), pairs)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(place + kept),
                         _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(bin), singles)));
        kept += _mm_popcnt_u32(unsigned(keep));
    }
    return kept;
}
#endif

// Adds the magnitudes of K rows to sums at their places, row k's c-th value mag[k][c] at
// place[k][c], for c below len[k]. Rows that never meet a place of another proceed side
// by side as long as they last, so that independent sums are added together; every place
// receives its values in column order.
template <int K>
inline void AddRowMagnitudes(double* sums, const int* const* place, const double* const* mag,
                             int from, int to) {
    for (int c = from; c < to; ++c)
        for (int k = 0; k < K; ++k) sums[place[k][c]] += mag[k][c];
}

void AddRowsMagnitudes(double* sums, const int** place, const double** mag, int* len, int count) {
    // Longest first (an insertion sort of at most four), then the shorter rows drop out.
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && len[j] > len[j - 1]; --j) {
            std::swap(len[j], len[j - 1]);
            std::swap(place[j], place[j - 1]);
            std::swap(mag[j], mag[j - 1]);
        }
    }
    int c = 0;
    for (int k = count; k >= 1; --k) {
        const int to = len[k - 1];
        switch (k) {
            case 4: AddRowMagnitudes<4>(sums, place, mag, c, to); break;
            case 3: AddRowMagnitudes<3>(sums, place, mag, c, to); break;
            case 2: AddRowMagnitudes<2>(sums, place, mag, c, to); break;
            default: AddRowMagnitudes<1>(sums, place, mag, c, to); break;
        }
        c = std::max(c, to);
    }
}

// Adds the Sobel histogram of a (centred bins, zones of n/4) to out[0 .. 255]. Each value
// must receive its magnitudes in the order of a zone read row by row, so the work is
// ordered to keep that and still let independent sums proceed together: rows i, i + n/4,
// i + n/2 and i + 3n/4 (one in each zone row, so their values never meet) are taken at
// once, each over its own computed columns. Zero gradients add nothing: the plain rows send
// them to a seventeenth bin of their zone that is thrown away, the four-column rows leave
// them out. Only the columns next to the row spans of a can have a gradient; the others are
// zero without being computed.
void AddSobelHistogramRows(const SPaddedImage<double>& a, double* out, bool wide) {
    using T = double;
    constexpr int kMaxSide = 128;
    const int n = a.n, zone = n / 4;
    assert(n <= kMaxSide && n % 4 == 0);
#if defined(__x86_64__)
    wide = wide && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
    wide = false;
#endif
    const int lanes = wide ? 4 : 1;
    const bool spans = !a.spans.first.empty();
    // The plain rows add to 16 zones of 17 values, the four-column rows to out itself.
    const int zoneSize = wide ? 16 : 17;
    double acc[16][17];
    if (!wide) {
        for (int z = 0; z < 16; ++z) {
            std::copy_n(out + 16 * z, 16, acc[z]);
            acc[z][16] = 0;
        }
    }
    double mag[4][kMaxSide + 4];
    int bin[4][kMaxSide + 4];
    int zoneBase[kMaxSide];  // the first value of column c's zone in its zone row
    for (int zc = 0; zc < 4; ++zc) std::fill_n(zoneBase + zc * zone, zone, zoneSize * zc);
    double* const sums = wide ? out : &acc[0][0];
    // The computed columns of each row, found in one pass: those next to the spans of rows
    // r-1 .. r+1 (none when first > last), taken on to a whole number of vectors, to the left
    // as far as there is room and then to the right (n is a multiple of 4, so there is room).
    int rowFirst[kMaxSide], rowLast[kMaxSide];
    if (spans) {
        NeighbourSpans(a.spans, n, rowFirst, rowLast);
        for (int r = 0; r < n; ++r) {
            const int first = rowFirst[r], last = rowLast[r];
            if (first > last) continue;
            const int need = (lanes - (last - first + 1) % lanes) % lanes;
            const int toLeft = std::min(need, first);
            rowFirst[r] = first - toLeft;
            rowLast[r] = last + need - toLeft;
        }
    } else {
        std::fill_n(rowFirst, n, 0);
        std::fill_n(rowLast, n, n - 1);
    }
    for (int i = 0; i < zone; ++i) {
        const int* rowBin[4];
        const double* rowMag[4];
        int len[4], count = 0;
        for (int zr = 0; zr < 4; ++zr) {
            const int r = zr * zone + i;
            const int first = rowFirst[r], last = rowLast[r];
            if (first > last) continue;
            const T* up = a.row(r - 1);
            const T* mid = a.row(r);
            const T* down = a.row(r + 1);
#if defined(__x86_64__)
            if (wide) {
                const int kept = SobelRowWide(up, mid, down, first, last, zoneBase, 64 * zr,
                                              mag[zr], bin[zr]);
                if (kept == 0) continue;
                rowBin[count] = bin[zr];
                rowMag[count] = mag[zr];
                len[count++] = kept;
                continue;
            }
#endif
            SobelRowPlain(up, mid, down, first, last, mag[zr], bin[zr]);
            // The place in acc of each pixel's bin: zone (4 zr + c / zone) of 17 values.
            for (int c = first; c <= last; ++c) bin[zr][c] += zoneBase[c] + 68 * zr;
            rowBin[count] = bin[zr] + first;
            rowMag[count] = mag[zr] + first;
            len[count++] = last - first + 1;
        }
        AddRowsMagnitudes(sums, rowBin, rowMag, len, count);
    }
    if (!wide)
        for (int z = 0; z < 16; ++z) std::copy_n(acc[z], 16, out + 16 * z);
}

// The Sobel histogram of an integer working image, pixel by pixel: such images (the region
// scaled to 128 x 128 with a margin of 255) are flat but for their edges, so skipping each
// zero gradient as it is met costs less than rows computed four columns at a time. The
// operator is taken apart into row sums h and column sums v as in SobelAt; each value
// receives its magnitudes in zone order, as the pixels of one zone are met row by row.
void AddSobelHistogramFlat(const SPaddedImage<int>& a, double* out) {
    const int n = a.n, zone = n / 4;
    std::vector<int> h(std::size_t(n + 2) * n);  // row r + 1 holds h(r, .), r = -1 .. n
    for (int r = -1; r <= n; ++r) {
        const int* p = a.row(r);
        int* hr = h.data() + std::size_t(r + 1) * n;
        for (int c = 0; c < n; ++c) hr[c] = p[c - 1] + 2 * p[c] + p[c + 1];
    }
    std::vector<int> v(n + 2);  // entry c + 1 holds v(c), c = -1 .. n
    for (int r = 0; r < n; ++r) {
        const int* up = a.row(r - 1);
        const int* mid = a.row(r);
        const int* down = a.row(r + 1);
        for (int c = -1; c <= n; ++c) v[c + 1] = up[c] + 2 * mid[c] + down[c];
        const int* hUp = h.data() + std::size_t(r) * n;
        const int* hDown = h.data() + std::size_t(r + 2) * n;
        double* zoneRow = out + 64 * (r / zone);
        for (int zc = 0; zc < 4; ++zc) {
            double* bins = zoneRow + 16 * zc;
            for (int c = zc * zone; c < zc * zone + zone; ++c) {
                const int gx = v[c + 2] - v[c];
                const int gy = hDown[c] - hUp[c];
                if (gx == 0 && gy == 0) continue;
                bins[CentredBin(gx, gy)] += std::sqrt(double(gx) * gx + double(gy) * gy);
            }
        }
    }
}

template <typename T>
void AddRobertsHistogramT(const SPaddedImage<T>& a, double* out) {
    const int n = a.n, s = a.stride(), zone = n / 4;
    for (int r = 0; r < n; ++r) {
        double* zoneRow = out + 64 * (r / zone);
        for (int zc = 0; zc < 4; ++zc) {
            double* bins = zoneRow + 16 * zc;
            const T* p = a.row(r) + zc * zone;
            for (int c = 0; c < zone; ++c, ++p) {
                const T g1 = p[0] - p[s + 1];
                const T g2 = p[1] - p[s];
                if (g1 == 0 && g2 == 0) continue;
                bins[SectorDirectionBin(g1, g2)] += std::sqrt(double(g1) * g1 + double(g2) * g2);
            }
        }
    }
}

constexpr int kInkGrid = 64;

// The 128 x 128 working image of "Gradient_Gray" and "GradientSR": image scaled with the
// margin 255; a copy of another size (127 or 129 pixels a side) is cut or zero-extended.
SPaddedImage<int> GrayWorkingImage(ByteImage& image) {
    constexpr int N = 128;
    ByteImage scaled;
    ScaleTo(image, N, N, &scaled, 255);
    SPaddedImage<int> a(N);
    const int rows = std::min(N, scaled.m_nRows), cols = std::min(N, scaled.m_nCols);
    for (int r = 0; r < rows; ++r) std::copy_n(scaled[r], cols, a.row(r));
    return a;
}

}  // namespace

int SectorDirectionBin(double gx, double gy) {
    double theta = std::atan2(gy, gx);
    if (theta < 0) theta += 2 * kPi;
    return static_cast<int>(theta * 8 / kPi) % 16;
}

void AddSobelHistogram(const SPaddedImage<double>& a, double* out, bool wide) {
    AddSobelHistogramRows(a, out, wide);
}

void AddRobertsHistogram(const SPaddedImage<double>& a, double* out) {
    AddRobertsHistogramT(a, out);
}

void AddRobertsHistogram(const SPaddedImage<int>& a, double* out) {
    AddRobertsHistogramT(a, out);
}

namespace {

// The ink grid and its mean, kept per thread between regions. Both hold zeros outside their
// spans; a CSmoothedInkGrid fills them and clears the cells inside the spans again when it
// ends, also by an exception (the spans never miss a written cell).
struct SInkGridScratch {
    std::vector<double> grid = std::vector<double>(kInkGrid * kInkGrid, 0.0);
    SRowSpans spans{std::vector<int>(kInkGrid, kInkGrid), std::vector<int>(kInkGrid, -1)};
    SPaddedImage<double> smooth = [] {
        SPaddedImage<double> a(kInkGrid);
        a.spans = {std::vector<int>(kInkGrid, kInkGrid), std::vector<int>(kInkGrid, -1)};
        return a;
    }();

    void Clear() {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        static const bool wide = __builtin_cpu_supports("avx2");
        if (wide) return ClearWide();
#endif
        for (int r = 0; r < kInkGrid; ++r) {
            ZeroSpan(grid.data() + r * kInkGrid, spans.first[r], spans.last[r]);
            ZeroSpan(smooth.row(r), smooth.spans.first[r], smooth.spans.last[r]);
        }
    }

    // row[first .. last] = 0 by stores in place: the spans are a few dozen values, for
    // which a call of memset per row (what the loop would become) costs more than the stores.
#if defined(__GNUC__) && !defined(__clang__)
    __attribute__((optimize("no-tree-loop-distribute-patterns")))
#endif
    static void ZeroSpan(double* row, int first, int last) {
        for (int c = first; c <= last; ++c) row[c] = 0.0;
    }

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // The same with the stores of four values that the processor has: a span of four or
    // more values by stores from its start on and a last one that ends at its end (stores
    // of zeros may overlap).
    __attribute__((target("avx2"), optimize("no-tree-loop-distribute-patterns"))) void ClearWide() {
        const __m256d zero = _mm256_setzero_pd();
        auto clear = [zero](double* row, int first, int last) __attribute__((target("avx2"))) {
            if (last - first < 3) {
                if (last < first) return;
                row[first] = row[(first + last) / 2] = row[last] = 0.0;  // one to three
                return;
            }
            for (int c = first; c < last - 3; c += 4) _mm256_storeu_pd(row + c, zero);
            _mm256_storeu_pd(row + last - 3, zero);
        };
        for (int r = 0; r < kInkGrid; ++r) {
            clear(grid.data() + r * kInkGrid, spans.first[r], spans.last[r]);
            clear(smooth.row(r), smooth.spans.first[r], smooth.spans.last[r]);
        }
    }
#endif
};

struct SInkGridTag;

// The smoothed ink grid of one region in this thread's scratch, for the life of the object.
class CSmoothedInkGrid {
  public:
    CSmoothedInkGrid(const ByteImage& image, unsigned char background) {
        SampleToGridInto(image, kInkGrid, kInkGrid, background, s.grid.data(), &s.spans);
        BoxMean3x3Into(s.grid.data(), s.smooth.row(0), s.smooth.stride(), &s.spans,
                       &s.smooth.spans);
    }
    ~CSmoothedInkGrid() { s.Clear(); }
    CSmoothedInkGrid(const CSmoothedInkGrid&) = delete;
    CSmoothedInkGrid& operator=(const CSmoothedInkGrid&) = delete;
    const SPaddedImage<double>& Smoothed() const { return s.smooth; }

  private:
    SInkGridScratch& s = PerThread<SInkGridScratch, SInkGridTag>();
};

}  // namespace

SPaddedImage<double> SmoothedInkGrid(const ByteImage& image, unsigned char background) {
    return CSmoothedInkGrid(image, background).Smoothed();
}

void AddSobelGradients(const ByteImage& image, unsigned char background, double* out) {
    const CSmoothedInkGrid grid(image, background);
    AddSobelHistogram(grid.Smoothed(), out, true);
}

void AddGraySobelGradients(ByteImage& image, double* out) {
    AddSobelHistogramFlat(GrayWorkingImage(image), out);
}

void AddSobelRobertsGradients(ByteImage& image, double* out) {
    const SPaddedImage<int> a = GrayWorkingImage(image);
    AddSobelHistogramFlat(a, out);
    AddRobertsHistogram(a, out + 256);
    NormalizeUnit(out);
    NormalizeUnit(out + 256);
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::Gradient(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddSobelGradients(*region, m_byBackground, Block(256));
    return 256;
}

std::int32_t CFeatureExtractor::Gradient_Gray(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddGraySobelGradients(*region, Block(256));
    return 256;
}

std::int32_t CFeatureExtractor::GradientSR(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddSobelRobertsGradients(*region, Block(512));
    return 512;
}

}  // namespace tavrix
