// Fuzzes the labelling against the row-rewriting pass it replaces: the first byte gives the
// page width (1 .. 64), the bits of the rest the pixels row by row. Both must give the same
// label at every pixel and the same regions in the same order; byte labels must agree too,
// or report running out exactly when a label above 255 would be handed out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/Labelling.h"
#include "support/SlowLabelling.h"

using namespace tavrix;

namespace {

[[noreturn]] void Mismatch(const char* what, int i, int j) {
    std::fprintf(stderr, "labelling differs from the row-rewriting pass: %s at %d, %d\n", what, i,
                 j);
    std::abort();
}

template <typename L>
void Compare(const CMatrix<L>& labels, const CVector<SRegion>& regions,
             const tavrix::test::Page& slow) {
    const int H = labels.m_nRows, W = labels.m_nCols;
    int highest = 1;
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            if (labels(i, j) != slow[i][j]) Mismatch("label", i, j);
            highest = std::max(highest, slow[i][j]);
        }
    // Regions: one per label value present, in increasing order, with exact boxes.
    int k = 0;
    for (int v = 2; v <= highest; ++v) {
        int n = 0, left = W, right = -1, top = H, bottom = -1;
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j)
                if (slow[i][j] == v) {
                    ++n;
                    left = std::min(left, j), right = std::max(right, j);
                    top = std::min(top, i), bottom = std::max(bottom, i);
                }
        if (n == 0) continue;
        if (k >= regions.size()) Mismatch("region count", v, regions.size());
        const SRegion& r = regions[k++];
        if (r.nLabel != v || r.nPixels != n || r.nX != left || r.nY != top ||
            r.nWidth != right - left + 1 || r.nHeight != bottom - top + 1 || r.nStatus != 0)
            Mismatch("region", v, k - 1);
    }
    if (k != regions.size()) Mismatch("region count", k, regions.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int W = 1 + data[0] % 64;
    const int H = static_cast<int>(std::min<std::size_t>((size - 1) * 8 / W, 256));
    if (H == 0) return 0;
    tavrix::test::Page page(H, std::vector<int>(W));
    CMatrix<unsigned short> wide;
    CMatrix<unsigned char> narrow;
    wide.init(H, W);
    narrow.init(H, W, true, 0);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const std::size_t bit = std::size_t(i) * W + j;
            const int ink = (data[1 + bit / 8] >> (bit % 8)) & 1;
            page[i][j] = ink;
            wide(i, j) = static_cast<unsigned short>(ink);
            narrow(i, j) = static_cast<unsigned char>(ink);
        }
    tavrix::test::Page slow = page;
    const int handedOut = tavrix::test::SlowPass(slow);
    CVector<SRegion> regions;
    if (!LabelRegions(regions, wide)) Mismatch("LabelRegions failed", H, W);
    Compare(wide, regions, slow);

    // Byte labels run out exactly when the pass would hand out a label above 255.
    CVector<SRegion> narrowRegions;
    const bool fits = tavrix::LabelRegionsT(narrowRegions, narrow, 255);
    if (fits != (handedOut <= 255)) Mismatch("byte labels running out", handedOut, fits);
    if (fits)
        Compare(narrow, narrowRegions, slow);
    else if (narrowRegions.size() != 0)
        Mismatch("regions left after running out", handedOut, narrowRegions.size());
    return 0;
}
