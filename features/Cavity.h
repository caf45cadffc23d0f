// Cavity features ("Cavity"): the background areas that three sweeps from the region's border
// do not reach, labelled as regions; the pixel areas of up to five of them (4 pixels or more,
// among the first 50 regions), ordered by their left column taken modulo 256.
#pragma once

#include "core/ImageOps.h"

namespace tavrix::features {

// Sorts keys[lo .. hi] ascending (unsigned bytes) and moves values[] along with them, by the
// quicksort that settles the order of equal keys: middle pivot, exchange scan, recurse on
// the left part, loop on the right.
void SortCavityKeys(unsigned char* keys, int* values, int lo, int hi);

// Writes the areas of the selected cavities of image to out[0 .. k-1], k <= 5, in key order;
// out[k .. 4] are not written. A pixel is background when it equals `background`; cavity
// pixels are labelled as 1. Cavity images needing more than 254 byte labels are labelled
// again with wider labels (the same algorithm), so labels never wrap.
void CavityAreas(const ByteImage& image, unsigned char background, double* out);

}  // namespace tavrix::features
