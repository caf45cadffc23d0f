// Binarisation modes for pages the fixed level does not suit (faint ink, tinted paper, noisy
// grey scans). They work with Leptonica and hand back the 0/1 ink matrix the labelling reads;
// no Leptonica handle leaves this layer. (Form lines: core/FormLines.h.)
//
//   ParseThreshold / ThresholdText   "N", "otsu", "sauvola" <-> SThreshold
//   BinarisePage                     page picture -> 0/1 ink matrix, top line first
//   DescribeInkProblem               the warning for a page with no ink or ink everywhere
#pragma once

#include <string>

#include "core/Matrix.h"
#include "core/PageImage.h"

namespace tavrix {

enum class EThresholdMode {
    Fixed,   // one lightness level for the whole page
    Otsu,    // Otsu's level, found per tile (a speckled scan: after a 3 x 3 median)
    Sauvola  // local mean and deviation in a window around each pixel, after contrast norm
             // (a speckled scan: after a median instead)
};

struct SThreshold {
    EThresholdMode mode = EThresholdMode::Fixed;
    // Fixed: pixels whose lightness (0.299 R + 0.587 G + 0.114 B, rounded) is above it are
    // background, the others ink; the read commands use 180.
    int nLevel = 180;
};

// "N" with 0 <= N <= 255, "otsu" or "sauvola" (any case). Throws CTavrixError naming text.
SThreshold ParseThreshold(const std::string& text);
// The inverse of ParseThreshold: "180", "otsu", "sauvola".
std::string ThresholdText(const SThreshold& threshold);

// Fills binary (height x width, top line first) with 1 for ink and 0 for background and sets
// its m_nImageType to 0. The fixed mode gives exactly the ink of CPageImage::Threshold at the
// same level. Returns false when the picture is invalid or memory runs out.
bool BinarisePage(const CPageImage& image, const SThreshold& threshold,
                  CMatrix<unsigned char>& binary);

// A page whose binarisation looks wrong: no ink region at all, or one region whose box
// covers at least this fraction of the page.
inline constexpr double kMostOfPage = 0.5;

// The warning for a page of width x height with `regions` regions of which the largest has a
// box of largestBox pixels; empty when nothing looks wrong.
std::string DescribeInkProblem(int width, int height, int regions, long long largestBox);

}  // namespace tavrix
