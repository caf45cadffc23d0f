// Region labelling: one raster pass that hands out provisional labels, paints each label
// onto the pixel's right and lower neighbours and merges two labels as soon as they meet
// (the larger label gives way to the smaller everywhere), then a counting pass that builds
// one SRegion per surviving label, in increasing label order. The painting rule is not that
// of an ordinary connected-component labelling: a pixel can keep a region of its own
// although it touches another diagonally, and the label freed by the latest merge is handed
// to the next new component. The pass takes time linear in the page's pixels whatever the
// shape of the ink.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Matrix.h"
#include "core/Vector.h"

namespace tavrix {

// One region: bounding box, ink pixel count, final label, and status (0 live, -1 merged into
// an earlier region by the letter merging).
struct SRegion {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pixels;
    std::int32_t label;
    std::int32_t status;
};

namespace detail {

// Pixel count and box of one label, gathered segment by segment.
struct SExtent {
    std::int32_t pixels, left, right, top, bottom;
    // count pixels of row r between columns first and last (both included)
    void add(int r, int first, int last, int count) {
        if (pixels == 0) {
            *this = {count, first, last, r, r};
        } else {
            pixels += count;
            left = std::min(left, first);
            right = std::max(right, last);
            bottom = r;
        }
    }
};

// One region per label with pixels, in increasing label order.
bool RegionsFromExtents(CVector<SRegion>& regions, const std::vector<SExtent>& extent);

// The bookkeeping that lets the first pass merge two labels without rewriting rows. Every
// label handed out (a new one or a freed one taken again) creates a node, in raster order;
// a merge hangs the root of the larger label under the root of the smaller, so a root always
// carries the value it was created with. current[v] is the node created last with value v,
// the root of v's group while v is in use.
struct SLabelForest {
    std::vector<std::int32_t> parent;
    std::vector<std::int32_t> value;
    std::vector<std::int64_t> where;  // pixel index (row * width + column) of the creation
    std::vector<std::int32_t> current;

    int find(int n) {
        if (parent[n] == n) return n;
        while (parent[n] != n) {
            parent[n] = parent[parent[n]];
            n = parent[n];
        }
        return n;
    }
    int create(std::int64_t v, std::int64_t pixel) {
        const int n = static_cast<int>(parent.size());
        parent.push_back(n);
        value.push_back(static_cast<std::int32_t>(v));
        where.push_back(pixel);
        if (v >= static_cast<std::int64_t>(current.size())) current.resize(v + 1, -1);
        current[v] = n;
        return n;
    }
};

// Bit b set when byte b of the 64 at bytes is not zero.
inline std::uint64_t NonZeroBytes(const unsigned char* bytes) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        mask |= std::uint64_t(~zeros & 0xffffu) << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) mask |= std::uint64_t(bytes[k] != 0) << k;
    return mask;
#endif
}

// Appends spans of a row that cover all its ink, as pairs (first ink column, column past
// the last ink), with gaps of fewer than 16 columns kept inside a span. The row is read in
// blocks of 64 bytes: a block without ink costs one test, and the first and last ink of a
// block come from the mask of its non-zero bytes.
template <typename L>
void FindSpans(const L* row, int W, std::vector<int>& spans) {
    constexpr int kBlock = 64 / sizeof(L);
    constexpr int kGap = 16;
    int start = -1, end = 0;  // the open span
    for (int c = 0; c < W; c += kBlock) {
        const int n = std::min(kBlock, W - c);
        int first, last;
        if (n == kBlock) {
            const std::uint64_t mask =
                NonZeroBytes(reinterpret_cast<const unsigned char*>(row + c));
            if (mask == 0) continue;
            first = c + std::countr_zero(mask) / int(sizeof(L));
            last = c + (63 - std::countl_zero(mask)) / int(sizeof(L));
        } else {
            first = c, last = c + n - 1;
            while (first <= last && row[first] == 0) ++first;
            if (first > last) continue;
            while (row[last] == 0) --last;
        }
        if (start >= 0 && first - end >= kGap) {
            spans.push_back(start);
            spans.push_back(end);
            start = -1;
        }
        if (start < 0) start = first;
        end = last + 1;
    }
    if (start >= 0) {
        spans.push_back(start);
        spans.push_back(end);
    }
}

}  // namespace detail

// The first pass over a matrix of 0 (background) and 1 (ink), followed by the sweep that
// gives every pixel its final label. Returns the highest label handed out, or -1 when more
// labels than maxLabel would be needed (the matrix is then partly labelled, ink still
// non-zero); throws std::bad_alloc when the working tables cannot be allocated. With
// extent, also gathers every final label's pixel count and box. With ink (the same page as
// bytes, non-zero exactly where labels is, same shape), the ink of each row is looked for
// there: a byte a pixel is less to read than a label.
//
// The pass reads and paints only the current row and the one below, so those two rows are
// kept as cells naming forest nodes (0 background, 1 unlabelled ink, node + 2). When two
// labels meet, all pixels of the larger one take the smaller one: a label's pixels always
// occupy an unbroken run of rows that includes the current row, and the ink below the
// current row carries no label yet, so a merge renames the larger label everywhere; the
// forest records the renaming instead of rewriting rows. Each pixel is written with the
// value of its label when it is reached. The sweep replays the node creations in raster
// order, so that a value names the node it named when the pixel was written (telling apart
// the successive uses of a freed label), and writes that node's final value.
template <typename L>
std::int64_t LabelFirstPass(CMatrix<L>& labels, std::int64_t maxLabel,
                            std::vector<detail::SExtent>* extent = nullptr,
                            const CMatrix<unsigned char>* ink = nullptr) {
    const int H = labels.m_nRows, W = labels.m_nCols;
    if (H <= 0 || W <= 0) {
        if (extent) extent->assign(2, detail::SExtent{0, 0, 0, 0, 0});
        return 1;
    }
    detail::SLabelForest forest;
    std::vector<std::int32_t> upper, lower;
    // One cell of background on either side of each row spares the edge tests; the row
    // below the last one stays all background.
    upper.assign(std::size_t(W) + 2, 0);
    lower.assign(std::size_t(W) + 2, 0);
    std::int64_t t = 1;
    std::int64_t p = -1;
    // The spans of every row (FindSpans), found as the row is taken into the cells: row
    // r's are spans[spanStart[r] .. spanStart[r + 1]). The cells of a row are non-zero
    // only inside its spans, so a buffer is cleared span by span before it takes the row
    // two below.
    std::vector<int> spans;
    std::vector<std::size_t> spanStart(std::size_t(H) + 1, 0);
    auto fill = [&](std::vector<std::int32_t>& cells, int row) {
        std::int32_t* to = cells.data() + 1;
        if (row >= 2)
            for (std::size_t k = spanStart[row - 2]; k < spanStart[row - 1]; k += 2)
                std::fill(to + spans[k], to + spans[k + 1], 0);
        if (row >= H) return;
        if (ink)
            detail::FindSpans((*ink)[row], W, spans);
        else
            detail::FindSpans(labels[row], W, spans);
        spanStart[row + 1] = spans.size();
        const L* in = labels[row];
        for (std::size_t k = spanStart[row]; k < spanStart[row + 1]; k += 2)
            for (int j = spans[k]; j < spans[k + 1]; ++j) to[j] = in[j] != 0;
    };
    fill(lower, 0);
    for (int i = 0; i < H; ++i) {
        // A row creates at most W nodes, and cells must name them in 32 bits.
        if (forest.parent.size() + W > std::size_t(std::numeric_limits<std::int32_t>::max() - 2))
            throw std::bad_alloc();
        std::swap(upper, lower);
        fill(lower, i + 1);
        std::int32_t* row = upper.data() + 1;
        std::int32_t* below = lower.data() + 1;
        L* out = labels[i];
        for (std::size_t k = spanStart[i]; k < spanStart[i + 1]; k += 2)
            for (int j = spans[k]; j < spans[k + 1]; ++j) {
                const std::int32_t cell = row[j];
                if (cell == 0) continue;
                // Groups are compared through their roots: two labels in use differ exactly
                // when their roots do, and a root's value is the one it was created with.
                const int rd = cell >= 2 ? forest.find(cell - 2) : -1;
                // The candidate: the right neighbour's label, else the lower left one's.
                const std::int32_t right = row[j + 1], lowerLeft = below[j - 1];
                const std::int32_t candidate = right >= 2       ? right
                                               : lowerLeft >= 2 ? lowerLeft
                                                                : cell;
                const int re = candidate == cell ? rd : forest.find(candidate - 2);
                int node;
                if (rd >= 0 && re != rd) {
                    const bool dLower = forest.value[rd] < forest.value[re];
                    const int lo = dLower ? rd : re, hi = dLower ? re : rd;
                    p = forest.value[hi];
                    forest.parent[hi] = lo;
                    node = lo;
                } else if (re >= 0) {
                    node = re;
                } else if (p > 0) {
                    node = forest.create(p, std::int64_t(i) * W + j);
                    p = -1;
                } else {
                    if (t + 1 > maxLabel) return -1;
                    node = forest.create(++t, std::int64_t(i) * W + j);
                }
                out[j] = static_cast<L>(forest.value[node]);
                const std::int32_t l = node + 2;
                row[j] = l;
                row[j + 1] = row[j + 1] != 0 ? l : 0;
                below[j - 1] = below[j - 1] != 0 ? l : 0;
                below[j] = below[j] != 0 ? l : 0;
                below[j + 1] = below[j + 1] != 0 ? l : 0;
            }
    }

    // final[n]: the value of node n's root once all merges are done.
    const std::int64_t nodes = static_cast<std::int64_t>(forest.parent.size());
    std::vector<std::int32_t> final(static_cast<std::size_t>(nodes));
    for (std::int64_t n = 0; n < nodes; ++n) final[n] = forest.value[forest.find(int(n))];
    // named[v]: the final value of the node that v names at the pixel being swept.
    std::vector<std::int32_t>& named = forest.current;
    if (extent) extent->assign(static_cast<std::size_t>(t + 1), detail::SExtent{0, 0, 0, 0, 0});
    std::int64_t k = 0;
    std::int64_t next = nodes > 0 ? forest.where[0] : std::numeric_limits<std::int64_t>::max();
    for (int r = 0; r < H; ++r) {
        L* row = labels[r];
        const std::int64_t base = std::int64_t(r) * W;
        // The pixels of one final label met in a row since the last other label.
        int label = 0, first = 0, last = 0, count = 0;
        for (std::size_t span = spanStart[r]; span < spanStart[r + 1]; span += 2) {
            for (int c = spans[span]; c < spans[span + 1]; ++c) {
                const L v = row[c];
                if (v == 0) continue;
                while (next <= base + c) {
                    named[forest.value[k]] = final[k];
                    ++k;
                    next = k < nodes ? forest.where[k] : std::numeric_limits<std::int64_t>::max();
                }
                const int f = named[v];
                row[c] = static_cast<L>(f);
                if (f == label) {
                    last = c;
                    ++count;
                } else {
                    if (extent && label != 0) (*extent)[label].add(r, first, last, count);
                    label = f, first = last = c, count = 1;
                }
            }
        }
        if (extent && label != 0) (*extent)[label].add(r, first, last, count);
    }
    return t;
}

// The second pass on its own: one region per label value that some pixel carries, in
// increasing label order, with exact bounding boxes and pixel counts.
template <typename L>
bool BuildRegions(CVector<SRegion>& regions, const CMatrix<L>& labels, std::int64_t highest) {
    std::vector<detail::SExtent> extent;
    extent.assign(static_cast<std::size_t>(highest + 1), detail::SExtent{0, 0, 0, 0, 0});
    for (int r = 0; r < labels.m_nRows; ++r) {
        const L* row = labels[r];
        const int W = labels.m_nCols;
        for (int c = 0; c < W;) {
            const L v = row[c];
            if (v == 0) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < W && row[c] == v) ++c;
            extent[v].add(r, start, c - 1, c - start);
        }
    }
    return detail::RegionsFromExtents(regions, extent);
}

// Labels a matrix of L holding 0/1, with labels 2 .. maxLabel. Returns false, with regions
// empty, when the image needs more labels than that (the caller may widen the label type);
// throws COutOfMemoryError or std::bad_alloc when the working tables cannot be allocated.
template <typename L>
bool LabelRegionsT(CVector<SRegion>& regions, CMatrix<L>& labels,
                   std::int64_t maxLabel = std::numeric_limits<L>::max(),
                   const CMatrix<unsigned char>* ink = nullptr) {
    regions.release();
    std::vector<detail::SExtent> extent;
    if (LabelFirstPass(labels, maxLabel, &extent, ink) < 0) return false;
    return detail::RegionsFromExtents(regions, extent);
}

// Labels the 16-bit label matrix that holds the 0/1 page and fills regions, one per region
// in increasing final label order. A page needing more than 65 534 labels is labelled with
// 32-bit labels instead, so no label wraps; the 16-bit matrix then holds 1 at every ink
// pixel rather than the (unrepresentable) labels. Returns true; throws COutOfMemoryError or
// std::bad_alloc when the working storage cannot be obtained. ink, when given and of the same
// shape, is the same 0/1 page as bytes (the binary matrix of PrepareBinaryInput): the labelling
// finds each row's ink there, which gives the same result sooner.
bool LabelRegions(CVector<SRegion>& regions, CMatrix<unsigned short>& labels,
                  const CMatrix<unsigned char>* ink = nullptr);

// Makes labels the 16-bit copy of the 0/1 page binary that LabelRegions overwrites. Throws
// COutOfMemoryError when it cannot be allocated.
void CopyForLabelling(const CMatrix<unsigned char>& binary, CMatrix<unsigned short>& labels);

}  // namespace tavrix
