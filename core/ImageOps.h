// The geometric and numeric operations shared by the pipeline and the feature methods:
// crop, aspect-keeping bilinear resize, resampling into a grid of doubles, a 3 x 3 box mean
// over a 64 x 64 grid and scaling a 256-value block to unit length.
#pragma once

#include <memory>
#include <vector>

#include "core/Matrix.h"

namespace tavrix {

using ByteImage = CMatrix<unsigned char>;

// Copies columns left .. right-1 and rows top .. bottom-1 (clamped to the image) into
// target, or replaces source when target is null. Refuses (false) to replace a source that
// borrows its storage, and returns false with an emptied target for an empty rectangle.
// A rectangle covering the whole image gives a deep copy. Throws COutOfMemoryError when
// the copy's storage cannot be obtained.
bool Crop(ByteImage& source, int left, int top, int right, int bottom, ByteImage* target);

// Resizes source into newCols x newRows with its aspect ratio kept, centred, bilinear, the
// margin holding fillValue. target null replaces source. Returns false for a size under 3
// in either direction (a given target stays filled with fillValue), for an empty source,
// and for a source that borrows its storage when it would be replaced. Throws
// COutOfMemoryError when the target's storage cannot be obtained.
bool ScaleTo(ByteImage& source, int newCols, int newRows, ByteImage* target,
             unsigned char fillValue);

// Resamples source into a new gridWidth x gridHeight grid of doubles (row-major, gridWidth
// values a row), centred with the aspect ratio kept; stores 1 - v instead of v when invert
// is non-zero. Margins are 0. An empty source gives the all-zero grid.
std::unique_ptr<double[]> SampleToGrid(const ByteImage& source, int gridWidth, int gridHeight,
                                       int invert);

// The columns of each row of a grid that may hold a value other than zero: first[r] ..
// last[r], none when first[r] > last[r]. Every other value of the row is zero.
struct SRowSpans {
    std::vector<int> first, last;
};

// The same into grid (gridWidth x gridHeight doubles, row-major), which must hold zeros.
// spans, when given, receives the row spans of the grid: the cells the resampler computes.
// It leaves the cells whose source pixels are all zero as they are (zero) unless invert
// is set.
void SampleToGridInto(const ByteImage& source, int gridWidth, int gridHeight, int invert,
                      double* grid, SRowSpans* spans = nullptr);

// For each row r < n of an image of n x n with the row spans given: the columns that a 3 x 3
// window reaching into the spans of rows r-1 .. r+1 covers, those spans' extent widened by
// one on each side within 0 .. n-1, in first[r] .. last[r]; n and -1 when none of the three
// rows has a span.
void NeighbourSpans(const SRowSpans& spans, int n, int* first, int* last);

// 3 x 3 mean of a 64 x 64 grid, positions outside the grid counting as the centre value,
// into out, whose rows lie outStride doubles apart. With the row spans of grid
// given, the cells whose 3 x 3 window lies outside them (their mean is +0) are not
// computed but for a few next to the spans (which receive that +0), so out must hold
// zeros there, and outSpans (when given) receives the spans of out.
void BoxMean3x3Into(const double* grid, double* out, int outStride,
                    const SRowSpans* spans = nullptr, SRowSpans* outSpans = nullptr);

// Scales the 256 values at block to Euclidean length 1; leaves an all-zero block and a block
// whose length is within 0.001 of 1 unchanged.
void NormalizeUnit(double* block);

}  // namespace tavrix
