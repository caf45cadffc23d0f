// Picture and text dumps. The picture goes through CPageImage (Leptonica's writers), into
// the temporary file of a COutputFile, which keeps the extension that picks the format.
#include "diagnostics/Dumps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/Errors.h"
#include "core/OutputFile.h"
#include "core/PageImage.h"

namespace tavrix {

namespace {

// Turns a matrix into an 8-bit grey picture or into text. Two templates do the work, and the
// public overloads at the end pick the element type. The picture path maps each value to a grey
// level in a CPageImage, and the text path gathers all rows in one string. Both open the output
// only once the content is complete in memory.
template <typename T>
void WritePicture(const CMatrix<T>& m, const std::string& path) {
    if (m.empty()) throw tavrix::CTavrixError("\"" + path + "\": the matrix to dump is empty");
    CPageImage picture;
    try {
        picture.Create(m.m_nCols, m.m_nRows, 8);  // grey palette, entry i = i
    } catch (const tavrix::CImageError& e) {
        // Rethrown with the path in front, because the image error does not know which dump was
        // being made.
        throw tavrix::CTavrixError("\"" + path + "\": " + e.what());
    }
    const int mode = m.m_nImageType;
    double mn = 0, mx = 1;
    if (mode == -1) {
        mn = *std::min_element(m.m_pData, m.m_pData + m.elementCount());
        mx = *std::max_element(m.m_pData, m.m_pData + m.elementCount());
        if (mx == mn) mx = mn + 1;
        // Swapping the ends inverts the stretch for 0/1 data: 0 gives 255 * (0 - 1) / (0 - 1) =
        // 255, and 1 gives 0. An all-zero matrix also lands here, since its maximum was just
        // raised to 1, and comes out white.
        if (mn == 0 && mx == 1) std::swap(mn, mx);
    }
    for (int r = 0; r < m.m_nRows; ++r) {
        // Row order is reversed: matrix row 0 goes to picture line m_nRows - 1.
        std::uint8_t* row = picture.GetBits(m.m_nRows - 1 - r);
        for (int c = 0; c < m.m_nCols; ++c) {
            const T v = m(r, c);
            int g = 255;
            if constexpr (std::is_integral_v<T>) {
                // In mode 0 the mask wraps 0 - 1 to 255, so 0 is white and 1 is black. In mode -1,
                // a range of 10 to 20 takes 15 to 255 * 5 / 10 = 127.
                if (mode == 0)
                    g = (int(v) - 1) & 0xFF;
                else if (mode == 1)
                    g = v;
                else if (mode == -1)
                    g = int(255 * (int(v) - int(mn)) / (int(mx) - int(mn)));
            } else {
                if (mode == 0)
                    g = int(std::floor(255 - 255 * double(v)));
                else if (mode == 1)
                    g = int(v);
                else if (mode == -1)
                    g = int(255 * (double(v) - mn) / (mx - mn));
            }
            row[c] = static_cast<std::uint8_t>(g);
        }
    }
    tavrix::COutputFile file(path);
    try {
        picture.Save(file.TempPath());
    } catch (const tavrix::CTavrixError& e) {
        throw tavrix::COutputError("\"" + path + "\": " + e.what());
    }
    // Reached only when Save succeeded; a throw above skips it.
    file.Commit();
}

// Formats every element with format, rows ending with "\n", and writes the text safely.
template <typename T>
void WriteText(const CMatrix<T>& m, const std::string& path, const char* format) {
    if (!format) throw tavrix::CTavrixError("\"" + path + "\": no element format");
    std::string text;
    char value[128];
    for (int r = 0; r < m.m_nRows; ++r) {
        for (int c = 0; c < m.m_nCols; ++c) {
            int n;
            if constexpr (std::is_integral_v<T>)
                n = std::snprintf(value, sizeof value, format, int(m(r, c)));
            else
                n = std::snprintf(value, sizeof value, format, double(m(r, c)));
            // snprintf returns the untruncated length, so it is capped at the 127 characters the
            // buffer can hold. A negative result adds nothing for that element.
            if (n > 0) text.append(value, std::min<std::size_t>(std::size_t(n), sizeof value - 1));
        }
        text += '\n';
    }
    tavrix::WriteFileSafely(path, text);
}

}  // namespace

void saveAsPicture(const CMatrix<unsigned char>& m, const std::string& path) {
    WritePicture(m, path);
}
void saveAsPicture(const CMatrix<float>& m, const std::string& path) {
    WritePicture(m, path);
}
void saveAsPicture(const CMatrix<double>& m, const std::string& path) {
    WritePicture(m, path);
}

void saveAsText(const CMatrix<unsigned char>& m, const std::string& path) {
    WriteText(m, path, "%d ");
}

void saveAsText(const CMatrix<float>& m, const std::string& path, const char* format) {
    WriteText(m, path, format);
}

}  // namespace tavrix
