// Form-line removal takes ink away and never adds any: strokes that stop just short of a
// line on both sides are closed across the line only where the page had ink.
#include <gtest/gtest.h>

#include "core/FormLines.h"

using namespace tavrix;

namespace {

CMatrix<unsigned char> Page(int w, int h) {
    CMatrix<unsigned char> b;
    b.init(h, w, true, 0);
    return b;
}
void Ink(CMatrix<unsigned char>& b, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) b(y, x) = 1;
}

}  // namespace

// A horizontal rule (rows 50-51) with a stroke ending two rows above it and one starting two
// rows below (columns 100-102), and a vertical rule (columns 200-201) with strokes ending
// two columns short of it on either side (rows 90-92). Whatever is erased, the strokes stay
// and no pixel of paper becomes ink (FormLinesTest holds what is erased).
TEST(RemoveFormLines, NeverAddsInkWherePaperWas) {
    CMatrix<unsigned char> b = Page(260, 140);
    Ink(b, 10, 50, 181, 2);   // horizontal rule
    Ink(b, 100, 35, 3, 13);   // rows 35-47
    Ink(b, 100, 54, 3, 11);   // rows 54-64
    Ink(b, 200, 10, 2, 121);  // vertical rule, rows 10-130
    Ink(b, 185, 90, 13, 3);   // columns 185-197
    Ink(b, 204, 90, 12, 3);   // columns 204-215
    const CMatrix<unsigned char> before = b;
    ASSERT_TRUE(RemoveFormLines(b));

    CMatrix<unsigned char> strokes = Page(260, 140);
    Ink(strokes, 100, 35, 3, 13);
    Ink(strokes, 100, 54, 3, 11);
    Ink(strokes, 185, 90, 13, 3);
    Ink(strokes, 204, 90, 12, 3);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 260; ++x) {
            ASSERT_LE(b(y, x), before(y, x)) << "ink added at " << x << "," << y;
            if (strokes(y, x)) ASSERT_EQ(b(y, x), 1) << "stroke pixel lost at " << x << "," << y;
        }
}
