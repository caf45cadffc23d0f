// Zernike moments ("ZernikeMoment"): magnitudes of the moments of orders 1 .. 14 of the ink
// weight grid, placed in the middle of a 91 x 91 frame on the unit disk. The basis functions
// of all 119 (order, repetition) pairs are built once, on first use, and kept.
#pragma once

#include "core/Complex.h"
#include "core/ImageOps.h"
#include "core/Matrix.h"
#include "core/Vector.h"

namespace tavrix::features {

inline constexpr int kZernikeOrders = 14;
inline constexpr int kZernikeFrame = 91;

// The radial polynomial of order n and repetition m (n - |m| even) at (x, y): 0 outside the
// disk x^2 + y^2 <= 1.000001, else sum_s (-1)^s (n-s)! / (s! ((n+|m|)/2-s)! ((n-|m|)/2-s)!)
// rho^(n-2s), with exact integer coefficients and the power taken with a real exponent.
double zer_pol_R(int n, int m, double x, double y);

// The basis table: entry n - 1 (n = 1 .. 14) holds n + 1 frames of 91 x 91, frame k the
// function R(n, m) e^(i m theta) of repetition m = -n + 2k at x = (c - 45.5) / 45.5,
// y = (r - 45.5) / 45.5. Built on the first call (thread-safe), then only read.
const CVector<CVector<CMatrix<SCmplx>>>& ZernikeBasis();

// Writes 119 values: for n = 1 .. 14 and m = -n, -n + 2, .. n, the magnitude of
// (n / pi) sum F(r, c) conj(V(r, c)) over the frame F holding the 64 x 64 ink weight grid
// of image in rows and columns 13 .. 76. Values for m and -m are equal.
void ZernikeMagnitudes(const ByteImage& image, unsigned char background, double* out);

}  // namespace tavrix::features
