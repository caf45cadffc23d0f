// Measuring a page's scale: which regions are measured, the stroke runs inside their boxes,
// the quantisation, and the sizes of the recognition at a scale.
#include "pipeline/PageScale.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tavrix {

namespace {

// The measure of the datasets' pages: sqrt(6 x stroke x size) is about 30 on pages of HODA
// digits (stroke 5.3, size 31) and of Hoda letters (stroke 4.6, size 31).
constexpr double kReferenceMeasure = 30.0;
// Regions whose larger side is this many times the median one are left out of the measure.
constexpr int kHugeFactor = 12;
// Measured scales within this band are the reference's.
constexpr double kBandLow = 0.77, kBandHigh = 1.3;

int LargerSide(const SRegion& r) {
    return std::max(r.nWidth, r.nHeight);
}

// Sum over the ink of one box of the shorter of the horizontal and the vertical run through
// each pixel (runs clipped to the box), and the ink counted; vertical: scratch for the box.
std::pair<double, long long> StrokeRuns(const CMatrix<unsigned char>& binary, const SRegion& r,
                                        std::vector<int>& vertical) {
    const int x0 = std::max(r.nX, 0), y0 = std::max(r.nY, 0);
    const int x1 = std::min(r.nX + r.nWidth, binary.m_nCols);
    const int y1 = std::min(r.nY + r.nHeight, binary.m_nRows);
    if (x1 <= x0 || y1 <= y0) return {0.0, 0};
    const int w = x1 - x0, h = y1 - y0;
    vertical.assign(std::size_t(w) * h, 0);
    for (int x = 0; x < w; ++x) {
        int y = 0;
        while (y < h) {
            if (!binary[y0 + y][x0 + x]) {
                ++y;
                continue;
            }
            const int start = y;
            while (y < h && binary[y0 + y][x0 + x]) ++y;
            for (int k = start; k < y; ++k) vertical[std::size_t(k) * w + x] = y - start;
        }
    }
    double sum = 0;
    long long ink = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = binary[y0 + y] + x0;
        int x = 0;
        while (x < w) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < w && row[x]) ++x;
            for (int k = start; k < x; ++k)
                sum += std::min(x - start, vertical[std::size_t(y) * w + k]);
            ink += x - start;
        }
    }
    return {sum, ink};
}

}  // namespace

SPageMeasure MeasurePage(const CMatrix<unsigned char>& binary, const CVector<SRegion>& regions) {
    SPageMeasure m;
    std::vector<int> sides;
    for (const SRegion& r : regions)
        if (r.nStatus >= 0 && LargerSide(r) >= 3) sides.push_back(LargerSide(r));
    if (sides.empty()) return m;
    std::nth_element(sides.begin(), sides.begin() + sides.size() / 2, sides.end());
    const long long hugeSide = (long long)sides[sides.size() / 2] * kHugeFactor;
    // (larger side, ink) of the measured regions, for the ink-weighted median.
    std::vector<std::pair<int, long long>> sized;
    std::vector<int> vertical;
    double strokeSum = 0;
    long long strokeInk = 0;
    for (const SRegion& r : regions) {
        const int side = LargerSide(r);
        if (r.nStatus < 0 || side < 3 || side > hugeSide) continue;
        sized.emplace_back(side, r.nPixels);
        const auto [sum, ink] = StrokeRuns(binary, r, vertical);
        strokeSum += sum;
        strokeInk += ink;
    }
    m.nRegions = static_cast<int>(sized.size());
    if (sized.empty() || strokeInk == 0) return m;
    std::sort(sized.begin(), sized.end());
    long long total = 0;
    for (const auto& s : sized) total += s.second;
    long long seen = 0;
    for (const auto& s : sized) {
        seen += s.second;
        if (2 * seen >= total) {
            m.dSize = s.first;
            break;
        }
    }
    m.dStroke = strokeSum / double(strokeInk);
    return m;
}

double PageScale(const SPageMeasure& measure, std::uint32_t dpi) {
    double scale = 1.0;
    if (measure.nRegions >= kMinMeasuredRegions && measure.dStroke > 0 && measure.dSize > 0) {
        scale = std::sqrt(6.0 * measure.dStroke * measure.dSize) / kReferenceMeasure;
    } else if (dpi > 0 && dpi != 72 && dpi != 96) {
        scale = double(dpi) / kReferenceDpi;
    }
    if (scale >= kBandLow && scale <= kBandHigh) return 1.0;
    return std::clamp(std::round(scale * 20.0) / 20.0, 0.2, 5.0);
}

int PixelsAtScale(int reference, double scale) {
    if (scale == 1.0) return reference;
    return std::max(1, int(std::lround(reference * scale * scale)));
}

int LengthAtScale(int reference, double scale) {
    if (scale == 1.0) return reference;
    return std::max(1, int(std::lround(reference * scale)));
}

int SpeckPixels(double scale) {
    return std::max(2, PixelsAtScale(5, scale));
}

bool Speckled(const CVector<SRegion>& regions, double scale) {
    const int speck = SpeckPixels(scale);
    int specks = 0, others = 0;
    for (const SRegion& r : regions) (r.nPixels < speck ? specks : others) += 1;
    return specks > others;
}

SMergeLimits MergeLimitsAtScale(double scale, bool speckled) {
    SMergeLimits limits;
    // The dots beside a letter lose their edge pixels on a coarser scan, so the gaps beside
    // it shrink less than the letter: on pages at 45% of the datasets' scale the square root
    // of the scale joins more dots than the scale, with no letter joined to its neighbour.
    limits.nHorizontal = LengthAtScale(limits.nHorizontal, std::sqrt(scale));
    limits.nVertical = LengthAtScale(limits.nVertical, scale);
    limits.nMaxBase = LengthAtScale(limits.nMaxBase, scale);
    limits.nMinPart = speckled ? SpeckPixels(scale) : 0;
    return limits;
}

}  // namespace tavrix
