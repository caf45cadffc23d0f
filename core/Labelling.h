// Region labelling: one raster pass that hands out provisional labels, paints each label
// onto the pixel's right and lower neighbours and merges two labels as soon as they meet by
// rewriting rows of the label matrix upward (no equivalence table), then a counting pass
// that builds one SRegion per surviving label, in increasing label order. The pass is not a
// union-find labelling: a pixel can keep a region of its own although it touches another
// diagonally, and a label freed by a merge is handed to the next new component.
#pragma once

#include <cstdint>
#include <limits>

#include "core/Matrix.h"
#include "core/Vector.h"

// One region: bounding box, ink pixel count, final label, and nStatus (0 live, -1 merged into
// an earlier region by the letter merging).
struct SRegion {
    std::int32_t nX;
    std::int32_t nY;
    std::int32_t nWidth;
    std::int32_t nHeight;
    std::int32_t nPixels;
    std::int32_t nLabel;
    std::int32_t nStatus;
};

namespace tavrix {

// Replaces every element equal to max(e, L(i, j)) by the smaller of the two in row i + 1
// (or i on the last row) and upward, stopping after the first row above the start row that
// held none. Returns the smaller label.
template <typename L>
int MergeLabelsT(CMatrix<L>& labels, int i, int j, int e) {
    const int v = labels(i, j);
    const L lo = static_cast<L>(e < v ? e : v), hi = static_cast<L>(e < v ? v : e);
    const int s = i + 1 < labels.m_nRows ? i + 1 : i;
    for (int k = s; k >= 0; --k) {
        L* row = labels[k];
        int replaced = 0;
        for (int c = 0; c < labels.m_nCols; ++c) {
            if (row[c] == hi) {
                row[c] = lo;
                ++replaced;
            }
        }
        if (k < s && replaced == 0) break;
    }
    return lo;
}

// The first pass over a matrix of 0 (background) and 1 (ink). Leaves the provisional labels
// in the matrix and returns the highest label handed out, or -1 when more labels than
// maxLabel would be needed (the matrix is then partly labelled).
template <typename L>
std::int64_t LabelFirstPass(CMatrix<L>& labels, std::int64_t maxLabel) {
    const int H = labels.m_nRows, W = labels.m_nCols;
    std::int64_t t = 1;
    std::int64_t p = -1;
    for (int i = 0; i < H; ++i) {
        L* row = labels[i];
        L* below = i + 1 < H ? labels[i + 1] : nullptr;
        for (int j = 0; j < W; ++j) {
            const std::int64_t d = row[j];
            if (d == 0) continue;
            std::int64_t e;
            if (j + 1 < W && row[j + 1] > 1)
                e = row[j + 1];
            else if (below && j >= 1 && below[j - 1] > 1)
                e = below[j - 1];
            else
                e = d;
            std::int64_t f;
            if (d > 1 && e != d) {
                p = d > e ? d : e;
                f = MergeLabelsT(labels, i, j, static_cast<int>(e));
            } else {
                f = e;
            }
            std::int64_t label;
            if (f >= 2) {
                label = f;
            } else if (p > 0) {
                label = p;
                p = -1;
            } else {
                if (t + 1 > maxLabel) return -1;
                label = ++t;
            }
            const L l = static_cast<L>(label);
            row[j] = l;
            if (j + 1 < W && row[j + 1] != 0) row[j + 1] = l;
            if (below) {
                if (j + 1 < W && below[j + 1] != 0) below[j + 1] = l;
                if (j >= 1 && below[j - 1] != 0) below[j - 1] = l;
                if (below[j] != 0) below[j] = l;
            }
        }
    }
    return t;
}

// The second pass: one region per label value that some pixel carries, in increasing label
// order, with exact bounding boxes and pixel counts.
template <typename L>
bool BuildRegions(CVector<SRegion>& regions, const CMatrix<L>& labels, std::int64_t highest) {
    constexpr std::int32_t kUnset = std::numeric_limits<std::int32_t>::max();
    CVector<int> count, map;
    if (!count.init(static_cast<int>(highest + 1)) || !map.init(static_cast<int>(highest + 1)))
        return false;
    const std::int64_t n = labels.elementCount();
    for (std::int64_t k = 0; k < n; ++k)
        if (labels.m_pData[k] != 0) ++count[labels.m_pData[k]];
    int regionCount = 0;
    for (int v = 0; v <= highest; ++v) map[v] = count[v] != 0 ? regionCount++ : -1;
    if (!regions.init(regionCount)) return false;
    for (SRegion& r : regions) r = {kUnset, kUnset, 0, 0, 0, 0, 0};
    for (int r = 0; r < labels.m_nRows; ++r) {
        const L* row = labels[r];
        for (int c = 0; c < labels.m_nCols; ++c) {
            const int v = row[c];
            if (v == 0) continue;
            SRegion& R = regions[map[v]];
            R.nLabel = v;
            R.nPixels += 1;
            if (c < R.nX) {
                if (R.nX < kUnset) R.nWidth += R.nX - c;
                R.nX = c;
            }
            if (c > R.nX + R.nWidth - 1) R.nWidth = c - R.nX + 1;
            if (r < R.nY) {
                if (R.nY < kUnset) R.nHeight += R.nY - r;
                R.nY = r;
            }
            if (r > R.nY + R.nHeight - 1) R.nHeight = r - R.nY + 1;
        }
    }
    return true;
}

// Labels a matrix of L holding 0/1, with labels 2 .. maxLabel. Returns false, with regions
// empty, when the image needs more labels than that (the caller may widen the label type)
// or when the working tables cannot be allocated.
template <typename L>
bool LabelRegionsT(CVector<SRegion>& regions, CMatrix<L>& labels,
                   std::int64_t maxLabel = std::numeric_limits<L>::max()) {
    regions.release();
    const std::int64_t highest = LabelFirstPass(labels, maxLabel);
    if (highest < 0) return false;
    return BuildRegions(regions, labels, highest);
}

}  // namespace tavrix

// Labels the 16-bit label matrix that holds the 0/1 page and fills regions, one per region
// in increasing final label order. A page needing more than 65 534 labels is labelled with
// 32-bit labels instead, so no label wraps; the 16-bit matrix then holds 1 at every ink
// pixel rather than the (unrepresentable) labels. Returns false only when the working
// storage cannot be obtained (after ShowError).
bool LabelRegions(CVector<SRegion>& regions, CMatrix<unsigned short>& labels);

// The merge step of the first pass on the 16-bit label matrix (see MergeLabelsT).
int MergeLabels(CMatrix<unsigned short>& labels, int row, int col, int e);
