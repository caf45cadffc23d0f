// Letter merging: a window of 100 regions after each base, two closeness tests on the
// boxes, and a restart of the base's scan after every merge.
#include "pipeline/LetterMerging.h"

#include <algorithm>
#include <cstdlib>

#include "core/Errors.h"

namespace tavrix {

namespace {

// Joins the parts of a letter by growing a base region over close neighbours later in the list.
// MergeLetterParts applies both closeness tests and hands a match to MergeRegionInto, which widens
// the base and marks the part with status -1. Absorbed entries stay in place, so indices hold
// during the scan; LiveRegions then copies out the rest in order.
constexpr int kWindow = 100;

int CentreX(const SRegion& r) {
    return r.x + r.width / 2;
}
int CentreY(const SRegion& r) {
    return r.y + r.height / 2;
}
int Below(const SRegion& r) {
    return r.y + r.height;
}

bool HorizontallyClose(const SRegion& a, const SRegion& p, int t) {
    // With a.x = 10, a.width = 20 and t = 5, a part starting at x = 34 passes the second test (34
    // < 35), and one at 35 does not.
    return std::abs(CentreX(a) - CentreX(p)) < t || (p.x > a.x && p.x < a.x + a.width + t) ||
           (p.x < a.x && a.x < p.x + p.width + t);
}

bool VerticallyClose(const SRegion& a, const SRegion& p, int t) {
    // The last test accepts a part strictly inside the base's vertical span, however far apart the
    // edges and centres are.
    return std::abs(CentreY(a) - CentreY(p)) < t || std::abs(a.y - p.y) < t ||
           std::abs(Below(a) - Below(p)) < t || std::abs(a.y - Below(p)) < t ||
           std::abs(p.y - Below(a)) < t || (p.y > a.y && Below(p) < Below(a));
}


}  // namespace

void MergeRegionInto(SRegion& a, SRegion& p) {
    const int left = std::min(a.x, p.x), top = std::min(a.y, p.y);
    // Right and bottom are computed before a.x and a.y change, since both are read from the old
    // position.
    const int right = std::max(a.x + a.width, p.x + p.width);
    const int bottom = std::max(Below(a), Below(p));
    a.x = left;
    a.y = top;
    a.width = right - left;
    a.height = bottom - top;
    a.pixels += p.pixels;
    p.status = -1;
}

bool LiveRegions(const CVector<SRegion>& all, CVector<SRegion>& live) {
    int n = 0;
    for (const SRegion& r : all) n += r.status >= 0;
    RequireAllocated(live.init(n));
    int k = 0;
    for (const SRegion& r : all)
        if (r.status >= 0) live[k++] = r;
    return true;
}

int MergeLetterParts(CVector<SRegion>& regions, const SMergeLimits& limits) {
    const int n = regions.size();
    int merged = 0;
    int i = 0;
    while (i < n) {
        SRegion& a = regions[i];
        // Checked again after each merge, so a base that has grown past maxBase takes no more
        // parts.
        if (a.status < 0 || a.height > limits.maxBase || a.width > limits.maxBase ||
            a.pixels < limits.minPart) {
            ++i;
            continue;
        }
        bool grew = false;
        const int end = std::min(n, i + kWindow);
        for (int j = i + 1; j < end; ++j) {
            SRegion& p = regions[j];
            if (p.status < 0 || p.pixels < limits.minPart) continue;
            if (HorizontallyClose(a, p, limits.horizontal) &&
                VerticallyClose(a, p, limits.vertical)) {
                MergeRegionInto(a, p);
                ++merged;
                grew = true;
                break;
            }
        }
        // After a merge i stays put, because the larger box may now reach parts it missed. Each
        // merge retires one region, so the loop ends.
        if (!grew) ++i;
    }
    return merged;
}

}  // namespace tavrix
