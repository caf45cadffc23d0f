// Small binary images written as strings for the tests: '#' is ink, '.' background, rows
// separated by '/' when printed.
#pragma once

#include <string>
#include <vector>

#include "core/Matrix.h"

namespace tavrix::test {

inline CMatrix<unsigned char> FromPixels(const std::vector<std::string>& rows) {
    CMatrix<unsigned char> m;
    m.init(int(rows.size()), int(rows[0].size()), true, 0);
    for (int r = 0; r < m.m_nRows; ++r)
        for (int c = 0; c < m.m_nCols; ++c) m(r, c) = rows[std::size_t(r)][std::size_t(c)] == '#';
    return m;
}

inline std::string Pixels(const CMatrix<unsigned char>& m) {
    std::string s;
    for (int r = 0; r < m.m_nRows; ++r) {
        for (int c = 0; c < m.m_nCols; ++c) s += m(r, c) ? '#' : '.';
        s += '/';
    }
    return s;
}

}  // namespace tavrix::test
