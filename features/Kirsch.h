// Kirsch and direction-code features: "Kirsch" pools four maps of Kirsch compass responses
// over zones; "WDC" is the Roberts direction histogram of the smoothed ink grid;
// "WDC_Binary1" and "WDC_Binary2" count nine Roberts direction codes of a binary image per
// zone, weighted by edge strength.
#pragma once

#include "core/ImageOps.h"

namespace tavrix::features {

// "Kirsch", 100 values assigned: on the 40 x 40 ink weight grid, the responses
// |5 S_k - 3 T_k| of the eight compass masks at the interior positions, the four maps
// max(R0, R4), max(R2, R6), max(R1, R5), max(R3, R7), each pooled over 5 x 5 zones of 8 x 8:
// value 25 map + 5 zone row + zone column.
void KirschZoneSums(const ByteImage& image, unsigned char background, double* out);

// "WDC", 256 values added: the Roberts cross histogram (sector bins, zones of 16 x 16,
// value 16 z + bin) of the 3 x 3 mean of the 64 x 64 ink weight grid.
void AddRobertsDirections(const ByteImage& image, unsigned char background, double* out);

// The direction code 0 .. 8 of a Roberts pair: 0 for (0, 0), otherwise 1 plus the direction
// of (sign d1, sign d2) in steps of 45 degrees counter-clockwise from (1, 0).
int DirectionCode(int d1, int d2);

// "WDC_Binary1" (zx 4, zy 4, n 10: 144 values) and "WDC_Binary2" (6, 3, 12: 162 values),
// added: the image (as it is when it has zx n columns and zy n rows, else scaled with the
// margin background) gives at every position the code of d1 = a(r,c) - a(r+1,c+1),
// d2 = a(r,c+1) - a(r+1,c) (0 beyond the last row and column); the weight
// max(sqrt(d1^2 + d2^2), 0.01) is added to value 9 z + code, z = zone row zx + zone column.
// image is not changed; a scratch matrix is kept across calls (per thread).
void AddDirectionCodes(ByteImage& image, unsigned char background, int zx, int zy, int n,
                       double* out);

}  // namespace tavrix::features
