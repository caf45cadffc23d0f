// The grid normalisation of the convolutional member and the input layout of sets that
// hold such members.
#include "classifiers/ConvGrid.h"

#include <algorithm>
#include <cmath>

#include "classifiers/ModelSet.h"

namespace tavrix {

namespace {
constexpr double kFitSide = 28.0;
constexpr int kSamples = 4;  // sample points per pixel side
}  // namespace

void MakeConvGrid(const CMatrix<unsigned char>& region, double* out) {
    std::fill(out, out + kConvGridValues, 0.0);
    const int rows = region.m_nRows, cols = region.m_nCols;
    if (region.empty()) return;
    int x0 = cols, x1 = -1, y0 = rows, y1 = -1;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* p = region[y];
        for (int x = 0; x < cols; ++x)
            if (p[x]) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    if (x1 < 0) return;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    const double s = kFitSide / std::max(w, h);
    const double ox = (kConvGridSide - w * s) / 2.0, oy = (kConvGridSide - h * s) / 2.0;
    // Sample point i of pixel X lies at X + (i + 0.5) / 4; it maps to column x0 + floor(u)
    // of the region for u = (X + (i + 0.5) / 4 - ox) / s inside [0, w).
    int sx[kConvGridSide * kSamples], sy[kConvGridSide * kSamples];
    for (int k = 0; k < kConvGridSide * kSamples; ++k) {
        const double t = (k + 0.5) / kSamples;
        const double u = (t - ox) / s, v = (t - oy) / s;
        sx[k] = u >= 0.0 && u < w ? x0 + int(std::floor(u)) : -1;
        sy[k] = v >= 0.0 && v < h ? y0 + int(std::floor(v)) : -1;
    }
    for (int Y = 0; Y < kConvGridSide; ++Y)
        for (int X = 0; X < kConvGridSide; ++X) {
            int ink = 0;
            for (int j = 0; j < kSamples; ++j) {
                const int ry = sy[Y * kSamples + j];
                if (ry < 0) continue;
                const unsigned char* p = region[ry];
                for (int i = 0; i < kSamples; ++i) {
                    const int rx = sx[X * kSamples + i];
                    if (rx >= 0 && p[rx]) ++ink;
                }
            }
            out[Y * kConvGridSide + X] = ink / double(kSamples * kSamples);
        }
}

bool SetReadsGrid(const CMCS& set) {
    for (int i = 0; i < set.m_nMembers; ++i)
        if (set.m_pMembers[i]->ReadsGrid()) return true;
    return false;
}

int SetGridOffset(const CMCS& set) {
    return set.m_nMembers > 0 ? set.m_pMembers[0]->FeatureValues() : 0;
}

int SetInputCount(const CMCS& set) {
    return SetGridOffset(set) + (SetReadsGrid(set) ? kConvGridValues : 0);
}

}  // namespace tavrix
