// Kirsch compass responses pooled over zones, and the Roberts direction codes and histograms.
// The responses are computed from the eight neighbours of each interior grid position; the
// direction codes come from the signs of the two Roberts differences.
#include "features/Kirsch.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/PerThread.h"
#include "features/FeatureExtractor.h"
#include "features/Gradient.h"

namespace tavrix::features {

namespace {

struct SDirectionTag;  // the scratch matrix of the directions, per thread

// Lets go of the scratch matrix when it only borrows the region's pixels.
struct SScratchRelease {
    ByteImage& image;
    ~SScratchRelease() {
        if (image.m_bSharedData) image.release();
    }
};

}  // namespace

void KirschZoneSums(const ByteImage& image, unsigned char background, double* out) {
    constexpr int N = 40, Z = 8;
    const auto g = SampleToGrid(image, N, N, background);
    std::vector<double> maps(4 * N * N, 0.0);
    for (int r = 1; r < N - 1; ++r) {
        for (int c = 1; c < N - 1; ++c) {
            const double* p = g.get() + r * N + c;
            // Compass order N, NE, E, SE, S, SW, W, NW: mask k sums neighbours k-1, k, k+1.
            const double nb[8] = {p[-N], p[-N + 1], p[1],  p[N + 1],
                                  p[N],  p[N - 1],  p[-1], p[-N - 1]};
            double R[8];
            for (int k = 0; k < 8; ++k) {
                const int first = (k + 7) % 8;
                const double S = nb[first] + nb[k] + nb[(k + 1) % 8];
                double T = 0;
                for (int i = 0; i < 8; ++i)
                    if ((i - first + 8) % 8 > 2) T += nb[i];
                R[k] = std::fabs(5 * S - 3 * T);
            }
            const int at = r * N + c;
            maps[at] = std::max(R[0], R[4]);
            maps[N * N + at] = std::max(R[2], R[6]);
            maps[2 * N * N + at] = std::max(R[1], R[5]);
            maps[3 * N * N + at] = std::max(R[3], R[7]);
        }
    }
    for (int i = 0; i < 100; ++i) {
        const double* map = maps.data() + (i / 25) * N * N;
        const int zr = (i / 5) % 5, zc = i % 5;
        double sum = 0;
        for (int r = zr * Z; r < zr * Z + Z; ++r)
            for (int c = zc * Z; c < zc * Z + Z; ++c) sum += map[r * N + c];
        out[i] = sum;
    }
}

void AddRobertsDirections(const ByteImage& image, unsigned char background, double* out) {
    AddRobertsHistogram(SmoothedInkGrid(image, background), out);
}

int DirectionCode(int d1, int d2) {
    static constexpr int kCode[3][3] = {{6, 5, 4}, {7, 0, 3}, {8, 1, 2}};
    return kCode[(d1 > 0) - (d1 < 0) + 1][(d2 > 0) - (d2 < 0) + 1];
}

void AddDirectionCodes(ByteImage& image, unsigned char background, int zx, int zy, int n,
                       double* out) {
    const int cols = zx * n, rows = zy * n;
    ByteImage& a = PerThread<ByteImage, SDirectionTag>();
    SScratchRelease letGo{a};
    if (image.m_nCols == cols && image.m_nRows == rows)
        a.copy(&image, true);
    else
        ScaleTo(image, cols, rows, &a, background);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* row = a[r];
        const unsigned char* below = r + 1 < rows ? a[r + 1] : nullptr;
        double* zones = out + 9 * zx * (r / n);
        for (int c = 0; c < cols; ++c) {
            const int right = c + 1 < cols ? row[c + 1] : 0;
            const int down = below ? below[c] : 0;
            const int diagonal = below && c + 1 < cols ? below[c + 1] : 0;
            const int d1 = row[c] - diagonal, d2 = right - down;
            const double w = std::max(std::sqrt(double(d1 * d1 + d2 * d2)), 0.01);
            zones[9 * (c / n) + DirectionCode(d1, d2)] += w;
        }
    }
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::WDC_Binary1(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddDirectionCodes(*region, m_byBackground, 4, 4, 10, Block(144));
    return 144;
}

std::int32_t CFeatureExtractor::WDC_Binary2(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddDirectionCodes(*region, m_byBackground, 6, 3, 12, Block(162));
    return 162;
}

std::int32_t CFeatureExtractor::Kirsch(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::KirschZoneSums(*region, m_byBackground, Block(100));
    return 100;
}

std::int32_t CFeatureExtractor::WDC(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddRobertsDirections(*region, m_byBackground, Block(256));
    return 256;
}

}  // namespace tavrix
