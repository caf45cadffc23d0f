// Distorted copies of binary sample images for training: a small affine change (rotation,
// independent scaling of the two axes, slant), then stroke thickening or thinning and a
// little noise on the stroke edges, the result trimmed to its ink. All randomness comes
// from CRandom, a counter-free generator seeded explicitly, so a copy depends only on its
// seed and its source.
#pragma once

#include <cstdint>

#include "core/Matrix.h"
#include "training/SampleFile.h"

namespace tavrix {

// SplitMix64: small, fast and the same on every platform (unlike the standard library's
// distributions).
class CRandom {
  public:
    explicit CRandom(std::uint64_t seed) : m_nState(seed) {}
    std::uint64_t Next();
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi);
    // Uniform integer in [0, n); n > 0.
    std::uint32_t Below(std::uint32_t n);

  private:
    std::uint64_t m_nState;
};

// Mixes several numbers into one seed (for example run seed, member, copy and sample index).
std::uint64_t MixSeed(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0, std::uint64_t d = 0);

// The bounds of the distortions drawn by Augment.
struct SAugmentLimits {
    double maxRotation = 0.17;  // radians, either way (about 10 degrees)
    double maxScale = 0.15;     // relative change of each axis, either way
    double maxSlant = 0.20;     // horizontal shift per row, either way
    double strokeChance = 0.5;  // chance of a thickening or thinning pass
    double noise = 0.03;        // share of edge pixels flipped
};

// The ink bounding box of image as a new matrix (the region a page crop would give); an
// image without ink comes back unchanged.
CMatrix<unsigned char> TrimToInk(const CMatrix<unsigned char>& image);

// A batch of samples' images trimmed to their ink, held as CPageReader::ExtractRows and
// ReadRows take regions: an array of pointers.
class CTrimmedBatch {
  public:
    explicit CTrimmedBatch(int capacity);
    // Trims samples[first .. first + count - 1] (count at most the capacity); returns the
    // pointers to their regions, valid until the next call.
    CMatrix<unsigned char>* const* Take(const std::vector<SSample>& samples, std::size_t first,
                                        int count);

  private:
    std::vector<CMatrix<unsigned char>> m_regions;
    std::vector<CMatrix<unsigned char>*> m_pointers;
};

// A distorted copy of image (1 = ink), trimmed to its ink, drawn from rng within limits.
// When the distortion leaves no ink the undistorted image, trimmed, is returned.
CMatrix<unsigned char> Augment(const CMatrix<unsigned char>& image, CRandom& rng,
                               const SAugmentLimits& limits = {});

// The affine step of Augment: rotation by angle (radians), scaling of the columns by sx and
// the rows by sy, and a slant (horizontal shift per row), about the image's centre. Each
// output pixel centre is mapped back into the source; a pixel is ink when the bilinear ink
// coverage there is at least one half. The output holds the whole mapped image and a
// margin of one pixel.
CMatrix<unsigned char> AffineDistortion(const CMatrix<unsigned char>& image, double angle,
                                        double sx, double sy, double slant);

// Dilates ink by one pixel to the right and below (a 2 x 2 element): strokes grow by one.
CMatrix<unsigned char> Thicken(const CMatrix<unsigned char>& image);
// Removes ink pixels whose left or upper neighbour is background, but keeps every pixel of
// a row or column run of fewer than three pixels: thick strokes lose one pixel, thin ones
// stay whole.
CMatrix<unsigned char> Thin(const CMatrix<unsigned char>& image);

}  // namespace tavrix
