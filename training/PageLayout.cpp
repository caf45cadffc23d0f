// Page layout of samples: cells left to right in the picture, numbered from the right.
#include "training/PageLayout.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/Errors.h"

namespace tavrix {

// Draws samples into a grid on a one-bit page and returns the text that says which label stands in
// which cell. FitCells only ever enlarges the cell size, so it can be called for several sample
// lists in turn, and it belongs before LayOutPage, which throws on a sample larger than a cell.
// The page starts white and ink is made by clearing bits.
void FitCells(SPageLayout& layout, const std::vector<SSample>& samples) {
    for (const SSample& s : samples) {
        layout.nCellWidth = std::max(layout.nCellWidth, s.image.m_nCols);
        layout.nCellHeight = std::max(layout.nCellHeight, s.image.m_nRows);
    }
}

std::string LayOutPage(const std::vector<const SSample*>& samples, const SPageLayout& layout,
                       CPageImage& page) {
    const int count = int(samples.size());
    // Rounds up: 23 samples in 10 columns give 32 / 10 = 3 rows. No samples still give one blank
    // row.
    const int rows = std::max(1, (count + layout.nColumns - 1) / layout.nColumns);
    const int width = layout.nGap + layout.nColumns * (layout.nCellWidth + layout.nGap);
    const int height = layout.nGap + rows * (layout.nCellHeight + layout.nGap);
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
        if (s.image.m_nCols > layout.nCellWidth || s.image.m_nRows > layout.nCellHeight)
            throw CTavrixError(fmt::format("sample {} is larger than a cell", n));
        // With 10 columns, sample 0 gets column 9 of row 0 and sample 12 gets column 7 of row 1.
        const int col = layout.nColumns - 1 - n % layout.nColumns, row = n / layout.nColumns;
        const int left = layout.nGap + col * (layout.nCellWidth + layout.nGap);
        const int top = layout.nGap + row * (layout.nCellHeight + layout.nGap);
        // An odd spare pixel falls to the right: 45 in a cell of 50 leaves 2 before and 3 after.
        const int x0 = left + (layout.nCellWidth - s.image.m_nCols) / 2;
        const int y0 = top + (layout.nCellHeight - s.image.m_nRows) / 2;
        for (int i = 0; i < s.image.m_nRows; ++i) {
            // Rows of the page are counted from the bottom; ink is palette entry 0.
            std::uint8_t* bits = page.GetBits(page.GetHeight() - 1 - std::uint32_t(y0 + i));
            for (int j = 0; j < s.image.m_nCols; ++j)
                if (s.image(i, j)) {
                    const int x = x0 + j;
                    // The leftmost pixel is the highest bit: x = 10 clears 0x20 in byte 1.
                    bits[x / 8] = std::uint8_t(bits[x / 8] & ~(0x80 >> (x % 8)));
                }
        }
        // The right and bottom edges lie one past the cell's last pixel.
        truth += fmt::format("{} {} {} {} {}\n", s.nLabel, left, top, left + layout.nCellWidth,
                             top + layout.nCellHeight);
    }
    return truth;
}

}  // namespace tavrix
