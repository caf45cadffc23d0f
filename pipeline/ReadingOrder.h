// Reading order: the regions of a page grouped into text lines, lines from the top, and
// within a line digits from the left and letters from the right; and each line as one string,
// the characters of one number or word joined, a space where the gap is wide.
//
// Lines are grown region by region from the left: a region joins the line whose course (the
// straight line fitted through its members' centres, level until it has three members,
// at most a few degrees steep) passes closest to the region's centre, when that is within
// half a character height; otherwise it starts a line of its own. So a page turned by a few
// degrees, and digits that sit higher or lower on the line than their neighbours, still give
// one line per row. Characters under half the median height (a zero, a dot, a broken-off
// piece) come after the others and join the closest line within 0.8 of its height without
// changing its course; noise regions take no part and go into the closest line.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/Labelling.h"

namespace tavrix {

enum class EReadingDirection {
    LeftToRight,  // digits
    RightToLeft   // letters
};

// The text lines of regions, top line first, each the indices of its regions in reading
// order. Regions whose `small` flag is set (a span of the same size, or empty for none) only
// join the lines the others form. Every index appears exactly once.
std::vector<std::vector<int>> FindTextLines(std::span<const SRegion> regions,
                                            const std::vector<bool>& small,
                                            EReadingDirection direction);

// A gap between neighbours wider than this many times the line's median height separates
// two numbers or words.
inline constexpr double kWordGap = 0.8;

// One line as a string: texts[k] for each region k of line in order (an empty text leaves
// the region out, as for noise), a space between two neighbours whose boxes are further apart
// than kWordGap times the median height of the line's regions.
std::string LineString(std::span<const SRegion> regions, const std::vector<int>& line,
                       const std::vector<std::string>& texts);

}  // namespace tavrix
