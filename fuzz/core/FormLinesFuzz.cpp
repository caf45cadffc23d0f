// Fuzzes the form-line search on pages in the input format of fuzz_labelling (first byte:
// the width; the bits of the rest: the pixels row by row). In every mode the search must end
// without a fault, only ever take ink away, change nothing with Keep, and say it erased lines
// exactly when it found some.
#include <cstddef>
#include <cstdint>

#include "core/FormLines.h"
#include "fuzz/core/LabellingCheck.h"

using namespace tavrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const test::Page page = tavrix::fuzz::PageFromInput(data, size);
    if (page.empty()) return 0;
    const int H = static_cast<int>(page.size()), W = static_cast<int>(page[0].size());
    CMatrix<unsigned char> ink;
    ink.init(H, W, true, 0);
    ink.m_nImageType = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ink(y, x) = page[y][x] != 0;
    for (ELineRemoval mode : {ELineRemoval::Automatic, ELineRemoval::Remove, ELineRemoval::Keep}) {
        CMatrix<unsigned char> b = ink;
        SFormLines found;
        if (!RemoveFormLines(b, mode, &found)) __builtin_trap();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (b(y, x) > ink(y, x) || (mode == ELineRemoval::Keep && b(y, x) != ink(y, x)))
                    __builtin_trap();
        if (found.removed != (mode != ELineRemoval::Keep && found.Found())) __builtin_trap();
    }
    return 0;
}
