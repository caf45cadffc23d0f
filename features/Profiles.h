// Profile, projection, size and zoning features: counts of ink along the columns, the outer
// contours of a 16 x 16 copy, row/column/diagonal sums of an inverted 16 x 16 grid, the
// region's size, and zone sums of a 120 x 60 grid. Ink is every value other than background.
#pragma once

#include "core/ImageOps.h"

namespace tavrix::features {

// "Profile", 7 values from the ink counts a[x] of the columns (m ink pixels in all, h = W/2):
// 0 = sqrt(sum (a[x] - m/W)^2) / m with m/W truncated; 1, 2 = the left (x < h) and right
// shares of the ink (added); 3, 4 = the largest peak share in each half; 5 = the ink share of
// the top nine rows; 6 = that of the top nine and bottom eight rows together. Writes nothing
// for an image without ink.
void ColumnProfile(const ByteImage& image, unsigned char background, double* out);

// "ProfileDif", 60 values from a 16 x 16 scaled copy (margin = background): the differences
// x 0.0625 of consecutive left contours (0 .. 14), right contours (15 .. 29), top contours
// (30 .. 44) and bottom contours (45 .. 59). image is not changed.
void ProfileDifferences(ByteImage& image, unsigned char background, double* out);

// "Projection", 94 values added from the inverted 16 x 16 grid g: row sums (0 .. 15), column
// sums (16 .. 31), diagonal sums at 47 + y - x (32 .. 62) and anti-diagonal sums at
// 63 + y + x (63 .. 93).
void AddProjections(const ByteImage& image, double* out);

// "Size", 3 values: the width, the height and 500.
void SizeValues(const ByteImage& image, double* out);

// "Zoning", 72 values: the sums of the 10 x 10 zones of the 120 x 60 grid, zone row by
// zone row (12 a row).
void ZoneSums(const ByteImage& image, unsigned char background, double* out);

}  // namespace tavrix::features
