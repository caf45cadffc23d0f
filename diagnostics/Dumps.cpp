// Picture and text dumps. The picture goes through CPageImage (Leptonica's writers).
#include "diagnostics/Dumps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "core/PageImage.h"

namespace {

template <typename T>
bool WritePicture(const CMatrix<T>& m, const std::string& path) {
    if (m.empty()) return false;
    CPageImage picture;
    if (!picture.Create(m.m_nCols, m.m_nRows, 8)) return false;  // grey palette, entry i = i
    const int mode = m.m_nImageType;
    double mn = 0, mx = 1;
    if (mode == -1) {
        mn = *std::min_element(m.m_pData, m.m_pData + m.elementCount());
        mx = *std::max_element(m.m_pData, m.m_pData + m.elementCount());
        if (mx == mn) mx = mn + 1;
        if (mn == 0 && mx == 1) std::swap(mn, mx);
    }
    for (int r = 0; r < m.m_nRows; ++r) {
        std::uint8_t* row = picture.GetBits(m.m_nRows - 1 - r);
        for (int c = 0; c < m.m_nCols; ++c) {
            const T v = m(r, c);
            int g = 255;
            if constexpr (std::is_integral_v<T>) {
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
    return picture.Save(path);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool saveAsPicture(const CMatrix<unsigned char>& m, const std::string& path) {
    return WritePicture(m, path);
}
bool saveAsPicture(const CMatrix<float>& m, const std::string& path) {
    return WritePicture(m, path);
}
bool saveAsPicture(const CMatrix<double>& m, const std::string& path) {
    return WritePicture(m, path);
}

bool saveAsText(const CMatrix<unsigned char>& m, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wt"));
    if (!f) return false;
    for (int r = 0; r < m.m_nRows; ++r) {
        for (int c = 0; c < m.m_nCols; ++c) std::fprintf(f.get(), "%d ", m(r, c));
        std::fputs("\n", f.get());
    }
    return std::ferror(f.get()) == 0;
}

bool saveAsText(const CMatrix<float>& m, const std::string& path, const char* format) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wt"));
    if (!f || !format) return false;
    for (int r = 0; r < m.m_nRows; ++r) {
        for (int c = 0; c < m.m_nCols; ++c) std::fprintf(f.get(), format, double(m(r, c)));
        std::fputs("\n", f.get());
    }
    return std::ferror(f.get()) == 0;
}
