// Gradient features ("Gradient", "Gradient_Gray", "GradientSR"): direction histograms of 4 x 4
// zones x 16 directions of the Sobel (and Roberts) gradient of a square working image, zero
// beyond its edges; each pixel adds its gradient magnitude to the bin of its direction.
#pragma once

#include <vector>

#include "core/ImageOps.h"

namespace tavrix::features {

// Directions theta = atan2(gy, gx) brought into [0, 2 pi) by adding 2 pi. The centred bin is
// floor(theta 8 / pi + 0.5) mod 16 (bin k within 11.25 degrees of k 22.5 degrees); it is
// found by comparisons with the bin edges, atan2 being called only for directions within
// 1e-9 of an edge, and always equals the formula. The sector bin is floor(theta 8 / pi) mod 16
// (bin k from k 22.5 up to (k + 1) 22.5 degrees).
int CentredDirectionBin(double gx, double gy);
int SectorDirectionBin(double gx, double gy);

// An n x n working image a(r, c) with a border of zeros one position wide, so neighbours
// beyond the image read 0. spans, when filled, holds the row spans of its values (every
// value outside them is zero); empty, every column may hold a value.
template <typename T>
struct SPaddedImage {
    explicit SPaddedImage(int size) : n(size), data(std::size_t(size + 2) * (size + 2), T{}) {}
    int stride() const { return n + 2; }
    T* row(int r) { return data.data() + std::size_t(r + 1) * stride() + 1; }
    const T* row(int r) const { return data.data() + std::size_t(r + 1) * stride() + 1; }
    int n;
    std::vector<T> data;
    SRowSpans spans;
};

// Adds the Roberts cross histogram of a (g1 = a(r,c) - a(r+1,c+1), g2 = a(r,c+1) - a(r+1,c),
// theta = atan2(g2, g1), sector bins) to out[16 z + bin], z = 4 zone row + zone column, zones
// of n/4 x n/4. Shared with the "WDC" feature.
void AddRobertsHistogram(const SPaddedImage<double>& a, double* out);
void AddRobertsHistogram(const SPaddedImage<int>& a, double* out);

// Adds the Sobel histogram of a (centred bins, zones of n/4 x n/4, n a multiple of 4 up to
// 128) to out[16 z + bin]. wide computes four pixels at a time where the processor has
// AVX2; the values are the same either way.
void AddSobelHistogram(const SPaddedImage<double>& a, double* out, bool wide);

// The 3 x 3 mean (BoxMean3x3Into) of the 64 x 64 ink weight grid of image (SampleToGrid with
// invert = background), padded. The working image of "Gradient" and "WDC".
SPaddedImage<double> SmoothedInkGrid(const ByteImage& image, unsigned char background);

// "Gradient", 256 values added to out: the Sobel histogram (centred bins, zones of 16 x 16)
// of the 3 x 3 mean of the 64 x 64 ink weight grid of image (SampleToGrid, then BoxMean3x3Into).
void AddSobelGradients(const ByteImage& image, unsigned char background, double* out);

// "Gradient_Gray", 256 values added to out: the Sobel histogram (centred bins, zones of
// 32 x 32) of image scaled to 128 x 128 with the margin 255. A scaled copy that is not
// 128 x 128 (a side of 127 or 129 is copied unscaled) is read as its top-left 128 x 128
// positions, zero beyond its edges. image is not changed.
void AddGraySobelGradients(ByteImage& image, double* out);

// "GradientSR", 512 values added to out: on the working image of "Gradient_Gray", the Sobel
// histogram (0 .. 255) and the Roberts histogram (256 .. 511), each half then scaled to unit
// length by NormalizeUnit.
void AddSobelRobertsGradients(ByteImage& image, double* out);

}  // namespace tavrix::features
