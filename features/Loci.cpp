// Loci histogram in two raster passes. The first counts the ink runs of every row and column;
// the second walks each padded row with the runs seen so far to the left and above, so left,
// right, up and down counts are known at every background pixel without the two count
// matrices. The capped (up, down) part of the cell index is kept per column and updated at
// run starts; the (left, right) part changes only where an ink run begins.
#include "features/Loci.h"

#include <algorithm>
#include <stdexcept>

#include "core/PerThread.h"
#include "core/Vector.h"
#include "features/FeatureExtractor.h"

namespace tavrix::features {

namespace {

// Working storage kept across calls; it only grows.
struct SLociScratch {
    CVector<int> colTotal;  // ink runs in each column of the padded image
    CVector<int> colUp;     // runs that ended above the current row
    CVector<int> colPart;   // (Uc * (p+1) * (q+1) + Dc) * (p+1) of each column
    CVector<int> rowTotal;  // ink runs in each image row
    void reserve(int rows, int cols) {
        if (colTotal.size() < cols + 1) {
            const int size = std::max(cols + 1, 101);
            RequireAllocated(colTotal.init(size) && colUp.init(size) && colPart.init(size));
        }
        if (rowTotal.size() < rows) RequireAllocated(rowTotal.init(std::max(rows, 100)));
    }
};

struct SLociTag;

}  // namespace

void AddLociHistogram(const ByteImage& image, unsigned char background, int p, int q, double* out) {
    if (p < 1 || p > 3 || q < 1 || q > 3) throw std::invalid_argument("loci caps must be 1 to 3");
    const int H = image.m_nRows, W = image.m_nCols;
    const int P1 = p + 1, Q1 = q + 1;
    const int cells = P1 * P1 * Q1 * Q1;
    const int wU = P1 * Q1 * P1, wL = Q1 * P1, wD = P1;
    SLociScratch& s = PerThread<SLociScratch, SLociTag>();
    s.reserve(H, W);
    int* colTotal = s.colTotal.begin();
    int* colUp = s.colUp.begin();
    int* colPart = s.colPart.begin();
    int* rowTotal = s.rowTotal.begin();
    std::fill(colTotal, colTotal + W + 1, 0);
    std::fill(colUp, colUp + W + 1, 0);

    // Run totals: an ink pixel starts a column run when its upper neighbour is background
    // and a row run when its left neighbour is (plain counting loops the compiler vectorises).
    for (int r = 0; r < H; ++r) {
        const unsigned char* row = image[r];
        int* total = colTotal + 1;
        if (r == 0) {
            for (int c = 0; c < W; ++c) total[c] += row[c] != background;
        } else {
            const unsigned char* above = image[r - 1];
            for (int c = 0; c < W; ++c)
                total[c] += (row[c] != background) & (above[c] == background);
        }
        int runs = W > 0 && row[0] != background;
        for (int c = 1; c < W; ++c) runs += (row[c] != background) & (row[c - 1] == background);
        rowTotal[r] = runs;
    }
    for (int j = 0; j <= W; ++j) colPart[j] = std::min(colTotal[j], q) * wD;

    // Four banks of counts, by column, so that neighbouring pixels that fall into one cell
    // do not wait for each other's increment; integer counts add up in any order.
    int hist[4][256];
    for (auto& bank : hist) std::fill_n(bank, cells, 0);
    // Padding row: all background, no runs to the left or right, none above.
    for (int j = 0; j <= W; ++j) ++hist[j & 3][colPart[j]];

    for (int r = 0; r < H; ++r) {
        const unsigned char* row = image[r];
        const unsigned char* above = r > 0 ? image[r - 1] : nullptr;
        const int total = rowTotal[r];
        int left = 0;
        int rowPart = std::min(total, p);
        ++hist[0][colPart[0] + rowPart];  // the padding column
        // Alternate background stretches (one cell part per stretch from the row's side)
        // and ink runs (which end a stretch and may start column runs).
        for (int c = 0; c < W;) {
            for (; c < W && row[c] == background; ++c) ++hist[c & 3][colPart[c + 1] + rowPart];
            if (c == W) break;
            ++left;
            rowPart = std::min(left, p) * wL + std::min(total - left, p);
            for (; c < W && row[c] != background; ++c) {
                if (above && above[c] != background) continue;
                const int up = ++colUp[c + 1];
                colPart[c + 1] = std::min(up, q) * wU + std::min(colTotal[c + 1] - up, q) * wD;
            }
        }
    }
    for (int k = 0; k < cells; ++k) out[k] += hist[0][k] + hist[1][k] + hist[2][k] + hist[3][k];
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::Loci81(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddLociHistogram(*region, m_byBackground, 2, 2, Block(81));
    return 81;
}

std::int32_t CFeatureExtractor::Loci144(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddLociHistogram(*region, m_byBackground, 3, 2, Block(144));
    return 144;
}

std::int32_t CFeatureExtractor::Loci256(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::AddLociHistogram(*region, m_byBackground, 3, 3, Block(256));
    return 256;
}

}  // namespace tavrix
