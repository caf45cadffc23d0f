// Profile, projection, size and zoning features: single passes over the region or over the
// grids of the shared resampling operations (ScaleTo, SampleToGrid).
#include "features/Profiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "features/FeatureExtractor.h"

namespace tavrix::features {

// Counts ink per column first, since every value but the two row-band shares derives from those
// counts. The half shares are added to out and the peaks only ever raise it, so out[1] to out[4]
// must hold zero on entry.
void ColumnProfile(const ByteImage& image, unsigned char background, double* out) {
    const int W = image.m_nCols, H = image.m_nRows;
    std::vector<int> a(W, 0);
    int m = 0;
    for (int y = 0; y < H; ++y) {
        const unsigned char* row = image[y];
        for (int x = 0; x < W; ++x) a[x] += row[x] != background;
    }
    for (int x = 0; x < W; ++x) m += a[x];
    // Besides guarding the divisions by m, this also stops a region of zero width or height before
    // m / W and the row shares.
    if (m == 0) return;
    const int h = W / 2;
    for (int x = 0; x < W; ++x) out[x < h ? 1 : 2] += double(a[x]) / m;
    for (int x = 1; x + 1 < W; ++x) {
        // A strict rise on the left but not on the right counts a plateau once, at its left end:
        // 1, 3, 3, 2 peaks only at the first 3. Border columns are never peaks.
        if (a[x - 1] < a[x] && a[x] >= a[x + 1]) {
            double& peak = out[x < h ? 3 : 4];
            peak = std::max(peak, double(a[x]) / m);
        }
    }
    // Integer division: 10 ink pixels over 4 columns give 2, not 2.5.
    const int q = m / W;
    double spread = 0;
    for (int x = 0; x < W; ++x) spread += double(a[x] - q) * (a[x] - q);
    out[0] = std::sqrt(spread) / m;
    int ink = 0, back = 0;
    auto countRows = [&](int from, int to) {
        for (int y = from; y <= to; ++y) {
            const unsigned char* row = image[y];
            for (int x = 0; x < W; ++x) ++(row[x] != background ? ink : back);
        }
    };
    countRows(0, std::min(H - 1, 8));
    out[5] = double(ink) / (ink + back);
    // ink and back carry on from the first call, so out[6] covers both bands. Below 17 rows the
    // bands overlap and shared rows count twice: with H = 10, rows 2 to 8.
    countRows(std::max(H - 8, 0), H - 1);
    out[6] = double(ink) / (ink + back);
}

void ProfileDifferences(ByteImage& image, unsigned char background, double* out) {
    constexpr int N = 16;
    ByteImage scaled;
    ScaleTo(image, N, N, &scaled, background);
    int L[N], R[N], T[N], B[N];
    // These starting values remain for a row or column without ink.
    std::fill_n(L, N, N);
    std::fill_n(R, N, 0);
    std::fill_n(T, N, N);
    std::fill_n(B, N, -1);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            if (scaled(y, x) == background) continue;
            L[y] = std::min(L[y], x);
            // x and y only grow, so the last write is the outermost ink.
            R[y] = x;
            T[x] = std::min(T[x], y);
            B[x] = y;
        }
    }
    for (int k = 1; k < N; ++k) {
        // 0.0625 is 1/N: a left contour going from 3 to 5 gives -0.125.
        out[k - 1] = (L[k - 1] - L[k]) * 0.0625;
        out[15 + k - 1] = (R[k - 1] - R[k]) * 0.0625;
        out[30 + k - 1] = (T[k - 1] - T[k]) * 0.0625;
        out[45 + k - 1] = (B[k - 1] - B[k]) * 0.0625;
    }
}

void AddProjections(const ByteImage& image, double* out) {
    constexpr int N = 16;
    const auto g = SampleToGrid(image, N, N, 1);
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const double v = g[y * N + x];
            // Each cell feeds four sums: y = 2, x = 5 adds to out[2], out[21], out[44] and
            // out[70].
            out[y] += v;
            out[16 + x] += v;
            out[47 + y - x] += v;
            out[63 + y + x] += v;
        }
    }
}

void SizeValues(const ByteImage& image, double* out) {
    out[0] = image.m_nCols;
    out[1] = image.m_nRows;
    out[2] = 500;
}

void ZoneSums(const ByteImage& image, unsigned char background, double* out) {
    constexpr int GW = 120, GH = 60, Z = 10;
    const auto g = SampleToGrid(image, GW, GH, background);
    for (int zr = 0; zr < GH / Z; ++zr) {
        for (int zc = 0; zc < GW / Z; ++zc) {
            double sum = 0;
            for (int y = zr * Z; y < zr * Z + Z; ++y)
                for (int x = zc * Z; x < zc * Z + Z; ++x) sum += g[y * GW + x];
            // 12 is GW / Z: zone row 2, column 3 lands in out[27].
            out[12 * zr + zc] = sum;
        }
    }
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::Profile(CMatrix<unsigned char>* region) {
    // A null region writes nothing, yet the count is still returned. That count, the Block size
    // and the number of values written must stay equal.
    if (region) tavrix::features::ColumnProfile(*region, m_byBackground, Block(7));
    return 7;
}

std::int32_t CFeatureExtractor::ProfileDif(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::ProfileDifferences(*region, m_byBackground, Block(60));
    return 60;
}

std::int32_t CFeatureExtractor::Projection(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddProjections(*region, Block(94));
    return 94;
}

std::int32_t CFeatureExtractor::Size(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::SizeValues(*region, Block(3));
    return 3;
}

std::int32_t CFeatureExtractor::Zoning(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::ZoneSums(*region, m_byBackground, Block(72));
    return 72;
}

}  // namespace tavrix
