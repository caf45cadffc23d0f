// Joining the strokes of one handwritten digit: a digit written in more than one stroke (a
// few in a hundred are) leaves pieces that the labelling gives as separate regions, each then
// read as a digit of its own. Pieces that lie within one character's cell, the cell estimated
// from the spacing of the page's characters, become one region.
#pragma once

#include <string>

#include "core/Labelling.h"

namespace tavrix {

// Whether a digit read joins strokes: never, always, or where the page has a grid of boxes
// (one character each).
enum class EJoinStrokes { Off, On, Automatic };

// "off", "on" or "auto" (any case); throws CUsageError naming the text for anything else.
EJoinStrokes ParseJoinStrokes(const std::string& text);

// The cell of a character on a page: the median distance between the centres of neighbouring
// characters in a row (width) and in a column (height), neighbours closer than the pieces of
// one character may lie (a fifth of its size) left out, and the median larger side of the
// characters; a page without neighbours in a direction takes twice that side.
struct SCharacterCell {
    int width = 0;
    int height = 0;
    int size = 0;
};
// Characters are the live regions of at least minPixels ink.
SCharacterCell EstimateCell(const CVector<SRegion>& regions, int minPixels);

// Joins every two live regions of at least minPixels ink (not noise) whose boxes lie at most a
// fifth of the characters' size apart and whose joint box takes at most three quarters of the
// cell in both directions: the earlier region (in list order) takes the box of both and the
// ink of both, the later one leaves the list; repeated while pieces join. Returns false when
// the list cannot be rebuilt (after the allocation error has been reported).
bool JoinDigitStrokes(CVector<SRegion>& regions, int minPixels);

}  // namespace tavrix
