// Test pages made of samples: a white one-bit page with the samples in a grid of equal
// cells, each centred in its cell, and the truth of each place in reading order (rows from
// the top, places in a row from the right, as Persian is read).
#pragma once

#include <string>
#include <vector>

#include "core/PageImage.h"
#include "training/SampleFile.h"

namespace tavrix {

struct SPageLayout {
    int columns = 10;   // places per row
    int gap = 40;       // white pixels between cells and around the page
    int cellWidth = 1;  // cell size; at least the largest sample's
    int cellHeight = 1;
};

// The cell size that holds every sample of samples.
void FitCells(SPageLayout& layout, const std::vector<SSample>& samples);

// Draws samples (each at most a cell) on page and returns the truth: one line per place,
// "class left top right bottom" of its cell. Throws CTavrixError when the page cannot be
// made or a sample is larger than a cell.
std::string LayOutPage(const std::vector<const SSample*>& samples, const SPageLayout& layout,
                       CPageImage& page);

// The truth file of the page file page: its name with the extension of its last part, if it
// has one, replaced by ".truth" ("dir.x/page" gives "dir.x/page.truth").
inline std::string TruthFileName(const std::string& page) {
    const auto dot = page.rfind('.');
    const auto slash = page.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? page.substr(0, dot) : page) + ".truth";
}

}  // namespace tavrix
