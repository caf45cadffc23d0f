// Fuzzes the labelling against the row-rewriting pass it replaces: the first byte gives the
// page width (1 .. 64), the bits of the rest the pixels row by row (at most 256 rows). Both
// must give the same label at every pixel and the same regions in the same order; byte
// labels must agree too, or report running out exactly when a label above 255 would be
// handed out. The reading of the input, the slow pass and the comparisons live in
// LabellingCheck.cpp, outside the coverage instrumentation; this file holds only the calls
// into the labelling.
#include <cstddef>
#include <cstdint>

#include "core/Labelling.h"
#include "fuzz/core/LabellingCheck.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavrix::fuzz;
    test::Page page = PageFromInput(data, size);
    if (page.empty()) return 0;
    const int H = static_cast<int>(page.size()), W = static_cast<int>(page[0].size());
    CMatrix<unsigned short> wide;
    CMatrix<unsigned char> narrow;
    wide.init(H, W);
    narrow.init(H, W, true, 0);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            wide(i, j) = static_cast<unsigned short>(page[i][j]);
            narrow(i, j) = static_cast<unsigned char>(page[i][j]);
        }
    const SSlowLabelling slow = SlowLabelling(std::move(page));
    CVector<SRegion> regions;
    if (!LabelRegions(regions, wide)) Mismatch("LabelRegions failed", H, W);
    Compare(wide, regions, slow);

    // Byte labels run out exactly when the pass would hand out a label above 255.
    CVector<SRegion> narrowRegions;
    const bool fits = LabelRegionsT(narrowRegions, narrow, 255);
    if (fits != (slow.handedOut <= 255)) Mismatch("byte labels running out", slow.handedOut, fits);
    if (fits)
        Compare(narrow, narrowRegions, slow);
    else if (narrowRegions.size() != 0)
        Mismatch("regions left after running out", slow.handedOut, narrowRegions.size());
    return 0;
}
