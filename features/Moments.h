// Moment features: "Moment" shares out the pixels of value 0 over eight angular sectors
// around the image centre; "Moment7" gives the seven invariant moments of Hu of the ink.
#pragma once

#include "core/ImageOps.h"

namespace tavrix::features {

// The sector (0 .. 7) of the pixel offset (dx, dy) from the centre: 45-degree sectors from
// the +x direction towards +y, decided on the angle rounded to single precision; the centre
// row goes to 0 (right) or 4, the centre column to 6 (above) or 2 (below).
int MomentSector(int dx, int dy);

// Writes 24 values: for each sector s = 0 .. 7 the share of the value-0 pixels (3s), of
// their summed distances from the centre (3s+1) and of their squared deviations from the
// mean distance (3s+2); a value whose denominator is 0 is 0. Centre (W/2, H/2).
void SectorMoments(const ByteImage& image, double* out);

// Writes the seven Hu invariants phi1 .. phi7 of the pixels that differ from background (x
// the column, y the row), or nothing when there are none.
void HuMoments(const ByteImage& image, unsigned char background, double* out);

}  // namespace tavrix::features
