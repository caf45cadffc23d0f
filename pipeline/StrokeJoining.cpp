// Joining digit strokes: the cell from the neighbours' spacing, then pairs of pieces tested
// in order of their left edges.
#include "pipeline/StrokeJoining.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <vector>

#include "core/AsciiLower.h"
#include "core/Errors.h"
#include "core/Median.h"
#include "pipeline/LetterMerging.h"

namespace tavrix {

namespace {

// The share of the cell the joint box of two pieces may take, and of the characters' size
// the gap between two pieces.
constexpr double kCellShare = 0.75;
constexpr double kGapShare = 0.2;

bool IsCharacter(const SRegion& r, int minPixels) {
    return r.status >= 0 && r.pixels >= minPixels && std::max(r.width, r.height) >= 3;
}

// Twice the centre, so that no half pixel is lost.
int Centre2X(const SRegion& r) {
    return 2 * r.x + r.width;
}
int Centre2Y(const SRegion& r) {
    return 2 * r.y + r.height;
}

bool OverlapX(const SRegion& a, const SRegion& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width;
}
bool OverlapY(const SRegion& a, const SRegion& b) {
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

// The gap between two boxes along one axis (0 when they overlap there).
int Gap(int a0, int a1, int b0, int b1) {
    return std::max({0, b0 - a1, a0 - b1});
}

// The widest gap between two pieces of one character of the given size.
int PieceGap(int size) {
    return static_cast<int>(kGapShare * size);
}

}  // namespace

EJoinStrokes ParseJoinStrokes(const std::string& text) {
    const std::string t = AsciiLower(text);
    if (t == "off") return EJoinStrokes::Off;
    if (t == "on") return EJoinStrokes::On;
    if (t == "auto") return EJoinStrokes::Automatic;
    throw CUsageError("\"" + text + "\" is not one of on, off, auto");
}

SCharacterCell EstimateCell(const CVector<SRegion>& regions, int minPixels) {
    std::vector<const SRegion*> chars;
    std::vector<int> sides;
    for (const SRegion& r : regions)
        if (IsCharacter(r, minPixels)) {
            chars.push_back(&r);
            sides.push_back(std::max(r.width, r.height));
        }
    SCharacterCell cell;
    if (chars.empty()) return cell;
    cell.size = Median(sides);
    // The nearest character to the right in the same row and below in the same column, of
    // those further than the pieces of one character may lie apart.
    const int pieceGap = PieceGap(cell.size);
    std::sort(chars.begin(), chars.end(),
              [](const SRegion* a, const SRegion* b) { return a->x < b->x; });
    std::vector<int> across, down;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const SRegion& a = *chars[i];
        int right = -1, below = -1;
        for (std::size_t j = 0; j < chars.size(); ++j) {
            if (j == i) continue;
            const SRegion& b = *chars[j];
            const int dx = Centre2X(b) - Centre2X(a), dy = Centre2Y(b) - Centre2Y(a);
            const int gapX = Gap(a.x, a.x + a.width, b.x, b.x + b.width);
            const int gapY = Gap(a.y, a.y + a.height, b.y, b.y + b.height);
            if (dx > 0 && OverlapY(a, b) && gapX > pieceGap && (right < 0 || dx < right))
                right = dx;
            if (dy > 0 && OverlapX(a, b) && gapY > pieceGap && (below < 0 || dy < below))
                below = dy;
        }
        if (right > 0) across.push_back(right);
        if (below > 0) down.push_back(below);
    }
    cell.width = across.empty() ? 2 * cell.size : (Median(across) + 1) / 2;
    cell.height = down.empty() ? 2 * cell.size : (Median(down) + 1) / 2;
    return cell;
}

bool JoinDigitStrokes(CVector<SRegion>& regions, int minPixels) {
    const SCharacterCell cell = EstimateCell(regions, minPixels);
    if (cell.size == 0) return true;
    const int maxGap = PieceGap(cell.size);
    const double maxWidth = kCellShare * cell.width, maxHeight = kCellShare * cell.height;
    const int n = regions.size();
    // The pieces in order of their left edges: a piece's partners start within the cell.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    const auto byLeftEdge = [&](int a, int b) { return regions[a].x < regions[b].x; };
    std::sort(order.begin(), order.end(), byLeftEdge);
    int joined = 0;
    bool grew = true;
    while (grew) {
        grew = false;
        for (std::size_t i = 0; i < order.size(); ++i) {
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                SRegion& p = regions[order[i]];
                SRegion& q = regions[order[j]];
                if (q.x - p.x > maxWidth) break;
                if (!IsCharacter(p, minPixels) || !IsCharacter(q, minPixels)) continue;
                const int left = std::min(p.x, q.x), top = std::min(p.y, q.y);
                const int right = std::max(p.x + p.width, q.x + q.width);
                const int bottom = std::max(p.y + p.height, q.y + q.height);
                if (right - left > maxWidth || bottom - top > maxHeight) continue;
                if (Gap(p.x, p.x + p.width, q.x, q.x + q.width) > maxGap ||
                    Gap(p.y, p.y + p.height, q.y, q.y + q.height) > maxGap)
                    continue;
                // The earlier region of the list keeps its place and label.
                if (order[i] < order[j])
                    MergeRegionInto(p, q);
                else
                    MergeRegionInto(q, p);
                ++joined;
                grew = true;
            }
        }
        if (grew) std::sort(order.begin(), order.end(), byLeftEdge);
    }
    if (joined == 0) return true;
    CVector<SRegion> kept;
    if (!LiveRegions(regions, kept)) return false;
    regions = std::move(kept);
    return true;
}

}  // namespace tavrix
