// Run-length features ("RLD"): histograms of the lengths of straight runs of ink (value 1)
// and of background (value 0) pixels, horizontal, vertical and along the two diagonals
// through the left column, in 8 classes on a doubling scale, each scaled to a largest bin 1.
#pragma once

#include "core/ImageOps.h"

namespace tavrix::features {

// The class of a run of length >= 1: 0 for 1, 1 for 2-3, 2 for 4-7, ... 6 for 64-127 and 7
// for 128 or more.
int RunLengthClass(int length);

// Writes 64 values, 8 h + c = class c of histogram h: h = 0 .. 3 ink runs horizontal,
// vertical, up-right and down-right diagonal (diagonals starting in the left column), h =
// 4 .. 7 the same for background runs. Each histogram is divided by its largest bin in
// single precision (an empty one stays 0).
void RunLengthHistograms(const ByteImage& image, double* out);

}  // namespace tavrix::features
