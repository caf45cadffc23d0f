// The scale of a page against the pages the recognition is made for (handwriting scanned at
// 200 dpi, as the datasets and the sample pages are), and the region sizes and distances of
// the recognition at that scale. A page is measured from its own regions: the typical stroke
// width and the typical size of its characters; a page with too few regions to measure takes
// the resolution of its file's header, and a page of neither keeps the sizes as they are. The
// scale is quantised: a page measured near the reference reads with the sizes of the
// reference exactly.
#pragma once

#include <cstdint>

#include "core/Labelling.h"
#include "core/Matrix.h"
#include "pipeline/LetterMerging.h"

namespace tavrix {

// The resolution of the pages the sizes of the recognition are made for.
constexpr std::uint32_t kReferenceDpi = 200;

// What MeasurePage finds on a page.
struct SPageMeasure {
    double stroke = 0;  // the ink of the measured regions (at most 256 of them, spread over
                        // the list) over the runs of ink along the rows and the columns of
                        // their boxes: about a stroke's width on strokes much longer than wide
    double size = 0;    // ink-weighted median of the measured regions' larger box side
    int regions = 0;    // regions measured: larger side 3 pixels or more, and not one of the
                        // few huge regions (rules, grids, smudges) far above the page's median
};

// Measures the 0/1 page binary (1 = ink) from its regions.
SPageMeasure MeasurePage(const CMatrix<unsigned char>& binary, const CVector<SRegion>& regions);

// The page's scale, 1 at the reference: sqrt(stroke x size) against that of the datasets'
// pages when at least kMinMeasuredRegions were measured, else from a header resolution dpi
// that means one (not 0, and not the 72 or 96 that many programs write for any picture),
// else 1. A scale between 0.74 and 1.3 is 1; others are rounded to a multiple of 0.05 within
// 0.2 ... 5.
constexpr int kMinMeasuredRegions = 8;
double PageScale(const SPageMeasure& measure, std::uint32_t dpi);

// A pixel count (the noise thresholds) and a length of the reference at scale: the count
// grows with the square of the scale, the length with the scale; both are at least 1 and
// exactly the reference's at scale 1.
int PixelsAtScale(int reference, double scale);
int LengthAtScale(int reference, double scale);

// A region with fewer pixels than this is a speck at scale, far smaller than a dot of
// handwriting.
int SpeckPixels(double scale);
// True when specks (SpeckPixels) are more than the page's other regions: a page of scanner or
// camera noise, whose specks are not taken for the dots of letters.
bool Speckled(const CVector<SRegion>& regions, double scale);

// The letter merging's limits at scale: the vertical tolerance and the base limit scaled, the
// horizontal tolerance by the square root of the scale; on a speckled page, specks join no
// letter.
SMergeLimits MergeLimitsAtScale(double scale, bool speckled);

}  // namespace tavrix
