// Small image builders shared by the feature tests: images from text rows, filled images,
// transposition and reproducible random glyphs (fixed seeds) for the reference comparisons.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/ImageOps.h"
#include "core/Labelling.h"
#include "core/PageImage.h"
#include "tests/support/PageLoad.h"
#include "tests/support/TestData.h"

namespace tavrix::test {

// One text row per image row: '#' is ink (1), '.' background (0), a digit its value.
inline ByteImage ImageFromRows(std::initializer_list<std::string> rows) {
    ByteImage image;
    const int H = static_cast<int>(rows.size());
    const int W = H ? static_cast<int>(rows.begin()->size()) : 0;
    image.init(H, W, true, 0);
    int r = 0;
    for (const std::string& row : rows) {
        for (int c = 0; c < W; ++c) {
            const char ch = row[c];
            image(r, c) = ch == '#' ? 1 : ch == '.' ? 0 : static_cast<unsigned char>(ch - '0');
        }
        ++r;
    }
    return image;
}

inline ByteImage FilledImage(int rows, int cols, unsigned char value) {
    ByteImage image;
    image.init(rows, cols, true, value);
    return image;
}

inline ByteImage Transposed(const ByteImage& image) {
    ByteImage t;
    t.init(image.m_nCols, image.m_nRows, true, 0);
    for (int r = 0; r < image.m_nRows; ++r)
        for (int c = 0; c < image.m_nCols; ++c) t(c, r) = image(r, c);
    return t;
}

// A glyph of a few thick strokes and arcs, ink 1, drawn from rng.
inline ByteImage RandomGlyph(std::mt19937& rng, int rows, int cols) {
    ByteImage image = FilledImage(rows, cols, 0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int strokes = 1 + static_cast<int>(unit(rng) * 4);
    const double scale = std::min(rows, cols);
    for (int s = 0; s < strokes; ++s) {
        const double radius = std::max(0.5, unit(rng) * scale / 8);
        const double y0 = unit(rng) * rows, x0 = unit(rng) * cols;
        const double y1 = unit(rng) * rows, x1 = unit(rng) * cols;
        const double bend = (unit(rng) - 0.5) * scale;
        for (double t = 0; t <= 1; t += 0.01) {
            const double y = y0 + (y1 - y0) * t + bend * std::sin(t * 3.14159);
            const double x = x0 + (x1 - x0) * t;
            for (int r = int(y - radius); r <= int(y + radius); ++r)
                for (int c = int(x - radius); c <= int(x + radius); ++c)
                    if (r >= 0 && r < rows && c >= 0 && c < cols &&
                        (r - y) * (r - y) + (c - x) * (c - x) <= radius * radius)
                        image(r, c) = 1;
        }
    }
    return image;
}

// Region sizes for the reference comparisons: digits and letters, thin strokes, single
// rows and columns, and regions past the 100-pixel scratch size.
inline const std::vector<std::pair<int, int>>& GlyphSizes() {
    static const std::vector<std::pair<int, int>> sizes = {
        {50, 40}, {40, 50}, {30, 12}, {12, 30}, {1, 1},    {1, 17},    {17, 1},  {2, 3},
        {64, 64}, {63, 65}, {7, 5},   {45, 33}, {101, 80}, {150, 230}, {20, 20}, {300, 300}};
    return sizes;
}

// Up to maxCount handwritten letters from the letter-sample file of the shared data folder
// ("CDB 5.0": 1280-byte header, then records of u16 mark, label, confidence, width, height,
// byte count and one-byte run lengths per row, background first). Stops at the first record
// that does not decode cleanly; empty when the file is missing.
constexpr const char* kLetterFile = "hcd/letters-train.cdb";
inline std::vector<ByteImage> LoadLetterSamples(int maxCount) {
    std::vector<ByteImage> samples;
    std::ifstream file(DataFile(kLetterFile), std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    if (d.size() < 1280 || std::string(d.begin(), d.begin() + 7) != "CDB 5.0") return samples;
    auto u16 = [&](std::size_t at) { return d[at] | d[at + 1] << 8; };
    std::size_t pos = 1280;
    while (static_cast<int>(samples.size()) < maxCount && pos + 12 <= d.size()) {
        if (u16(pos) != 0xFFFF) break;
        const int w = u16(pos + 6), h = u16(pos + 8);
        pos += 12;
        if (w < 1 || h < 1 || w > 1000 || h > 1000) break;
        ByteImage image = FilledImage(h, w, 0);
        bool clean = true;
        for (int r = 0; r < h && clean; ++r) {
            int c = 0;
            for (bool ink = false; c < w; ink = !ink) {
                if (pos >= d.size()) {
                    clean = false;
                    break;
                }
                const int run = d[pos++];
                if (c + run > w) {
                    clean = false;
                    break;
                }
                for (int k = 0; k < run; ++k) image(r, c++) = ink;
            }
        }
        if (!clean) break;
        samples.push_back(std::move(image));
    }
    return samples;
}

// The regions of a sample page (a file of the samples folder): every connected piece of ink
// of the page thresholded at 180, cut to its box, then every cell of the page's truth file
// (a whole glyph with its white margin). Empty when the page cannot be read.
inline std::vector<ByteImage> SamplePageRegions(const std::string& name) {
    std::vector<ByteImage> out;
    const std::string base = std::string(TAVRIX_SAMPLES_DIR) + "/" + name;
    CPageImage page;
    if (!LoadError(page, base + ".png").empty() || !page.Threshold(180)) return out;
    const int W = static_cast<int>(page.GetWidth()), H = static_cast<int>(page.GetHeight());
    ByteImage binary = FilledImage(H, W, 0);
    CMatrix<unsigned short> labels;
    labels.init(H, W);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            const bool ink = page.GetPixelColor(c, r)[0] < 127;
            binary(r, c) = ink;
            labels(r, c) = ink;
        }
    CVector<SRegion> regions;
    if (!LabelRegions(regions, labels)) return out;
    for (const SRegion& r : regions) {
        ByteImage region;
        Crop(binary, r.x, r.y, r.x + r.width, r.y + r.height, &region);
        out.push_back(std::move(region));
    }
    std::ifstream truth(base + ".truth");
    for (std::string line; std::getline(truth, line);) {
        std::istringstream fields(line);
        int label, left, top, right, bottom;
        if (!(fields >> label >> left >> top >> right >> bottom)) continue;
        ByteImage cell;
        Crop(binary, left, top, right, bottom, &cell);
        out.push_back(std::move(cell));
    }
    return out;
}

}  // namespace tavrix::test
