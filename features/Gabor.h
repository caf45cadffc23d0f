// Gabor features ("Gabor"): the region filtered at its own resolution with four even
// (cosine) Gabor kernels of 16 x 16, orientations 0, 45, 90 and 135 degrees, each filtered
// image summed over a 4 x 4 grid of zones of a rounded quarter of the height and width.
#pragma once

#include "core/ImageOps.h"
#include "core/Matrix.h"

namespace tavrix::features {

inline constexpr int kGaborKernels = 4;
inline constexpr int kGaborSize = 16;

// Kernel k (0 .. 3, orientation 45 k degrees) of the bank, 16 x 16 floats, centre at row 8,
// column 8: cos(2 pi u / 0.5) exp(-(u^2 + v^2) / (2 0.1024)) at X = (column - 8) / 8,
// Y = (row - 8) / 8 rotated by -45 k degrees. Built on the first call (thread-safe).
const CMatrix<float>& GaborKernel(int k);

// Writes 64 values: 16 k + 4 zone row + zone column = the sum over that zone of the region
// convolved (kernel flipped, centred, 0 outside the region, single-precision sums) with
// kernel k. Zones are zh = round(H / 4) rows by zw = round(W / 4) columns from the top left;
// a zone reaching beyond the image sums only the positions inside it.
void GaborZoneSums(const ByteImage& image, double* out);

}  // namespace tavrix::features
