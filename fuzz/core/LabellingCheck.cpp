// The oracle of fuzz_labelling (see LabellingCheck.h), built without coverage instrumentation.
#include "fuzz/core/LabellingCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavrix::fuzz {

// Turns fuzz bytes into a 0/1 page, labels it with the slow reference pass and checks another
// labelling against that answer. The caller runs PageFromInput, then SlowLabelling, which takes
// over the page, then Compare. Both Compare overloads go through one template, so byte and 16-bit
// labels meet the same checks. Mismatch prints the place and aborts, so code after a passed check
// can rely on it.
void Mismatch(const char* what, int i, int j) {
    std::fprintf(stderr, "labelling differs from the row-rewriting pass: %s at %d, %d\n", what, i,
                 j);
    std::abort();
}

test::Page PageFromInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return {};
    const int W = 1 + data[0] % kMaxWidth;
    // Only full rows count and leftover bits are dropped: data[0] = 3 gives W = 4, so one pixel
    // byte makes 2 rows. At W = 64, fewer than 8 pixel bytes give no row and an empty page.
    const int H = static_cast<int>(std::min<std::size_t>((size - 1) * 8 / W, kMaxRows));
    test::Page page(H, std::vector<int>(W));
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const std::size_t bit = std::size_t(i) * W + j;
            page[i][j] = (data[1 + bit / 8] >> (bit % 8)) & 1;
        }
    return page;
}

SSlowLabelling SlowLabelling(test::Page page) {
    SSlowLabelling slow;
    slow.handedOut = test::SlowPass(page);
    for (int i = 0; i < (int)page.size(); ++i)
        for (int j = 0; j < (int)page[i].size(); ++j) {
            const int v = page[i][j];
            if (v < 2) continue;
            // boxes is indexed by label value, so values absent from the page keep n == 0 and
            // CompareT skips them.
            if (v >= (int)slow.boxes.size()) slow.boxes.resize(v + 1);
            SSlowLabelling::SBox& b = slow.boxes[v];
            // The first pixel seeds the box; otherwise the zero defaults would hold left and top
            // at 0.
            if (b.n++ == 0) b.left = b.right = j, b.top = b.bottom = i;
            b.left = std::min(b.left, j), b.right = std::max(b.right, j);
            b.top = std::min(b.top, i), b.bottom = std::max(b.bottom, i);
        }
    slow.labels = std::move(page);
    return slow;
}

namespace {

template <typename L>
void CompareT(const CMatrix<L>& labels, const CVector<SRegion>& regions,
              const SSlowLabelling& slow) {
    const int H = labels.m_nRows, W = labels.m_nCols;
    if (H != (int)slow.labels.size()) Mismatch("row count", H, (int)slow.labels.size());
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            if (labels(i, j) != slow.labels[i][j]) Mismatch("label", i, j);
    // Regions: one per label value present, in increasing order, with exact boxes.
    int k = 0;
    for (int v = 2; v < (int)slow.boxes.size(); ++v) {
        const SSlowLabelling::SBox& b = slow.boxes[v];
        if (b.n == 0) continue;
        if (k >= regions.size()) Mismatch("region count", v, regions.size());
        const SRegion& r = regions[k++];
        // Box edges are inclusive: columns 3 to 5 give width 5 - 3 + 1 = 3.
        if (r.label != v || r.pixels != b.n || r.x != b.left || r.y != b.top ||
            r.width != b.right - b.left + 1 || r.height != b.bottom - b.top + 1 || r.status != 0)
            Mismatch("region", v, k - 1);
    }
    // Catches surplus regions, which the loop over expected labels never reaches.
    if (k != regions.size()) Mismatch("region count", k, regions.size());
}

}  // namespace

void Compare(const CMatrix<unsigned short>& labels, const CVector<SRegion>& regions,
             const SSlowLabelling& slow) {
    CompareT(labels, regions, slow);
}

void Compare(const CMatrix<unsigned char>& labels, const CVector<SRegion>& regions,
             const SSlowLabelling& slow) {
    CompareT(labels, regions, slow);
}

}  // namespace tavrix::fuzz
