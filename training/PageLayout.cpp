// Page layout of samples: cells left to right in the picture, numbered from the right.
#include "training/PageLayout.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/Errors.h"

namespace tavrix {

// Draws samples into a grid of equal cells on a one-bit page and returns a truth line for each.
// FitCells only enlarges the cell size already in the layout, so it can be called for several
// sample lists in turn. LayOutPage throws for a sample larger than a cell, so the cells have to be
// sized before it is called.
void FitCells(SPageLayout& layout, const std::vector<SSample>& samples) {
    for (const SSample& s : samples) {
        layout.cellWidth = std::max(layout.cellWidth, s.image.m_nCols);
        layout.cellHeight = std::max(layout.cellHeight, s.image.m_nRows);
    }
}

std::string LayOutPage(const std::vector<const SSample*>& samples, const SPageLayout& layout,
                       CPageImage& page) {
    const int count = int(samples.size());
    // Rounded up: 23 samples in 10 columns give 32 / 10 = 3 rows. No samples still give one blank
    // row; columns must not be 0.
    const int rows = std::max(1, (count + layout.columns - 1) / layout.columns);
    const int width = layout.gap + layout.columns * (layout.cellWidth + layout.gap);
    const int height = layout.gap + rows * (layout.cellHeight + layout.gap);
    try {
        page.Create(std::uint32_t(width), std::uint32_t(height), 1);
    } catch (const CImageError&) {
        throw CTavrixError(fmt::format("cannot make a page of {} x {}", width, height));
    }
    // Palette entry 1 is white: every bit set is a white page.
    for (std::uint32_t y = 0; y < page.GetHeight(); ++y)
        std::fill_n(page.GetBits(y), page.GetEffWidth(), std::uint8_t(0xFF));
    std::string truth;
    for (int n = 0; n < count; ++n) {
        const SSample& s = *samples[std::size_t(n)];
        if (s.image.m_nCols > layout.cellWidth || s.image.m_nRows > layout.cellHeight)
            throw CTavrixError(fmt::format("sample {} is larger than a cell", n));
        // Places fill from the right: with 10 columns, sample 0 goes to column 9, sample 9 to
        // column 0, and sample 10 to column 9 of the next row.
        const int col = layout.columns - 1 - n % layout.columns, row = n / layout.columns;
        const int left = layout.gap + col * (layout.cellWidth + layout.gap);
        const int top = layout.gap + row * (layout.cellHeight + layout.gap);
        // An odd pixel left over goes to the right: 25 columns in a cell of 60 leave 17 on the
        // left and 18 on the right.
        const int x0 = left + (layout.cellWidth - s.image.m_nCols) / 2;
        const int y0 = top + (layout.cellHeight - s.image.m_nRows) / 2;
        for (int i = 0; i < s.image.m_nRows; ++i) {
            // Rows of the page are counted from the bottom; ink is palette entry 0.
            std::uint8_t* bits = page.GetBits(page.GetHeight() - 1 - std::uint32_t(y0 + i));
            for (int j = 0; j < s.image.m_nCols; ++j)
                if (s.image(i, j)) {
                    const int x = x0 + j;
                    // The leftmost pixel is the highest bit: x = 10 clears 0x80 >> 2 = 0x20 in
                    // byte 1.
                    bits[x / 8] = std::uint8_t(bits[x / 8] & ~(0x80 >> (x % 8)));
                }
        }
        truth += fmt::format("{} {} {} {} {}\n", s.nLabel, left, top, left + layout.cellWidth,
                             top + layout.cellHeight);
    }
    return truth;
}

}  // namespace tavrix
