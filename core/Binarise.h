// Binarisation modes for pages the fixed level does not suit (faint ink, tinted paper, noisy
// grey scans). They work with Leptonica and hand back the 0/1 ink matrix the labelling reads;
// no Leptonica handle leaves this layer. (Form lines: core/FormLines.h.)
//
//   ParseThreshold / ThresholdText   "N", "otsu", "sauvola", "auto", "normalised" <-> SThreshold
//   LookAtPage / ChooseThreshold     what automatic preparation measures on a page, and the
//                                    binarisation it chooses from that
//   BinarisePage                     page picture -> 0/1 ink matrix, top line first
//   DescribeInkProblem               the warning for a page with no ink or ink everywhere
#pragma once

#include <string>

#include "core/Matrix.h"
#include "core/PageImage.h"

namespace tavrix {

enum class EThresholdMode {
    Fixed,      // one lightness level for the whole page
    Otsu,       // Otsu's level, found per tile (a speckled scan: after a 3 x 3 median)
    Sauvola,    // local mean and deviation in a window around each pixel, after contrast norm
                // (a speckled scan: after a median instead)
    Auto,       // chosen for each page (ChooseThreshold): Fixed at 180 where that level serves
                // the page, Normalised otherwise
    Normalised  // the paper's own lightness divided out (morphological background
                // normalisation), one level half way between the page's ink and paper (a
                // page whose grain reaches that level: after a 3 x 3 median), then specks far
                // smaller than the strokes removed
};

struct SThreshold {
    EThresholdMode mode = EThresholdMode::Fixed;
    // Fixed: pixels whose lightness (0.299 R + 0.587 G + 0.114 B, rounded) is above it are
    // background, the others ink; the read commands use 180.
    int level = 180;
};

// "N" with 0 <= N <= 255, "otsu", "sauvola", "auto" or "normalised" (any case). Throws
// CUsageError naming text.
SThreshold ParseThreshold(const std::string& text);
// The inverse of ParseThreshold: "180", "otsu", "sauvola", "auto", "normalised".
std::string ThresholdText(const SThreshold& threshold);

// What automatic preparation measures on a page, from every few pixels of its lightness in a
// grid of tiles (a one-bit page is not measured: it has no grey levels to go by).
struct SPageLook {
    bool measured = false;   // false for a one-bit or empty page
    int paperLow = 255;      // the darkest tile's paper (the median lightness of the tile)
    double grain = 0.0;      // the paper's grain as a deviation of its lightness, from the
                             // differences of neighbouring pixels near their tile's paper
    double missedInk = 0.0;  // of the pixels clearly darker than their paper, the share
                             // the fixed level 180 leaves as paper (faint ink)
    double specks = 0.0;     // the share of the pixels that are at or below 180 with no
                             // neighbour at or below 180 (salt and pepper)
};

// Measures image (a cheap look: a subsample of about 25 000 pixels and the neighbours of
// its dark ones). Throws nothing; an invalid picture gives an unmeasured look.
SPageLook LookAtPage(const CPageImage& image);

// Automatic preparation's choice: {Fixed, 180} for a page the fixed level serves (a one-bit
// page; dark ink on even, clean paper well above 180, such as the sample pages and pages with
// printed box outlines), {Normalised} for the others: faint or coloured ink, tinted paper,
// uneven lighting, grain and noise, salt and pepper.
SThreshold ChooseThreshold(const SPageLook& look);
SThreshold ChooseThreshold(const CPageImage& image);

// Fills binary (height x width, top line first) with 1 for ink and 0 for background and sets
// its m_nImageType to 0. The fixed mode gives exactly the ink of CPageImage::Threshold at the
// same level; the automatic one binarises as ChooseThreshold decides. Returns false when the
// picture is invalid or memory runs out.
bool BinarisePage(const CPageImage& image, const SThreshold& threshold,
                  CMatrix<unsigned char>& binary);

// A page whose binarisation looks wrong: no ink region at all, or one region whose box
// covers at least this fraction of the page.
inline constexpr double kMostOfPage = 0.5;

// The warning for a page of width x height with `regions` regions of which the largest has a
// box of largestBox pixels; empty when nothing looks wrong.
std::string DescribeInkProblem(int width, int height, int regions, long long largestBox);

}  // namespace tavrix
