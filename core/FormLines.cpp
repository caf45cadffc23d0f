// Form lines on a labelled page. The page's characters are measured first (the median height
// of its regions, outlines and bare lines left out); only regions longer than that are looked
// at. In each, the horizontal runs of ink at least that long, joined across neighbouring rows,
// are the horizontal line candidates (the vertical ones the same on the region turned by a
// quarter); a candidate is a line when it is thin against the characters, has mostly no ink
// beside it, and either meets a line of the other direction (a box, a grid, a table) or is
// long enough to stand alone (an underline, a rule). A line is erased at its own thickness,
// position by position along it; where a stroke leaves it on both sides, it is kept.
#include "core/FormLines.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numeric>
#include <vector>

#include "core/Binarise.h"
#include "core/Error.h"
#include "core/Errors.h"
#include "core/Median.h"

namespace tavrix {

namespace {

// Lengths and thickness against the size of the characters across the line (their median
// width for horizontal lines, their height for vertical ones).
constexpr double kJoinedLength = 1.25;      // a line that meets another
// A line on its own against the large characters (nine in ten are no larger): found
// automatically, and with Remove.
constexpr double kLoneLength = 2.0, kForcedLoneLength = 1.25;
constexpr double kMaxThickness = 0.25;      // the most a line may be thick
constexpr int kLineAspect = 8;              // a line is at least this many times as long as thick
// Share of a line's length with no ink beside it: alone, and meeting other lines.
constexpr double kMinClean = 0.5, kMinJoinedClean = 0.25;
constexpr int kCleanStretch = 4;
constexpr double kCellMin = 0.6, kCellMax = 3.0;  // the side of a cell of one character
// Without writing to measure (a page of empty boxes), the characters are taken to be this
// tall: lines are then 20 pixels long or more.
constexpr int kNoWritingHeight = 16;
// A region whose box holds more pixels than this (an A4 page at 600 dpi holds 35 million) is
// not looked at: its working copies would take more memory than the page itself.
constexpr long long kMaxRegionPixels = 1LL << 26;
// A region with more line candidates than this is a texture (a mesh, a comb), not a form.
constexpr std::size_t kMaxCandidates = 4096;
// Regions of fewer pixels are specks, not writing.
constexpr int kSpeckPixels = 4;
// At most this many times the page's pixels are read in the regions' boxes (a page of
// nested or overlapping large regions is not looked at further).
constexpr long long kReadBudget = 8;

// One region's ink, one byte a pixel, rows along the lines looked for.
struct SMask {
    int w = 0, h = 0;
    std::vector<std::uint8_t> v;
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < w && y < h && v[std::size_t(y) * std::size_t(w) + x];
    }
};

// Whether the labels name r's pixels: its top row holds at least one pixel of its own label.
bool Named(const CMatrix<unsigned short>& labels, const SRegion& r) {
    const unsigned short* row = labels[r.y] + r.x;
    return r.label <= 0xFFFF && std::find(row, row + r.width, r.label) != row + r.width;
}

void RegionMask(const CMatrix<unsigned char>& binary, const CMatrix<unsigned short>& labels,
                const SRegion& r, SMask& m) {
    m.w = r.width;
    m.h = r.height;
    m.v.assign(std::size_t(m.w) * std::size_t(m.h), 0);
    const bool named = Named(labels, r);
    for (int y = 0; y < m.h; ++y) {
        std::uint8_t* out = m.v.data() + std::size_t(y) * std::size_t(m.w);
        if (named) {
            const unsigned short* in = labels[r.y + y] + r.x;
            for (int x = 0; x < m.w; ++x) out[x] = in[x] == r.label;
        } else {
            const unsigned char* in = binary[r.y + y] + r.x;
            for (int x = 0; x < m.w; ++x) out[x] = in[x] != 0;
        }
    }
}

SMask Transposed(const SMask& m) {
    SMask t;
    t.w = m.h;
    t.h = m.w;
    t.v.resize(m.v.size());
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            t.v[std::size_t(x) * std::size_t(t.w) + y] = m.v[std::size_t(y) * std::size_t(m.w) + x];
    return t;
}

// An outline: a region of at least 8 x 8 whose box's edges are mostly inked (within a tenth of
// its size inwards, at least three pixels, so that a stroke that sticks out of a box does not
// hide it) while its inside is mostly empty: a box, a grid, a frame. Only a region with ink in
// two corners of its box at least (a box has four) has its edges looked at. The ink is the
// page's in the region's box (the region's own and any other there: a box holds characters).
bool IsOutline(const CMatrix<unsigned char>& binary, const SRegion& r) {
    if (r.width < 8 || r.height < 8) return false;
    if (double(r.pixels) > 0.6 * double(r.width) * double(r.height)) return false;
    auto ink = [&](int x, int y) { return binary(r.y + y, r.x + x) != 0; };
    const int kDepth = std::max(3, std::min(r.width, r.height) / 10);
    int corners = 0;
    for (const int cx : {0, r.width - kDepth})
        for (const int cy : {0, r.height - kDepth}) {
            bool inked = false;
            for (int y = cy; y < cy + kDepth && !inked; ++y)
                for (int x = cx; x < cx + kDepth && !inked; ++x) inked = ink(x, y);
            corners += inked;
        }
    if (corners < 2) return false;
    int covered = 0;
    for (int x = 0; x < r.width; ++x) {
        bool top = false, bottom = false;
        for (int d = 0; d < kDepth; ++d) {
            top = top || ink(x, d);
            bottom = bottom || ink(x, r.height - 1 - d);
        }
        covered += top + bottom;
    }
    for (int y = 0; y < r.height; ++y) {
        bool left = false, right = false;
        for (int d = 0; d < kDepth; ++d) {
            left = left || ink(d, y);
            right = right || ink(r.width - 1 - d, y);
        }
        covered += left + right;
    }
    return covered >= 0.8 * 2.0 * double(r.width + r.height);
}

// The typical size of the page's characters: the median width and height of its regions that
// are neither specks, bare lines nor outlines, each region weighed by its pixels (so that the
// dots and small parts of letters count for little) up to four times the median pixels (so
// that no one large region outweighs the writing), and the size at nine tenths; all 0 when
// fewer than three regions are writing.
struct SWriting {
    int nWidth = 0, nHeight = 0;
    int nLargeWidth = 0, nLargeHeight = 0;  // the same at nine tenths: the large characters
};

// The value below which share of the weight lies, of (value, weight) pairs sorted by value.
int WeightedQuantile(const std::vector<std::pair<int, int>>& values, double share) {
    long long total = 0;
    for (const auto& v : values) total += v.second;
    long long below = 0;
    for (const auto& v : values) {
        below += v.second;
        if (double(below) >= share * double(total)) return v.first;
    }
    return 0;
}

SWriting MeasureWriting(const CMatrix<unsigned char>& binary, const CVector<SRegion>& regions) {
    std::vector<const SRegion*> writing;
    std::vector<int> widths0, heights0;
    for (const SRegion& r : regions) {
        if (r.pixels < kSpeckPixels) continue;
        const int shorter = std::min(r.width, r.height), longer = std::max(r.width, r.height);
        if (longer >= kLineAspect * shorter) continue;
        writing.push_back(&r);
        widths0.push_back(r.width);
        heights0.push_back(r.height);
    }
    if (writing.size() < 3) return {};
    // Outlines are at least as large as most regions (they are most of them, or hold
    // characters): only regions of four fifths of the median size or more are looked at.
    const int minWidth = Median(widths0) * 4 / 5, minHeight = Median(heights0) * 4 / 5;
    std::vector<int> pixels;
    std::size_t kept = 0;
    for (const SRegion* r : writing) {
        if (r->width >= minWidth && r->height >= minHeight && IsOutline(binary, *r)) continue;
        writing[kept++] = r;
        pixels.push_back(r->pixels);
    }
    writing.resize(kept);
    if (writing.size() < 3) return {};
    const int cap = 4 * Median(pixels);
    std::vector<std::pair<int, int>> widths, heights;
    for (const SRegion* r : writing) {
        widths.emplace_back(r->width, std::min(r->pixels, cap));
        heights.emplace_back(r->height, std::min(r->pixels, cap));
    }
    std::sort(widths.begin(), widths.end());
    std::sort(heights.begin(), heights.end());
    SWriting w{WeightedQuantile(widths, 0.5), WeightedQuantile(heights, 0.5), 0, 0};
    // The large characters among those no more than three times the median either way (a
    // line with characters on it is one region, and no character).
    widths.clear();
    heights.clear();
    for (const SRegion* r : writing)
        if (r->width <= 3 * w.nWidth && r->height <= 3 * w.nHeight) {
            widths.emplace_back(r->width, std::min(r->pixels, cap));
            heights.emplace_back(r->height, std::min(r->pixels, cap));
        }
    std::sort(widths.begin(), widths.end());
    std::sort(heights.begin(), heights.end());
    w.nLargeWidth = WeightedQuantile(widths, 0.9);
    w.nLargeHeight = WeightedQuantile(heights, 0.9);
    return w;
}

// Whether the page's ink in r's box has a run of at least length pixels across (horizontal)
// or down: the quick look that passes over most regions of a page without lines.
bool HasRun(const CMatrix<unsigned char>& binary, const SRegion& r, bool horizontal, int length) {
    if (horizontal) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            const unsigned char* row = binary[y];
            int run = 0;
            for (int x = r.x; x < r.x + r.width; ++x)
                if ((run = row[x] ? run + 1 : 0) >= length) return true;
        }
        return false;
    }
    std::vector<int> runs(std::size_t(r.width), 0);
    for (int y = r.y; y < r.y + r.height; ++y) {
        const unsigned char* row = binary[y] + r.x;
        int longest = 0;
        for (int x = 0; x < r.width; ++x) {
            int& run = runs[std::size_t(x)];
            run = row[x] ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= length) return true;
    }
    return false;
}

// One candidate line, in page coordinates: positions from .. to along it (columns of a
// horizontal line), and at each the band of rows (columns) it takes, lo > hi where it has
// none.
struct SSegment {
    bool bHorizontal = true;
    int from = 0, to = 0;
    std::vector<int> lo, hi;
    int nThickness = 0;
    double dClean = 0.0;  // share of its covered positions with no ink beside it
    int nMeets = 0;       // lines of the other direction it meets
    bool bAccepted = false;

    int Length() const { return to - from + 1; }
    // The covered position nearest to position p (counted from from), the one before p of two
    // as near; -1 when no position is covered.
    int Nearest(int p) const {
        for (int d = 0; d < Length(); ++d)
            for (int q : {p - d, p + d})
                if (q >= 0 && q < Length() && lo[std::size_t(q)] <= hi[std::size_t(q)]) return q;
        return -1;
    }
    // The middle of the band at the covered position nearest to along.
    double AcrossAt(int along) const {
        const int q = Nearest(std::clamp(along, from, to) - from);
        return q < 0 ? 0.0 : 0.5 * (lo[std::size_t(q)] + hi[std::size_t(q)]);
    }
};

// The candidates of mask m whose rows run along them: runs of at least minLength joined
// across neighbouring rows. Positions and bands are the mask's own (column, row).
void FindCandidates(const SMask& m, int minLength, std::vector<SSegment>& out) {
    struct SRun {
        int row, from, to;
    };
    std::vector<SRun> runs;
    for (int y = 0; y < m.h; ++y) {
        const std::uint8_t* row = m.v.data() + std::size_t(y) * std::size_t(m.w);
        for (int x = 0; x < m.w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m.w && row[x]) ++x;
            if (x - start >= minLength) runs.push_back({y, start, x - 1});
        }
    }
    if (runs.empty()) return;
    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int n) {
        while (parent[std::size_t(n)] != n) n = parent[std::size_t(n)] = parent[std::size_t(parent[std::size_t(n)])];
        return n;
    };
    // Runs of neighbouring rows that overlap are one candidate (runs are in row order, and in
    // column order within a row).
    for (std::size_t a = 0, b = 0; a < runs.size();) {
        std::size_t aEnd = a;
        while (aEnd < runs.size() && runs[aEnd].row == runs[a].row) ++aEnd;
        b = aEnd;
        std::size_t bEnd = b;
        while (bEnd < runs.size() && runs[bEnd].row == runs[a].row + 1) ++bEnd;
        for (std::size_t i = a, j = b; i < aEnd && j < bEnd;) {
            if (runs[i].to >= runs[j].from && runs[j].to >= runs[i].from)
                parent[std::size_t(find(int(j)))] = find(int(i));
            if (runs[i].to < runs[j].to)
                ++i;
            else
                ++j;
        }
        a = aEnd;
    }
    std::vector<int> index(runs.size(), -1);
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int root = find(int(i));
        if (index[std::size_t(root)] < 0) {
            index[std::size_t(root)] = int(out.size());
            SSegment s;
            s.from = runs[i].from;
            s.to = runs[i].to;
            out.push_back(std::move(s));
        }
        SSegment& s = out[std::size_t(index[std::size_t(root)])];
        s.from = std::min(s.from, runs[i].from);
        s.to = std::max(s.to, runs[i].to);
    }
    for (std::size_t k = first; k < out.size(); ++k) {
        out[k].lo.assign(std::size_t(out[k].Length()), m.h);
        out[k].hi.assign(std::size_t(out[k].Length()), -1);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SSegment& s = out[std::size_t(index[std::size_t(find(int(i)))])];
        for (int x = runs[i].from; x <= runs[i].to; ++x) {
            const std::size_t p = std::size_t(x - s.from);
            s.lo[p] = std::min(s.lo[p], runs[i].row);
            s.hi[p] = std::max(s.hi[p], runs[i].row);
        }
    }
    for (std::size_t k = first; k < out.size(); ++k) {
        SSegment& s = out[k];
        std::vector<int> thick;
        for (int p = 0; p < s.Length(); ++p)
            if (s.lo[std::size_t(p)] <= s.hi[std::size_t(p)])
                thick.push_back(s.hi[std::size_t(p)] - s.lo[std::size_t(p)] + 1);
        s.nThickness = Median(thick);
        // Where something lies along the line (the band is thicker than the line), the line's
        // own band is that of the nearest position where it is not.
        auto normal = [&](int p) {
            const int t = s.hi[std::size_t(p)] - s.lo[std::size_t(p)] + 1;
            return t >= 1 && t <= s.nThickness + 1;
        };
        int last = -1;
        std::vector<int> thickAt;
        for (int p = 0; p < s.Length(); ++p) {
            if (s.lo[std::size_t(p)] > s.hi[std::size_t(p)]) continue;
            if (normal(p)) {
                last = p;
            } else if (last >= 0) {
                s.lo[std::size_t(p)] = s.lo[std::size_t(last)];
                s.hi[std::size_t(p)] = s.hi[std::size_t(last)];
            } else {
                thickAt.push_back(p);  // before the first normal position
            }
        }
        int next = -1;
        for (int p = 0; p < s.Length() && next < 0; ++p)
            if (s.lo[std::size_t(p)] <= s.hi[std::size_t(p)] && normal(p)) next = p;
        for (int p : thickAt) {
            s.lo[std::size_t(p)] = s.lo[std::size_t(next)];
            s.hi[std::size_t(p)] = s.hi[std::size_t(next)];
        }
    }
}

// The candidates of region r in page coordinates, both directions.
void RegionCandidates(const SMask& m, const SRegion& r, int minWidth, int minHeight,
                      std::vector<SSegment>& out) {
    const std::size_t first = out.size();
    if (r.width >= minWidth) FindCandidates(m, minWidth, out);
    const std::size_t vertical = out.size();
    if (r.height >= minHeight) FindCandidates(Transposed(m), minHeight, out);
    for (std::size_t k = first; k < out.size(); ++k) {
        SSegment& s = out[k];
        s.bHorizontal = k < vertical;
        const int along = s.bHorizontal ? r.x : r.y, across = s.bHorizontal ? r.y : r.x;
        s.from += along;
        s.to += along;
        for (std::size_t p = 0; p < s.lo.size(); ++p) {
            s.lo[p] += across;
            s.hi[p] += across;
        }
    }
}

// Where a horizontal line h and a vertical line v, extended, cross: (x, y).
std::pair<double, double> Crossing(const SSegment& h, const SSegment& v) {
    const double y = h.AcrossAt(int(std::lround(v.AcrossAt(v.from))));
    const double x = v.AcrossAt(int(std::lround(y)));
    return {x, h.AcrossAt(int(std::lround(x)))};
}

// Whether a horizontal line h and a vertical line v meet (a corner, a T or a crossing).
bool Meet(const SSegment& h, const SSegment& v) {
    const double tol = std::max(h.nThickness, v.nThickness) + 2;
    const auto [x, y] = Crossing(h, v);
    return x >= h.from - tol && x <= h.to + tol && y >= v.from - tol && y <= v.to + tol;
}

// What lines of one direction are held to, from the characters' size across that direction
// (their width for horizontal lines, their height for vertical ones).
struct SLimits {
    int nSize = 0;     // the characters' size, 0 without writing
    int nJoined = 0;   // shortest line that meets another
    int nLone = 0;     // shortest line on its own
    int nThickness = 0;
};

SLimits Limits(int size, int large, int thinner, ELineRemoval mode) {
    SLimits l;
    l.nSize = size;
    const int h = size > 0 ? size : kNoWritingHeight, g = large > 0 ? large : kNoWritingHeight;
    l.nJoined = int(std::ceil(kJoinedLength * h));
    l.nLone = int(std::ceil((mode == ELineRemoval::Remove ? kForcedLoneLength : kLoneLength) * g));
    l.nThickness = std::max(1, int(kMaxThickness * (thinner > 0 ? thinner : kNoWritingHeight)));
    return l;
}

// Decides which candidates of one region (its ink m, its box r) are lines. A candidate is thin
// against the characters, at least kLineAspect times as long as thick and as long as a line
// that meets others. Beside it, the ink of the candidates of the other direction does not
// count (a box's sides are beside its top and bottom at the corners). It is a line when it
// meets two candidates of the other direction (a box's side, a grid's or table's line), is
// at most twice as thick as the others that do (the typical one of them; two boxes side by
// side make a side of double thickness) and has no ink beside it over at least a quarter of
// its length (characters touch a box's side over the rest); or when it is long
// enough to stand alone and has no ink beside it over at least half its length.
void Accept(std::vector<SSegment>& segments, const SMask& m, const SRegion& r,
            const SLimits& horizontal, const SLimits& vertical) {
    auto candidate = [&](const SSegment& s) {
        const SLimits& l = s.bHorizontal ? horizontal : vertical;
        return s.nThickness <= l.nThickness && s.Length() >= kLineAspect * s.nThickness &&
               s.Length() >= l.nJoined;
    };
    std::vector<const SSegment*> across[2];  // candidates of each direction (1: horizontal)
    // The candidates' bands over the region's box: bit 1 horizontal, bit 2 vertical.
    std::vector<std::uint8_t> bands(m.v.size(), 0);
    for (const SSegment& s : segments) {
        if (!candidate(s)) continue;
        across[s.bHorizontal].push_back(&s);
        for (int p = 0; p < s.Length(); ++p)
            for (int c = s.lo[std::size_t(p)]; c <= s.hi[std::size_t(p)]; ++c) {
                const int x = (s.bHorizontal ? s.from + p : c) - r.x,
                          y = (s.bHorizontal ? c : s.from + p) - r.y;
                bands[std::size_t(y) * std::size_t(m.w) + std::size_t(x)] |= s.bHorizontal ? 1 : 2;
            }
    }
    // Ink beside s that is no candidate's of the other direction.
    auto other = [&](const SSegment& s, int x, int y) {
        x -= r.x;
        y -= r.y;
        return m.Ink(x, y) &&
               !(bands[std::size_t(y) * std::size_t(m.w) + std::size_t(x)] & (s.bHorizontal ? 2 : 1));
    };
    std::vector<int> joinedThickness;
    for (SSegment& s : segments) {
        if (!candidate(s)) continue;
        // Clean positions count in stretches of kCleanStretch or more: beside a line, the
        // characters that touch it make a few dirty stretches; beside the straight middle of
        // a pen stroke its uneven edge comes and goes.
        int covered = 0, clean = 0, stretch = 0;
        for (int p = 0; p <= s.Length(); ++p) {
            const int lo = p < s.Length() ? s.lo[std::size_t(p)] : 0,
                      hi = p < s.Length() ? s.hi[std::size_t(p)] : -1;
            if (lo > hi) {
                if (p == s.Length() && stretch >= kCleanStretch) clean += stretch;
                continue;
            }
            ++covered;
            const int along = s.from + p;
            // Ink two pixels deep (a line's ragged edge is one).
            auto beside = [&](int c, int step) {
                return s.bHorizontal ? other(s, along, c) && other(s, along, c + step)
                                     : other(s, c, along) && other(s, c + step, along);
            };
            if (!beside(lo - 1, -1) && !beside(hi + 1, 1)) {
                ++stretch;
            } else {
                if (stretch >= kCleanStretch) clean += stretch;
                stretch = 0;
            }
        }
        s.dClean = double(clean) / double(std::max(covered, 1));
        for (const SSegment* o : across[!s.bHorizontal])
            s.nMeets += s.bHorizontal ? Meet(s, *o) : Meet(*o, s);
        if (s.nMeets >= 2) joinedThickness.push_back(s.nThickness);
    }
    const int thickness = joinedThickness.empty() ? 0 : Median(joinedThickness);
    for (SSegment& s : segments) {
        if (!candidate(s)) continue;
        const SLimits& l = s.bHorizontal ? horizontal : vertical;
        if (s.nMeets >= 2 && s.nThickness <= 2 * thickness)
            s.bAccepted = s.dClean >= kMinJoinedClean;
        else
            s.bAccepted = s.Length() >= l.nLone && s.dClean >= kMinClean;
    }
}

// Counts the sides of cells of about one character among the lines of one region: the
// spacings, along each line, of the lines of the other direction that meet it, against the
// characters' width (along horizontal lines: across) or height (down).
void CountCellSides(const std::vector<SSegment>& lines, const SWriting& writing, int& across,
                    int& down) {
    if (writing.nWidth <= 0 || writing.nHeight <= 0) return;
    for (const SSegment& s : lines) {
        if (!s.bAccepted) continue;
        std::vector<double> at;
        for (const SSegment& o : lines)
            if (o.bAccepted && o.bHorizontal != s.bHorizontal &&
                (s.bHorizontal ? Meet(s, o) : Meet(o, s)))
                at.push_back(s.bHorizontal ? Crossing(s, o).first : Crossing(o, s).second);
        std::sort(at.begin(), at.end());
        for (std::size_t k = 1; k < at.size(); ++k) {
            const double side = at[k] - at[k - 1];
            const int size = s.bHorizontal ? writing.nWidth : writing.nHeight;
            if (side >= kCellMin * size && side <= kCellMax * size)
                ++(s.bHorizontal ? across : down);
        }
    }
}

// Erases the lines from binary: each at its own band, except where a stroke leaves the band
// on both sides (the stroke crosses it: kept whole) and with the one-pixel roughness of its
// edges.
void EraseLines(CMatrix<unsigned char>& binary, const std::vector<SSegment>& lines,
                const SWriting& writing) {
    const int W = binary.m_nCols, H = binary.m_nRows;
    constexpr std::uint8_t kBand = 1, kKeep = 2;
    std::vector<std::uint8_t> mark(std::size_t(W) * std::size_t(H), 0);
    auto at = [&](int x, int y) -> std::uint8_t& { return mark[std::size_t(y) * std::size_t(W) + x]; };
    // A line's band at position p, as (x, y) of its pixel across it at c.
    auto pixel = [](const SSegment& s, int p, int c) {
        return s.bHorizontal ? std::pair{s.from + p, c} : std::pair{c, s.from + p};
    };
    for (const SSegment& s : lines)
        for (int p = 0; p < s.Length(); ++p)
            for (int c = s.lo[std::size_t(p)]; c <= s.hi[std::size_t(p)]; ++c) {
                const auto [x, y] = pixel(s, p, c);
                at(x, y) |= kBand;
            }
    // Ink that is no line's.
    auto rest = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H && binary(y, x) && !(at(x, y) & kBand);
    };
    // How far from the line, up to limit, the ink that leaves it at positions p0 .. p1 - 1 on
    // its low (or high) side reaches through ink that is no line's.
    auto reach = [&](const SSegment& s, int p0, int p1, bool low, int limit) {
        const int n = s.Length(), first = p0 - limit, span = p1 - p0 + 2 * limit;
        auto edge = [&](int p) {
            const int q = s.Nearest(std::clamp(p, 0, n - 1));
            return q < 0 ? 0 : low ? s.lo[std::size_t(q)] : s.hi[std::size_t(q)];
        };
        std::vector<std::uint8_t> seen(std::size_t(span) * std::size_t(limit), 0);
        std::vector<std::pair<int, int>> queue;
        int best = 0;
        auto visit = [&](int p, int d) {
            if (p < first || p >= first + span || d < 1 || d > limit) return;
            std::uint8_t& v = seen[std::size_t(p - first) * std::size_t(limit) + std::size_t(d - 1)];
            if (v) return;
            v = 1;
            const auto [x, y] = pixel(s, p, low ? edge(p) - d : edge(p) + d);
            if (!rest(x, y)) return;
            queue.emplace_back(p, d);
            best = std::max(best, d);
        };
        for (int p = p0; p < p1; ++p) visit(p, 1);
        for (std::size_t k = 0; k < queue.size() && best < limit; ++k) {
            const auto [p, d] = queue[k];
            for (int dp = -1; dp <= 1; ++dp)
                for (int dd = -1; dd <= 1; ++dd) visit(p + dp, d + dd);
        }
        return best;
    };
    std::vector<std::pair<int, int>> rough;
    for (const SSegment& s : lines) {
        const int n = s.Length();
        // Bit 1: ink leaves the band on the low side, bit 2: on the high side; bits 4 and 8:
        // that ink is one pixel deep (no ink beyond it).
        std::vector<std::uint8_t> side(std::size_t(n), 0);
        int bumps = 0;
        for (int p = 0; p < n; ++p) {
            const int lo = s.lo[std::size_t(p)], hi = s.hi[std::size_t(p)];
            if (lo > hi) continue;
            const std::pair<int, int> edges[2] = {{lo - 1, lo - 2}, {hi + 1, hi + 2}};
            for (int e = 0; e < 2; ++e) {
                const auto [edge, beyond] = edges[e];
                const auto [x, y] = pixel(s, p, edge);
                if (!rest(x, y)) continue;
                bool deep = false;
                for (int q = std::max(0, p - 1); q <= std::min(n - 1, p + 1) && !deep; ++q) {
                    const auto [u, v] = pixel(s, q, beyond);
                    deep = rest(u, v);
                }
                side[std::size_t(p)] |= std::uint8_t((deep ? 1 : 5) << e);
                bumps += !deep;
            }
        }
        // A line whose edges are rough (a printed or scanned line's ragged pixels, more than
        // one in fifty positions) loses the ink one pixel deep beside it; on a smooth line
        // that ink is the end of a stroke and stays.
        if (bumps > std::max(2, n / 50))
            for (int p = 0; p < n; ++p)
                for (int e = 0; e < 2; ++e)
                    if (side[std::size_t(p)] & (4 << e)) {
                        side[std::size_t(p)] &= std::uint8_t(~(5 << e));
                        rough.push_back(pixel(s, p, e == 0 ? s.lo[std::size_t(p)] - 1
                                                           : s.hi[std::size_t(p)] + 1));
                    }
        // Stretches of positions where strokes leave the band (gaps of one position allowed);
        // one with strokes on both sides is a crossing. On a line of boxes or a grid, where
        // the next cell holds a character of its own (a small one such as a zero is a dot),
        // only when the ink on one side is a stub that reaches less than limit, about the
        // line's thickness, away from it: otherwise they are two characters touching the
        // line from either side.
        const int size = s.bHorizontal ? writing.nHeight : writing.nWidth;
        const int limit =
            size > 0 && s.nMeets >= 2 ? std::max(2 * s.nThickness + 1, size / 8) : 0;
        for (int p = 0; p < n;) {
            if (!(side[std::size_t(p)] & 3)) {
                ++p;
                continue;
            }
            int end = p, sides = 0;
            while (end < n && ((side[std::size_t(end)] & 3) ||
                               (end + 1 < n && (side[std::size_t(end + 1)] & 3)))) {
                sides |= side[std::size_t(end)] & 3;
                ++end;
            }
            if (sides == 3 && (limit == 0 || reach(s, p, end, true, limit) < limit ||
                               reach(s, p, end, false, limit) < limit))
                for (int q = p; q < end; ++q)
                    for (int c = s.lo[std::size_t(q)]; c <= s.hi[std::size_t(q)]; ++c) {
                        const auto [x, y] = pixel(s, q, c);
                        at(x, y) |= kKeep;
                    }
            p = end;
        }
    }
    for (const auto& [x, y] : rough) binary(y, x) = 0;
    std::vector<std::pair<int, int>> erased;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (at(x, y) == kBand && binary(y, x)) {
                binary(y, x) = 0;
                erased.emplace_back(x, y);
            }
    // What is left beside an erased line and no thicker than the lines and a pixel (three
    // pixels at least: a skewed line's core is thinner than its ink), both ways or one way
    // over up to four times that (the ragged corner of a box, a step of a skewed line, the
    // rough edge of a scanned one), or within two pixels of the erased lines everywhere and
    // no longer than that, goes with it. Ink found to belong to something
    // larger is marked so, and is not looked at again.
    std::vector<int> thickness;
    for (const SSegment& s : lines) thickness.push_back(s.nThickness);
    const int speck = std::max(Median(thickness) + 1, 3);
    constexpr std::uint8_t kLarge = 4, kNear = 8;
    // Within two pixels of an erased pixel: a piece wholly so hugs the lines (the ink that a
    // blurred scan puts into the corners where two lines cross).
    for (const auto& [ex, ey] : erased)
        for (int v = std::max(0, ey - 2); v <= std::min(H - 1, ey + 2); ++v)
            for (int u = std::max(0, ex - 2); u <= std::min(W - 1, ex + 2); ++u) at(u, v) |= kNear;
    std::vector<std::pair<int, int>> piece;
    for (const auto& [ex, ey] : erased)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int sx = ex + dx, sy = ey + dy;
                if (sx < 0 || sy < 0 || sx >= W || sy >= H || !binary(sy, sx) ||
                    (at(sx, sy) & kLarge))
                    continue;
                piece.assign(1, {sx, sy});
                at(sx, sy) |= kLarge;  // for the search; taken back when it is a speck
                int left = sx, right = sx, top = sy, bottom = sy;
                bool large = false, hugs = (at(sx, sy) & kNear) != 0;
                for (std::size_t k = 0; k < piece.size() && !large; ++k)
                    for (int v = piece[k].second - 1; v <= piece[k].second + 1 && !large; ++v)
                        for (int u = piece[k].first - 1; u <= piece[k].first + 1 && !large; ++u) {
                            if (u < 0 || v < 0 || u >= W || v >= H || !binary(v, u)) continue;
                            if (at(u, v) & kLarge) {
                                large = std::find(piece.begin(), piece.end(), std::pair{u, v}) ==
                                        piece.end();
                                continue;
                            }
                            at(u, v) |= kLarge;
                            piece.emplace_back(u, v);
                            left = std::min(left, u), right = std::max(right, u);
                            top = std::min(top, v), bottom = std::max(bottom, v);
                            hugs = hugs && (at(u, v) & kNear);
                            const int w = right - left, h = bottom - top;
                            large = (w >= speck && h >= speck && !hugs) ||
                                    std::max(w, h) >= 4 * speck;
                        }
                if (large) continue;
                for (const auto& [u, v] : piece) {
                    binary(v, u) = 0;
                    at(u, v) &= std::uint8_t(~kLarge);
                }
            }
}

}  // namespace

bool FindFormLines(CMatrix<unsigned char>& binary, const CMatrix<unsigned short>& labels,
                   const CVector<SRegion>& regions, ELineRemoval mode, SFormLines* outFound) {
    SFormLines none;
    SFormLines& result = outFound ? *outFound : none;
    result = {};
    if (binary.m_nRows <= 0 || binary.m_nCols <= 0 || labels.m_nRows != binary.m_nRows ||
        labels.m_nCols != binary.m_nCols)
        return true;
    try {
        const SWriting writing = MeasureWriting(binary, regions);
        const ELineRemoval rules = mode == ELineRemoval::Keep ? ELineRemoval::Remove : mode;
        const int thinner = std::min(writing.nWidth, writing.nHeight);
        const SLimits horizontal = Limits(writing.nWidth, writing.nLargeWidth, thinner, rules),
                      vertical = Limits(writing.nHeight, writing.nLargeHeight, thinner, rules);
        std::vector<SSegment> lines, segments;
        int across = 0, down = 0;  // sides of cells of one character
        long long budget = kReadBudget * (long long)binary.m_nRows * binary.m_nCols;
        SMask mask;
        for (const SRegion& r : regions) {
            // Lines that meet others make a region long both ways; a line alone, long one way.
            const bool joined = r.width >= horizontal.nJoined && r.height >= vertical.nJoined &&
                                HasRun(binary, r, true, horizontal.nJoined) &&
                                HasRun(binary, r, false, vertical.nJoined);
            if (!joined &&
                !(r.width >= horizontal.nLone && HasRun(binary, r, true, horizontal.nLone)) &&
                !(r.height >= vertical.nLone && HasRun(binary, r, false, vertical.nLone)))
                continue;
            if ((long long)r.width * r.height > kMaxRegionPixels) continue;
            budget -= (long long)r.width * r.height;
            if (budget < 0) break;
            RegionMask(binary, labels, r, mask);
            segments.clear();
            RegionCandidates(mask, r, horizontal.nJoined, vertical.nJoined, segments);
            if (segments.size() > kMaxCandidates) continue;  // a texture, not a form
            Accept(segments, mask, r, horizontal, vertical);
            CountCellSides(segments, writing, across, down);
            for (SSegment& s : segments)
                if (s.bAccepted) lines.push_back(std::move(s));
        }
        for (const SSegment& s : lines) ++(s.bHorizontal ? result.horizontal : result.vertical);
        result.boxGrid = std::min(across, down) >= 4;  // two cells: four sides each way
        if (mode != ELineRemoval::Keep && !lines.empty()) {
            EraseLines(binary, lines, writing);
            result.removed = true;
        }
    } catch (...) {  // an allocation failure goes on up as it is; nothing is half-found
        result = {};
        throw;
    }
    return true;
}

bool RemoveFormLines(CMatrix<unsigned char>& binary, ELineRemoval mode, SFormLines* outFound) {
    if (outFound) *outFound = {};
    if (binary.m_nRows <= 0 || binary.m_nCols <= 0) return true;
    CMatrix<unsigned short> labels;
    CopyForLabelling(binary, labels);
    CVector<SRegion> regions;
    if (!LabelRegions(regions, labels, &binary)) return false;
    return FindFormLines(binary, labels, regions, mode, outFound);
}

std::string DescribeLineProblem(const SFormLines& found, int width, int height,
                                long long largestBox) {
    const double page = double(width) * double(height);
    if (found.remaining == 0 || page <= 0 || double(largestBox) < kMostOfPage * page) return {};
    return fmt::format(
        "one region covers {:.0f}% of the page and holds form lines (boxes, a grid or rules); "
        "try --remove-lines",
        100.0 * double(largestBox) / page);
}

}  // namespace tavrix
