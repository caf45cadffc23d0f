// Letter merging: a window of 100 regions after each base, two closeness tests on the
// boxes, and a restart of the base's scan after every merge.
#include "pipeline/LetterMerging.h"

#include <algorithm>
#include <cstdlib>

#include "core/Errors.h"

namespace tavrix {

namespace {

constexpr int kWindow = 100;

int CentreX(const SRegion& r) {
    return r.nX + r.nWidth / 2;
}
int CentreY(const SRegion& r) {
    return r.nY + r.nHeight / 2;
}
int Below(const SRegion& r) {
    return r.nY + r.nHeight;
}

bool HorizontallyClose(const SRegion& a, const SRegion& p, int t) {
    return std::abs(CentreX(a) - CentreX(p)) < t || (p.nX > a.nX && p.nX < a.nX + a.nWidth + t) ||
           (p.nX < a.nX && a.nX < p.nX + p.nWidth + t);
}

bool VerticallyClose(const SRegion& a, const SRegion& p, int t) {
    return std::abs(CentreY(a) - CentreY(p)) < t || std::abs(a.nY - p.nY) < t ||
           std::abs(Below(a) - Below(p)) < t || std::abs(a.nY - Below(p)) < t ||
           std::abs(p.nY - Below(a)) < t || (p.nY > a.nY && Below(p) < Below(a));
}


}  // namespace

void MergeRegionInto(SRegion& a, SRegion& p) {
    const int left = std::min(a.nX, p.nX), top = std::min(a.nY, p.nY);
    const int right = std::max(a.nX + a.nWidth, p.nX + p.nWidth);
    const int bottom = std::max(Below(a), Below(p));
    a.nX = left;
    a.nY = top;
    a.nWidth = right - left;
    a.nHeight = bottom - top;
    a.nPixels += p.nPixels;
    p.nStatus = -1;
}

bool LiveRegions(const CVector<SRegion>& all, CVector<SRegion>& live) {
    int n = 0;
    for (const SRegion& r : all) n += r.nStatus >= 0;
    RequireAllocated(live.init(n));
    int k = 0;
    for (const SRegion& r : all)
        if (r.nStatus >= 0) live[k++] = r;
    return true;
}

int MergeLetterParts(CVector<SRegion>& regions, const SMergeLimits& limits) {
    const int n = regions.size();
    int merged = 0;
    int i = 0;
    while (i < n) {
        SRegion& a = regions[i];
        if (a.nStatus < 0 || a.nHeight > limits.maxBase || a.nWidth > limits.maxBase ||
            a.nPixels < limits.minPart) {
            ++i;
            continue;
        }
        bool grew = false;
        const int end = std::min(n, i + kWindow);
        for (int j = i + 1; j < end; ++j) {
            SRegion& p = regions[j];
            if (p.nStatus < 0 || p.nPixels < limits.minPart) continue;
            if (HorizontallyClose(a, p, limits.horizontal) &&
                VerticallyClose(a, p, limits.vertical)) {
                MergeRegionInto(a, p);
                ++merged;
                grew = true;
                break;
            }
        }
        if (!grew) ++i;
    }
    return merged;
}

}  // namespace tavrix
