// Small 0/1 pages drawn by hand for the binarisation and form-line tests.
#pragma once

#include "core/Matrix.h"

namespace tavrix::forms_test {

// A page of w x h paper (0).
inline CMatrix<unsigned char> Blank(int w, int h) {
    CMatrix<unsigned char> b;
    b.init(h, w, true, 0);
    b.m_nImageType = 0;
    return b;
}

// Ink (1) over the w x h rectangle at (x0, y0).
inline void Fill(CMatrix<unsigned char>& b, int x0, int y0, int w, int h) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) b(y, x) = 1;
}

}  // namespace tavrix::forms_test
