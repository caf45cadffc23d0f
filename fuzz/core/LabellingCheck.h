// The oracle side of fuzz_labelling: reading the input into a page, the row-rewriting pass
// of the tests and the comparison with the labelling. It is compiled without the fuzzer's
// coverage instrumentation (fuzz/core/CMakeLists.txt): its comparisons say nothing about the
// labelling's branches, and instrumented they took most of each run's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Labelling.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "support/SlowLabelling.h"

namespace tavrix::fuzz {

// Pages are at most kMaxWidth columns and kMaxRows rows: the first byte gives the width
// (1 + byte % kMaxWidth), the bits of the rest the pixels row by row, low bit first. An
// input longer than kMaxInput bytes adds nothing.
constexpr int kMaxWidth = 64;
constexpr int kMaxRows = 256;
constexpr std::size_t kMaxInput = 1 + std::size_t(kMaxWidth) * kMaxRows / 8;

// The page an input describes (0 background, 1 ink); empty when it has no full row.
test::Page PageFromInput(const std::uint8_t* data, std::size_t size);

// The row-rewriting pass's answer for one page, with the box and pixel count of every label
// value, gathered pixel by pixel.
struct SSlowLabelling {
    struct SBox {
        int n = 0, left = 0, right = 0, top = 0, bottom = 0;
    };
    test::Page labels;
    int handedOut = 1;  // the highest label handed out
    std::vector<SBox> boxes;
};
SSlowLabelling SlowLabelling(test::Page page);

// Aborts, naming the first difference, unless labels and regions are the slow pass's.
void Compare(const CMatrix<unsigned short>& labels, const CVector<SRegion>& regions,
             const SSlowLabelling& slow);
void Compare(const CMatrix<unsigned char>& labels, const CVector<SRegion>& regions,
             const SSlowLabelling& slow);

[[noreturn]] void Mismatch(const char* what, int i, int j);

}  // namespace tavrix::fuzz
