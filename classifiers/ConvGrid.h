// The input grid of the convolutional member: a region's ink box scaled to fit 28 x 28
// keeping its aspect, grey levels from 4 x 4 supersampling, centred in 32 x 32.
#pragma once

#include "core/Matrix.h"

namespace tavrix {

class CMCS;

inline constexpr int kConvGridSide = 32;
inline constexpr int kConvGridValues = kConvGridSide * kConvGridSide;

// Writes the kConvGridValues values of region (nonzero = ink) row by row into out, each the
// share of its pixel's 16 sample points that fall on ink (0 .. 1). A region without ink
// gives zeros.
void MakeConvGrid(const CMatrix<unsigned char>& region, double* out);

// Whether any member of the set is convolutional, and the position of the grid in the set's
// input vector (the feature count of its perceptrons; 0 for a set of networks only).
bool SetReadsGrid(const CMCS& set);
int SetGridOffset(const CMCS& set);
// The number of input values the set reads: its perceptrons' feature count, plus the grid
// when a member reads it.
int SetInputCount(const CMCS& set);

}  // namespace tavrix

