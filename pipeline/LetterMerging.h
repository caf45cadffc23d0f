// Joining the separate strokes and dots of one letter into one region.
#pragma once

#include "core/Labelling.h"

namespace tavrix {

// Merges into each base region (not wider or taller than 200 pixels) every live region among
// the next 99 that lies within 10 pixels horizontally and 20 pixels vertically, growing the
// base's box and pixel count and marking the merged region with nStatus -1; after each merge
// the scan of the same base starts again. Returns the number of regions merged away.
int MergeLetterParts(CVector<SRegion>& regions);

}  // namespace tavrix
