// Form lines (box outlines, grids, underlines, table rules) found on a labelled page by their
// shape and by their size against the page's own writing, and erased before the page is split
// into the regions that are read. No length is fixed: a line is a straight horizontal or
// vertical band a little longer than the page's characters are tall and thin against them;
// the characters are measured on the page itself (the median height of its regions that are
// not outlines). Lines that meet other lines (boxes, grids, tables) need only be a little
// longer than the characters; a line standing alone (an underline, a rule) longer still, so
// that the straight stroke of a tall character is never taken for one.
//
//   ELineRemoval         automatic (the default), always, never
//   FindFormLines        finds the lines of a labelled page and erases them from it
//   RemoveFormLines      the same for a page not yet labelled
//   DescribeLineProblem  the warning for a page that still has a page-sized region of lines
#pragma once

#include <string>

#include "core/Labelling.h"
#include "core/Matrix.h"
#include "core/Vector.h"

namespace tavrix {

enum class ELineRemoval {
    Automatic,  // erase the lines of a page that has them, leave other pages as they are
    Remove,     // also lone lines only a little longer than the characters
    Keep        // leave every line on the page (they are still looked for, to warn)
};

// What a page's lines were.
struct SFormLines {
    int horizontal = 0;  // lines found
    int vertical = 0;
    // Boxes or a grid whose cells are about one character each (every cell then holds one
    // character): at least two such cells across and two down.
    bool boxGrid = false;
    bool removed = false;  // the lines found were erased from the page
    // Lines that --remove-lines would still find on the prepared page; looked for only when
    // one region covers most of the page (the reason for it, then).
    int remaining = 0;

    bool Found() const { return horizontal + vertical > 0; }
};

// Looks for form lines on the page binary (0/1) whose labelling (as LabelRegions leaves the
// label matrix and the regions) is given, by mode's rules, and fills outFound (optional: null
// when the caller does not want what was found). With Automatic or Remove it erases what it
// finds from binary: only the pixels of a line's own thickness, so that characters touching a
// line keep their strokes, and not where a character's stroke crosses the line (ink on both
// sides of it), so that they stay whole. Keep looks with Remove's rules and changes nothing
// (what --remove-lines would find).
// The labels may hold 1 at every ink pixel (a page of too many regions for 16-bit labels):
// each region is then its box's ink. Returns true; throws std::bad_alloc or
// COutOfMemoryError when memory runs out (binary may then have lost part of its lines).
// Cheap on a page without lines: only regions longer than the page's characters are looked
// at, and only their own pixels. A region whose box holds more than 2^26 pixels, or that
// holds more than 4096 line candidates (a mesh, a texture), is left as it is.
bool FindFormLines(CMatrix<unsigned char>& binary, const CMatrix<unsigned short>& labels,
                   const CVector<SRegion>& regions, ELineRemoval mode, SFormLines* outFound);

// FindFormLines on a page that is labelled here first.
bool RemoveFormLines(CMatrix<unsigned char>& binary, ELineRemoval mode = ELineRemoval::Remove,
                     SFormLines* outFound = nullptr);

// The warning for a page of width x height whose largest region has a box of largestBox
// pixels, when that region covers most of the page and the page still has form lines (found
// says so): it names --remove-lines. Empty otherwise (DescribeInkProblem then says what is
// wrong).
std::string DescribeLineProblem(const SFormLines& found, int width, int height,
                                long long largestBox);

}  // namespace tavrix
