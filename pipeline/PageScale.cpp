// Measuring a page's scale: which regions are measured, the runs of ink in their boxes,
// the quantisation, and the sizes of the recognition at a scale.
#include "pipeline/PageScale.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/Median.h"

namespace tavrix {

namespace {

// The measure of the datasets' pages: sqrt(stroke x size) is about 9.3 on pages of HODA
// digits (9.8: stroke 3.1, size 31) and of Hoda letters (8.9: stroke 2.6, size 31).
constexpr double kReferenceMeasure = 9.3;
// Regions whose larger side is this many times the median one are left out of the measure.
constexpr int kHugeFactor = 12;
// The stroke is measured on this many of the measured regions at most, spread over the list.
constexpr int kStrokeRegions = 256;
// Measured scales within this band are the reference's.
constexpr double kBandLow = 0.74, kBandHigh = 1.3;

int LargerSide(const SRegion& r) {
    return std::max(r.width, r.height);
}

// The ink of one box and the runs of ink that start in it, along its rows and along its
// columns (a run starts at the box's edge or after a background pixel).
std::pair<long long, long long> InkAndRuns(const CMatrix<unsigned char>& binary,
                                           const SRegion& r) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, binary.m_nCols);
    const int y1 = std::min(r.y + r.height, binary.m_nRows);
    long long ink = 0, runs = 0;
    // The binary page holds 0 and 1 only: counted without a branch per pixel.
    for (int y = y0; y < y1; ++y) {
        const unsigned char* row = binary[y];
        const unsigned char* above = y > y0 ? binary[y - 1] : nullptr;
        unsigned rowInk = 0, rowRuns = 0;
        if (x1 > x0) rowRuns += row[x0];
        for (int x = x0; x < x1; ++x) rowInk += row[x];
        for (int x = x0 + 1; x < x1; ++x) rowRuns += row[x] & (row[x - 1] ^ 1u);
        if (above)
            for (int x = x0; x < x1; ++x) rowRuns += row[x] & (above[x] ^ 1u);
        else
            rowRuns += rowInk;
        ink += rowInk;
        runs += rowRuns;
    }
    return {ink, runs};
}

}  // namespace

SPageMeasure MeasurePage(const CMatrix<unsigned char>& binary, const CVector<SRegion>& regions) {
    SPageMeasure m;
    std::vector<int> sides;
    for (const SRegion& r : regions)
        if (r.status >= 0 && LargerSide(r) >= 3) sides.push_back(LargerSide(r));
    if (sides.empty()) return m;
    const long long hugeSide = (long long)Median(sides) * kHugeFactor;
    // (larger side, ink) of the measured regions, for the ink-weighted median.
    std::vector<std::pair<int, long long>> sized;
    std::vector<const SRegion*> measured;
    for (const SRegion& r : regions) {
        const int side = LargerSide(r);
        if (r.status < 0 || side < 3 || side > hugeSide) continue;
        sized.emplace_back(side, r.pixels);
        measured.push_back(&r);
    }
    long long strokeInk = 0, strokeRuns = 0;
    const std::size_t step = measured.size() / kStrokeRegions + 1;
    for (std::size_t k = 0; k < measured.size(); k += step) {
        const auto [ink, runs] = InkAndRuns(binary, *measured[k]);
        strokeInk += ink;
        strokeRuns += runs;
    }
    m.regions = static_cast<int>(sized.size());
    if (sized.empty() || strokeRuns == 0) return m;
    std::sort(sized.begin(), sized.end());
    long long total = 0;
    for (const auto& s : sized) total += s.second;
    long long seen = 0;
    for (const auto& s : sized) {
        seen += s.second;
        if (2 * seen >= total) {
            m.size = s.first;
            break;
        }
    }
    m.stroke = double(strokeInk) / double(strokeRuns);
    return m;
}

double PageScale(const SPageMeasure& measure, std::uint32_t dpi) {
    double scale = 1.0;
    if (measure.regions >= kMinMeasuredRegions && measure.stroke > 0 && measure.size > 0) {
        scale = std::sqrt(measure.stroke * measure.size) / kReferenceMeasure;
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
    for (const SRegion& r : regions) (r.pixels < speck ? specks : others) += 1;
    return specks > others;
}

SMergeLimits MergeLimitsAtScale(double scale, bool speckled) {
    SMergeLimits limits;
    // The dots beside a letter lose their edge pixels on a coarser scan, so the gaps beside
    // it shrink less than the letter: on pages at 45% of the datasets' scale the square root
    // of the scale joins more dots than the scale, with no letter joined to its neighbour.
    limits.horizontal = LengthAtScale(limits.horizontal, std::sqrt(scale));
    limits.vertical = LengthAtScale(limits.vertical, scale);
    limits.maxBase = LengthAtScale(limits.maxBase, scale);
    limits.minPart = speckled ? SpeckPixels(scale) : 0;
    return limits;
}

}  // namespace tavrix
