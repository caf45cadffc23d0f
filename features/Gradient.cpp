// Sobel and Roberts direction histograms on zero-padded square working images. The Sobel
// bin is decided without atan2 by comparing the gradient with the tangents of the four bin
// edges of the first quadrant; a gradient within 1e-9 of an edge takes the exact atan2 path,
// so every bin equals that of the atan2 formula. Zero gradients add nothing and are skipped.
// The "Gradient" working image is core's 64 x 64 ink grid and its 3 x 3 mean, written
// straight into a zero-padded image.
#include "features/Gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

// Adds the Sobel histogram of a (centred bins, zones of n/4) to out[0 .. 255]. The operator
// is taken apart into its row sums h(r, c) = a(r,c-1) + 2 a(r,c) + a(r,c+1), so that
// gy = h(r+1, c) - h(r-1, c), and column sums v(c) = a(r-1,c) + 2 a(r,c) + a(r+1,c), so that
// gx = v(c+1) - v(c-1): the same additions in the same order as the full 3 x 3 sums. Rows
// whose neighbourhood is all zero are skipped. Each value receives its magnitudes in zone
// order, as the pixels of one zone are met row by row.
template <typename T>
void AddSobelHistogram(const SPaddedImage<T>& a, double* out) {
    const int n = a.n, zone = n / 4;
    std::vector<T> h(std::size_t(n + 2) * n);  // row r + 1 holds h(r, .), r = -1 .. n
    std::vector<char> inked(n + 2, 0);         // entry r + 1: row r has a non-zero value
    for (int r = -1; r <= n; ++r) {
        const T* p = a.row(r);
        T* hr = h.data() + std::size_t(r + 1) * n;
        for (int c = 0; c < n; ++c) hr[c] = p[c - 1] + 2 * p[c] + p[c + 1];
        inked[r + 1] = std::any_of(p, p + n, [](T x) { return x != 0; });
    }
    std::vector<T> v(n + 2);  // entry c + 1 holds v(c), c = -1 .. n
    for (int r = 0; r < n; ++r) {
        if (!inked[r] && !inked[r + 1] && !inked[r + 2]) continue;
        const T* up = a.row(r - 1);
        const T* mid = a.row(r);
        const T* down = a.row(r + 1);
        for (int c = -1; c <= n; ++c) v[c + 1] = up[c] + 2 * mid[c] + down[c];
        const T* hUp = h.data() + std::size_t(r) * n;
        const T* hDown = h.data() + std::size_t(r + 2) * n;
        double* zoneRow = out + 64 * (r / zone);
        for (int zc = 0; zc < 4; ++zc) {
            double* bins = zoneRow + 16 * zc;
            for (int c = zc * zone; c < zc * zone + zone; ++c) {
                const T gx = v[c + 2] - v[c];
                const T gy = hDown[c] - hUp[c];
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
    scaleTo(image, N, N, &scaled, 255);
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

void AddRobertsHistogram(const SPaddedImage<double>& a, double* out) {
    AddRobertsHistogramT(a, out);
}

void AddRobertsHistogram(const SPaddedImage<int>& a, double* out) {
    AddRobertsHistogramT(a, out);
}

SPaddedImage<double> SmoothedInkGrid(const ByteImage& image, unsigned char background) {
    std::vector<double> grid(kInkGrid * kInkGrid, 0.0);
    sampleToGridInto(image, kInkGrid, kInkGrid, background, grid.data());
    SPaddedImage<double> a(kInkGrid);
    boxMean3x3Into(grid.data(), a.row(0), a.stride());
    return a;
}

void AddSobelGradients(const ByteImage& image, unsigned char background, double* out) {
    AddSobelHistogram(SmoothedInkGrid(image, background), out);
}

void AddGraySobelGradients(ByteImage& image, double* out) {
    AddSobelHistogram(GrayWorkingImage(image), out);
}

void AddSobelRobertsGradients(ByteImage& image, double* out) {
    const SPaddedImage<int> a = GrayWorkingImage(image);
    AddSobelHistogram(a, out);
    AddRobertsHistogram(a, out + 256);
    normalizeUnit(out);
    normalizeUnit(out + 256);
}

}  // namespace tavrix::features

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
