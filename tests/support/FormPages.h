// Test pages made from the shipped sample digit page with Leptonica: faint, tinted, noisy,
// unevenly lit, speckled and scaled scans of it, a form with printed box outlines around its digits
// (some digits touching or crossing their box), and rows of digits written close together and
// turned by a few degrees. Each page comes with its truth: the cells (class and box) or the row
// strings.
#pragma once

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/LeptonicaHandles.h"
#include "core/PageImage.h"

namespace tavrix {

namespace forms_test {

using lept::PixPtr;

inline std::string SourcePath(const std::string& relative) {
    return std::string(TAVRIX_SOURCE_DIR) + "/" + relative;
}

// One place of a page: the class written there and the box of its cell (right, bottom
// exclusive).
struct SCell {
    int classIndex, left, top, right, bottom;
};

inline std::vector<SCell> ReadTruth(const std::string& path) {
    std::vector<SCell> cells;
    std::ifstream in(path);
    for (SCell c; in >> c.classIndex >> c.left >> c.top >> c.right >> c.bottom;) cells.push_back(c);
    return cells;
}

// Sample page n of 100 handwritten digits, one bit a pixel (1 = ink), and its truth.
inline PixPtr SamplePage(int n = 1) {
    const std::string path = SourcePath("samples/digits-page-" + std::to_string(n) + ".png");
    PixPtr pix(pixRead(path.c_str()));
    if (pix && pixGetDepth(pix.get()) != 1) pix.reset(pixConvertTo1(pix.get(), 128));
    return pix;
}
inline std::vector<SCell> SampleTruth(int n = 1) {
    return ReadTruth(SourcePath("samples/digits-page-" + std::to_string(n) + ".truth"));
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

// A clean grey scan whose light falls from full at the left edge to half at the right: the
// paper goes from 255 to 128 (below the fixed level) across the page.
inline PixPtr GradientScan(PIX* bits) {
    PixPtr grey = GreyScan(bits, 255, 0, 0.0f);
    const int w = pixGetWidth(grey.get()), h = pixGetHeight(grey.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            l_uint32 v = 0;
            pixGetPixel(grey.get(), x, y, &v);
            pixSetPixel(grey.get(), x, y, l_uint32(v * (1.0 - 0.5 * x / (w - 1)) + 0.5));
        }
    return grey;
}

// A grey scan on white paper with noise of deviation 25 and one pixel in 200 turned black or
// white (every 400th pixel of a fixed pseudo-random sequence each).
inline PixPtr SpeckledScan(PIX* bits) {
    PixPtr grey = GreyScan(bits, 255, 0, 25.0f);
    const int w = pixGetWidth(grey.get()), h = pixGetHeight(grey.get());
    unsigned state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1103515245u + 12345u;
            const unsigned r = (state >> 8) % 400;
            if (r < 2) pixSetPixel(grey.get(), x, y, r == 0 ? 0 : 255);
        }
    return grey;
}

// The page scaled by factor in grey (each pixel the mean of the ink it covers), as a scan at
// a lower resolution.
inline PixPtr ScaledScan(PIX* bits, float factor) {
    PixPtr grey(pixConvert1To8(nullptr, bits, 255, 0));
    return PixPtr(pixScaleAreaMap(grey.get(), factor, factor));
}

// Hands a picture to the program as a JPEG file of the given quality reaches it.
inline CPageImage ToJpegPageImage(PIX* pix, int quality) {
    l_uint8* data = nullptr;
    size_t size = 0;
    CPageImage image;
    if (pixWriteMemJpeg(&data, &size, pix, quality, 0) == 0) {
        image.LoadFromMemory(data, size);
        lept_free(data);
    }
    return image;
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

// Whether glyph, put at (x, y) on page, would touch (or overlap) ink of page.
inline bool TouchesInk(PIX* page, PIX* glyph, int x, int y) {
    const int w = pixGetWidth(glyph), h = pixGetHeight(glyph);
    PixPtr padded(pixCreate(w + 2, h + 2, 1));
    pixRasterop(padded.get(), 1, 1, w, h, PIX_SRC, glyph, 0, 0);
    PixPtr grown(pixDilateBrick(nullptr, padded.get(), 3, 3));
    PixPtr under(pixCreate(w + 2, h + 2, 1));
    pixRasterop(under.get(), 0, 0, w + 2, h + 2, PIX_SRC, page, x - 1, y - 1);
    pixAnd(under.get(), under.get(), grown.get());
    l_int32 empty = 1;
    pixZero(under.get(), &empty);
    return !empty;
}

// A form of a 200 dpi scan, the resolution of the sample digits: ten boxes of 40 pixels to a
// row, outlines two pixels wide, either a grid (neighbouring boxes share their sides) or boxes
// 20 pixels apart; the digits of cells in order, one to a box. A third of them touch a side of
// their box from inside (every third), a sixth cross one (the side runs through the ink two
// pixels in from its edge), the rest are in the middle (those taller or wider than the box's
// 36 inner pixels cross two sides). The side is each in turn, or the next that keeps the digit
// off the digits placed before it (a writer does not write into the next box's digit). boxes
// gets each box (class, outer box), inks the box of each placed digit.
inline PixPtr BoxForm(PIX* bits, const std::vector<SCell>& cells, bool grid,
                      std::vector<SCell>& boxes, std::vector<SCell>& inks) {
    constexpr int kBox = 40, kLine = 2, kMargin = 60, kPerRow = 10;
    const int pitch = grid ? kBox - kLine : kBox + 20;
    const int rows = int(cells.size() + kPerRow - 1) / kPerRow;
    PixPtr form(pixCreate(2 * kMargin + pitch * (kPerRow - 1) + kBox,
                          2 * kMargin + pitch * (rows - 1) + kBox, 1));
    PixPtr digits(pixCreateTemplate(form.get()));  // the digits placed so far
    boxes.clear();
    inks.clear();
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const int left = kMargin + int(k % kPerRow) * pitch, top = kMargin + int(k / kPerRow) * pitch;
        for (const auto& [x, y, w, h] : {std::array{left, top, kBox, kLine},
                                         std::array{left, top + kBox - kLine, kBox, kLine},
                                         std::array{left, top, kLine, kBox},
                                         std::array{left + kBox - kLine, top, kLine, kBox}})
            pixRasterop(form.get(), x, y, w, h, PIX_SET, nullptr, 0, 0);
        BOX* ink = InkBox(bits, cells[k]);
        PixPtr digit(pixClipRectangle(bits, ink, nullptr));
        boxDestroy(&ink);
        const int w = pixGetWidth(digit.get()), h = pixGetHeight(digit.get());
        // Off the side by `off` pixels: 0 touches it from inside, -kLine crosses it.
        const int off = k % 3 == 0 ? 0 : k % 6 == 1 ? -kLine : 1000;
        const int midX = left + (kBox - w) / 2, midY = top + (kBox - h) / 2;
        int x = midX, y = midY;
        for (int turn = 0; turn < 4 && off < 1000; ++turn) {
            x = midX, y = midY;
            switch ((int(k) / (off == 0 ? 3 : 6) + turn) % 4) {
                case 0: x = left + kLine + off; break;
                case 1: x = left + kBox - kLine - off - w; break;
                case 2: y = top + kLine + off; break;
                default: y = top + kBox - kLine - off - h; break;
            }
            if (!TouchesInk(digits.get(), digit.get(), x, y)) break;
            x = midX, y = midY;
        }
        pixRasterop(form.get(), x, y, w, h, PIX_SRC | PIX_DST, digit.get(), 0, 0);
        pixRasterop(digits.get(), x, y, w, h, PIX_SRC | PIX_DST, digit.get(), 0, 0);
        boxes.push_back({cells[k].classIndex, left, top, left + kBox, top + kBox});
        inks.push_back({cells[k].classIndex, x, y, x + w, y + h});
    }
    return form;
}

// A digit of a sample page: the page and its place.
struct SPlace {
    PIX* page;
    SCell cell;
};

// Rows of ten digits (the places in order), each row written as one number (10 pixels between
// digits), rows 30 pixels apart, the whole page turned by `degrees`; rows[k] gets the classes
// of row k from left to right.
inline PixPtr TurnedRows(const std::vector<SPlace>& places, float degrees,
                         std::vector<std::vector<int>>& rows) {
    constexpr int kGap = 10, kRowGap = 30, kMargin = 60, kPerRow = 10;
    rows.assign(places.size() / kPerRow, {});
    std::vector<PixPtr> digits;
    int width = 0, rowHeight = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int w = 0;
        for (int k = 0; k < kPerRow; ++k) {
            const SPlace& p = places[r * kPerRow + std::size_t(k)];
            BOX* ink = InkBox(p.page, p.cell);
            digits.emplace_back(pixClipRectangle(p.page, ink, nullptr));
            boxDestroy(&ink);
            w += pixGetWidth(digits.back().get()) + kGap;
            rowHeight = std::max(rowHeight, int(pixGetHeight(digits.back().get())));
            rows[r].push_back(p.cell.classIndex);
        }
        width = std::max(width, w);
    }
    const int pageW = width + 2 * kMargin,
              pageH = int(rows.size()) * (rowHeight + kRowGap) + 2 * kMargin;
    PixPtr page(pixCreate(pageW, pageH, 1));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Small digits (zero, a short one) are written in the middle of the row's digits,
        // the rest stand on its base line.
        std::vector<int> heights;
        for (int k = 0; k < kPerRow; ++k)
            heights.push_back(pixGetHeight(digits[r * kPerRow + std::size_t(k)].get()));
        std::sort(heights.begin(), heights.end());
        const int middle = heights[kPerRow / 2] / 2;
        int x = kMargin;
        const int base = kMargin + int(r) * (rowHeight + kRowGap) + rowHeight;
        for (int k = 0; k < kPerRow; ++k) {
            PIX* d = digits[r * kPerRow + std::size_t(k)].get();
            const int w = pixGetWidth(d), h = pixGetHeight(d);
            const int y = h < middle ? base - middle - h / 2 : base - h;
            pixRasterop(page.get(), x, y, w, h, PIX_SRC | PIX_DST, d, 0, 0);
            x += w + kGap;
        }
    }
    const float radians = degrees * 3.14159265f / 180.0f;
    // Turned in grey by area mapping and thresholded, as a scan would be.
    PixPtr grey(pixConvert1To8(nullptr, page.get(), 255, 0));
    PixPtr turned(pixRotate(grey.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    return PixPtr(pixThresholdToBinary(turned.get(), 160));
}

}  // namespace forms_test

}  // namespace tavrix
