// Joining the separate strokes and dots of one letter into one region.
#pragma once

#include "core/Labelling.h"

namespace tavrix {

// The sizes of the merging, in pixels; the defaults are those of pages at the scale of the
// datasets (pipeline/PageScale.h gives them for other scales).
struct SMergeLimits {
    int horizontal = 10;  // horizontal tolerance
    int vertical = 20;    // vertical tolerance
    int maxBase = 200;    // bases wider or taller than this are not merged into
    int minPart = 0;      // regions of fewer pixels are neither merged nor merged into
};

// Merges into each base region (not wider or taller than maxBase pixels) every live region
// among the next 99 that lies within horizontal pixels horizontally and vertical pixels
// vertically, growing the base's box and pixel count and marking the merged region with
// status -1; after each merge the scan of the same base starts again. Returns the number of
// regions merged away.
int MergeLetterParts(CVector<SRegion>& regions, const SMergeLimits& limits = {});

// Merges p into a: a's box becomes the union of both boxes, its pixel count their sum, and p
// is marked merged (status -1).
void MergeRegionInto(SRegion& a, SRegion& p);

// The regions of all not marked merged, in order, into live. False when live cannot be
// allocated (after the allocation error has been reported).
bool LiveRegions(const CVector<SRegion>& all, CVector<SRegion>& live);

}  // namespace tavrix
