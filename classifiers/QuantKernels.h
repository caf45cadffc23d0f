// The integer inner loop of the quantised convolutional member: a product of unsigned 8-bit
// rows (activations) and signed 8-bit weights into 32-bit sums. Integer sums do not depend on
// their order, and no variant saturates or rounds on the way, so the plain, AVX2 and
// AVX-512 VNNI variants give the same bits by construction (the caller keeps the sums within
// 32 bits: CQuantConvNet checks a bound on every output when a record is read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrix::qk {

enum class EQuantKernel { kPlain = 0, kAvx2 = 1, kVnni = 2 };
inline constexpr int kQuantKernelCount = 3;

// "plain", "avx2" or "avx512-vnni".
const char* KernelName(EQuantKernel kernel);
// Whether this processor (and build) can run kernel; when not, why.
bool KernelAvailable(EQuantKernel kernel, std::string* why = nullptr);
// The kernel in use: the fastest this processor runs, chosen at load time, unless a test or
// benchmark forced another with UseKernel.
EQuantKernel ActiveKernel();
// Makes every later product use kernel (false, nothing changed, when it is not available).
// For tests and benchmarks; not meant to be called while products run on other threads.
bool UseKernel(EQuantKernel kernel);
// Restores the choice made at load time.
void UseBestKernel();

// Weights of nOut outputs over nK inputs laid out for the products: groups of four inputs,
// each group holding the four weights of every output side by side, outputs padded to a
// multiple of 16 and inputs to a multiple of 4 with zeros: the weight of output o and input
// k is at data[((k / 4) * nOutPad + o) * 4 + k % 4].
struct SPackedWeights {
    std::vector<std::int8_t> data;
    int nOut = 0, nOutPad = 0, nK = 0, nKPad = 0;
};

inline int PadTo(int n, int m) {
    return (n + m - 1) / m * m;
}

// Packs w, row-major [nOut][nK].
void PackWeights(const std::int8_t* w, int nOut, int nK, SPackedWeights& packed);

// Y[r * yStride + o] = sum over k < w.nKPad of X[r * xStride + k] * weight(o, k), for rows
// r < nRows and all o < w.nOutPad (the padded outputs come out 0). X's values past w.nK in a
// row must be zero; xStride >= w.nKPad, yStride >= w.nOutPad.
void Product(const SPackedWeights& w, const std::uint8_t* X, int nRows, std::ptrdiff_t xStride,
             std::int32_t* Y, std::ptrdiff_t yStride);

}  // namespace tavrix::qk
