// Test pages made from the shipped sample digit page with Leptonica: faint, tinted and noisy
// scans of it, a form with printed box outlines around its digits (some digits touching or
// crossing their box), and rows of digits written close together and turned by a few
// degrees. Each page comes with its truth: the cells (class and box) or the row strings.
#pragma once

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/PageImage.h"

namespace forms_test {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

inline std::string SourcePath(const std::string& relative) {
    return std::string(TAVRIX_SOURCE_DIR) + "/" + relative;
}

// One place of a page: the class written there and the box of its cell (right, bottom
// exclusive).
struct SCell {
    int nClass, left, top, right, bottom;
};

inline std::vector<SCell> ReadTruth(const std::string& path) {
    std::vector<SCell> cells;
    std::ifstream in(path);
    for (SCell c; in >> c.nClass >> c.left >> c.top >> c.right >> c.bottom;) cells.push_back(c);
    return cells;
}

// The sample page of 100 handwritten digits, one bit a pixel (1 = ink), and its truth.
inline PixPtr SamplePage() {
    PixPtr pix(pixRead(SourcePath("samples/digits-page-1.png").c_str()));
    if (pix && pixGetDepth(pix.get()) != 1) pix.reset(pixConvertTo1(pix.get(), 128));
    return pix;
}
inline std::vector<SCell> SampleTruth() {
    return ReadTruth(SourcePath("samples/digits-page-1.truth"));
}

// Hands a picture to the program the way a file reaches it: encoded as PNG and decoded.
inline CPageImage ToPageImage(PIX* pix) {
    l_uint8* data = nullptr;
    size_t size = 0;
    CPageImage image;
    if (pixWriteMem(&data, &size, pix, IFF_PNG) == 0) {
        image.LoadFromMemory(data, size);
        lept_free(data);
    }
    return image;
}

// A grey page with paper and ink at the given levels, a one-pixel blur to soften the edges
// as a scanner does, and Gaussian noise of the given deviation.
inline PixPtr GreyScan(PIX* bits, int paper, int ink, float noise) {
    PixPtr grey(pixConvert1To8(nullptr, bits, l_uint8(paper), l_uint8(ink)));
    PixPtr soft(pixBlockconv(grey.get(), 1, 1));
    if (noise > 0) soft.reset(pixAddGaussianNoise(soft.get(), noise));
    return soft;
}

// Ink lighter than the read commands' fixed level of 180 on white paper.
inline PixPtr FaintScan(PIX* bits) {
    return GreyScan(bits, 250, 200, 2.0f);
}

// Dark ink on paper whose lightness is below 180: yellowed card in colour.
inline PixPtr TintedScan(PIX* bits) {
    PixPtr grey = GreyScan(bits, 255, 0, 0.0f);
    PixPtr rgb(pixConvertTo32(grey.get()));
    const int w = pixGetWidth(rgb.get()), h = pixGetHeight(rgb.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(grey.get(), x, y, &v);
            const double t = v / 255.0;  // 1 on paper, 0 on ink
            pixSetRGBPixel(rgb.get(), x, y, int(40 + t * 150), int(35 + t * 140), int(30 + t * 80));
        }
    return rgb;
}

// A grey scan with heavy noise: paper 205, ink 70, deviation 32.
inline PixPtr NoisyScan(PIX* bits) {
    return GreyScan(bits, 205, 70, 32.0f);
}

// The box of the ink inside cell c of a one-bit page.
inline BOX* InkBox(PIX* bits, const SCell& c) {
    int l = c.right, t = c.bottom, r = c.left - 1, b = c.top - 1;
    for (int y = c.top; y < c.bottom; ++y)
        for (int x = c.left; x < c.right; ++x) {
            l_uint32 v = 0;
            pixGetPixel(bits, x, y, &v);
            if (v) {
                l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            }
        }
    return boxCreate(l, t, r - l + 1, b - t + 1);
}

// The sample page as a form: every cell in a printed box outline two pixels wide, all boxes
// of one size (the cell and 6 pixels around it), the digit in the middle; every fourth box is
// moved so that one of its sides runs through the digit's ink two pixels in from its edge
// (the digit crosses or touches its box there), each side in turn.
inline PixPtr MockForm(PIX* bits, const std::vector<SCell>& cells) {
    PixPtr form(pixCopy(nullptr, bits));
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const SCell& c = cells[k];
        int l = c.left - 6, t = c.top - 6, r = c.right + 5, b = c.bottom + 5;
        if (k % 4 == 0) {
            BOX* ink = InkBox(bits, c);
            l_int32 x, y, w, h;
            boxGetGeometry(ink, &x, &y, &w, &h);
            boxDestroy(&ink);
            int dx = 0, dy = 0;
            switch (k / 4 % 4) {
                case 0:
                    dx = x + 1 - l;
                    break;  // left side through the ink
                case 1:
                    dx = x + w - 3 - r;
                    break;  // right side
                case 2:
                    dy = y + 1 - t;
                    break;  // top
                default:
                    dy = y + h - 3 - b;
                    break;  // bottom
            }
            l += dx, r += dx, t += dy, b += dy;
        }
        BOX* outline = boxCreate(l, t, r - l + 1, b - t + 1);
        pixRenderBox(form.get(), outline, 2, L_SET_PIXELS);
        boxDestroy(&outline);
    }
    return form;
}

// Ten rows of ten digits, each row written as one number (6 pixels between digits), rows 30
// pixels apart, the whole page turned by `degrees`; rows[k] gets the classes of row k from
// left to right.
inline PixPtr TurnedRows(PIX* bits, const std::vector<SCell>& cells, float degrees,
                         std::vector<std::vector<int>>& rows) {
    constexpr int kGap = 6, kRowGap = 30, kMargin = 60, kPerRow = 10;
    rows.assign(cells.size() / kPerRow, {});
    std::vector<PixPtr> digits;
    int width = 0, rowHeight = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int w = 0;
        for (int k = 0; k < kPerRow; ++k) {
            const SCell& c = cells[r * kPerRow + std::size_t(k)];
            BOX* ink = InkBox(bits, c);
            digits.emplace_back(pixClipRectangle(bits, ink, nullptr));
            boxDestroy(&ink);
            w += pixGetWidth(digits.back().get()) + kGap;
            rowHeight = std::max(rowHeight, int(pixGetHeight(digits.back().get())));
            rows[r].push_back(c.nClass);
        }
        width = std::max(width, w);
    }
    const int pageW = width + 2 * kMargin,
              pageH = int(rows.size()) * (rowHeight + kRowGap) + 2 * kMargin;
    PixPtr page(pixCreate(pageW, pageH, 1));
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int x = kMargin;
        const int base = kMargin + int(r) * (rowHeight + kRowGap) + rowHeight;
        for (int k = 0; k < kPerRow; ++k, ++n) {
            PIX* d = digits[n].get();
            const int w = pixGetWidth(d), h = pixGetHeight(d);
            // Small digits (zero, one) sit in the middle of the row, the rest on its base.
            const int y = h < rowHeight / 2 ? base - rowHeight / 2 - h / 2 : base - h;
            pixRasterop(page.get(), x, y, w, h, PIX_SRC | PIX_DST, d, 0, 0);
            x += w + kGap;
        }
    }
    const float radians = degrees * 3.14159265f / 180.0f;
    return PixPtr(pixRotate(page.get(), radians, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
}

}  // namespace forms_test
