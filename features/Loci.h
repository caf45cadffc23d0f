// Loci features ("Loci81", "Loci144", "Loci256"): for every background pixel of the region,
// padded with one background row on top and one background column on the left, the number of
// ink runs met going left, right, up and down, capped, counted in a 4-D histogram.
#pragma once

#include "core/ImageOps.h"

namespace tavrix::features {

// Adds the loci histogram of image to out[0 .. (p+1)^2 (q+1)^2 - 1]. A pixel is background
// when it equals `background`. Each background position of the padded (H+1) x (W+1) image
// adds 1 to cell ((Uc (p+1) + Lc) (q+1) + Dc) (p+1) + Rc, with L, R the ink runs wholly to
// its left and right capped at p, and U, D those above and below capped at q: Uc slowest,
// Rc fastest. Requires p, q in 1 .. 3. Reuses scratch storage kept across calls (per thread).
void AddLociHistogram(const ByteImage& image, unsigned char background, int p, int q, double* out);

}  // namespace tavrix::features
