// Run-length histograms: one raster pass per pixel kind counts the horizontal runs with one
// counter and the vertical runs with a counter per column; the diagonals are walked from
// each pixel of the left column. Bins are single-precision floats.
#include "features/RunLengths.h"

#include <algorithm>
#include <vector>

#include "features/FeatureExtractor.h"

namespace tavrix::features {

namespace {

using Histogram = float[8];

inline void CountRun(Histogram& h, int length) {
    if (length >= 1) h[RunLengthClass(length)] += 1;
}

// Horizontal runs into hh and vertical runs into hv of the pixels equal to kind.
void CountStraightRuns(const ByteImage& image, unsigned char kind, Histogram& hh, Histogram& hv) {
    const int W = image.m_nCols, H = image.m_nRows;
    std::vector<int> v(W, 0);
    for (int r = 0; r < H; ++r) {
        const unsigned char* row = image[r];
        int k = 0;
        for (int c = 0; c < W; ++c) {
            if (row[c] == kind) {
                ++k;
                ++v[c];
            } else {
                CountRun(hh, k);
                k = 0;
                CountRun(hv, v[c]);
                v[c] = 0;
            }
        }
        CountRun(hh, k);
    }
    for (int c = 0; c < W; ++c) CountRun(hv, v[c]);
}

// Runs of the pixels equal to kind along the diagonals from (i, 0): up-right (i - j, j)
// into hu, down-right (i + j, j) into hd.
void CountDiagonalRuns(const ByteImage& image, unsigned char kind, Histogram& hu, Histogram& hd) {
    const int W = image.m_nCols, H = image.m_nRows;
    for (int i = 0; i < H; ++i) {
        int k = 0;
        for (int j = 0; i - j >= 0 && j < W; ++j) {
            if (image(i - j, j) == kind) {
                ++k;
            } else {
                CountRun(hu, k);
                k = 0;
            }
        }
        CountRun(hu, k);
        k = 0;
        for (int j = 0; i + j < H && j < W; ++j) {
            if (image(i + j, j) == kind) {
                ++k;
            } else {
                CountRun(hd, k);
                k = 0;
            }
        }
        CountRun(hd, k);
    }
}

}  // namespace

int RunLengthClass(int length) {
    static constexpr int kUpper[7] = {1, 3, 7, 15, 31, 63, 127};
    for (int c = 0; c < 7; ++c)
        if (length <= kUpper[c]) return c;
    return 7;
}

void RunLengthHistograms(const ByteImage& image, double* out) {
    Histogram h[8] = {};
    CountStraightRuns(image, 1, h[0], h[1]);
    CountDiagonalRuns(image, 1, h[2], h[3]);
    CountStraightRuns(image, 0, h[4], h[5]);
    CountDiagonalRuns(image, 0, h[6], h[7]);
    for (int k = 0; k < 8; ++k) {
        const float m = *std::max_element(h[k], h[k] + 8);
        for (int c = 0; c < 8; ++c) {
            const float value = m != 0 ? h[k][c] / m : h[k][c];
            out[8 * k + c] = value;
        }
    }
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::RLD(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::RunLengthHistograms(*region, Block(64));
    return 64;
}

}  // namespace tavrix
