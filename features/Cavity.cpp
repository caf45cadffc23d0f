// Cavities by three sweeps (forward, backward, diagonal) that mark the background reached
// from the border; what stays unmarked is labelled with the region labelling of the pipeline,
// in byte labels held in the cavity image itself (16 or 32 bits when 254 labels do not do).
#include "features/Cavity.h"

#include <algorithm>
#include <utility>

#include "core/Labelling.h"
#include "core/PerThread.h"
#include "core/Vector.h"
#include "features/FeatureExtractor.h"

namespace tavrix::features {

namespace {

constexpr unsigned char kReached = 2;
constexpr int kExamined = 50, kKept = 5, kMinArea = 4;

// Indices of the collected regions; kept across calls (per thread).
struct SSelectedTag;

// Marks with kReached every background pixel the border sweeps reach.
void SweepFromBorder(ByteImage& a, unsigned char background) {
    const int H = a.m_nRows, W = a.m_nCols;
    auto mark = [&](int r, int c) {
        if (a(r, c) == background) a(r, c) = kReached;
    };
    for (int c = 0; c < W; ++c) {
        mark(0, c);
        mark(H - 1, c);
    }
    for (int r = 0; r < H; ++r) {
        mark(r, 0);
        mark(r, W - 1);
    }
    auto reached = [&](int r, int c) { return a(r, c) == kReached; };
    for (int r = 1; r <= H - 2; ++r)
        for (int c = 1; c <= W - 2; ++c)
            if (a(r, c) == background && (reached(r - 1, c - 1) || reached(r - 1, c) ||
                                          reached(r - 1, c + 1) || reached(r, c - 1)))
                a(r, c) = kReached;
    for (int r = H - 2; r >= 1; --r)
        for (int c = W - 2; c >= 1; --c)
            if (a(r, c) == background && (reached(r, c + 1) || reached(r + 1, c - 1) ||
                                          reached(r + 1, c) || reached(r + 1, c + 1)))
                a(r, c) = kReached;
    for (int r = 1; r <= H - 2; ++r)
        for (int c = 1; c <= W - 2; ++c)
            if (a(r, c) == background && (reached(r - 1, c - 1) || reached(r - 1, c + 1) ||
                                          reached(r + 1, c - 1) || reached(r + 1, c + 1)))
                a(r, c) = kReached;
}

// Labels the 0/1 cavity image in place with byte labels; when 254 labels are too few,
// labels a 16-bit copy instead (which widens further by itself).
void LabelCavities(ByteImage& cavities, CVector<SRegion>& regions) {
    if (LabelRegionsT(regions, cavities, 255)) return;
    CMatrix<unsigned short> wide;
    RequireAllocated(wide.init(cavities.m_nRows, cavities.m_nCols));
    // The byte pass writes labels only onto cavity pixels: non-zero still means cavity.
    for (std::int64_t k = 0; k < cavities.elementCount(); ++k)
        wide.m_pData[k] = cavities.m_pData[k] != 0;
    LabelRegions(regions, wide);
}

}  // namespace

void SortCavityKeys(unsigned char* keys, int* values, int lo, int hi) {
    for (;;) {
        const unsigned char pivot = keys[(lo + hi) / 2];
        int i = lo, j = hi;
        do {
            while (keys[i] < pivot) ++i;
            while (keys[j] > pivot) --j;
            if (i <= j) {
                std::swap(keys[i], keys[j]);
                std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) SortCavityKeys(keys, values, lo, j);
        if (i >= hi) return;
        lo = i;
    }
}

void CavityAreas(const ByteImage& image, unsigned char background, double* out) {
    if (image.empty()) return;
    ByteImage a;
    a.copy(&image, false);
    SweepFromBorder(a, background);
    // The cavity image: unreached background becomes ink, everything else background. Ink is
    // written as 1 (the extractor's ink value), the value the labelling reads as unlabelled.
    for (std::int64_t k = 0; k < a.elementCount(); ++k)
        a.m_pData[k] = a.m_pData[k] == background ? 1 : 0;
    CVector<SRegion> regions;
    LabelCavities(a, regions);
    const int n = regions.size();
    if (n == 0) return;
    const int examined = std::min(n, kExamined);
    CVector<int>& selected = PerThread<CVector<int>, SSelectedTag>();
    if (selected.size() < kKept) RequireAllocated(selected.init(kKept));
    int kept = 0;
    for (int k = 0; k < examined && kept < kKept; ++k)
        if (regions[k].pixels >= kMinArea) selected[kept++] = k;
    if (kept == 0) return;
    unsigned char keys[kKept];
    for (int k = 0; k < kept; ++k) keys[k] = static_cast<unsigned char>(regions[selected[k]].x);
    SortCavityKeys(keys, selected.begin(), 0, kept - 1);
    for (int k = 0; k < kept; ++k) out[k] = regions[selected[k]].pixels;
}

}  // namespace tavrix::features

namespace tavrix {

std::int32_t CFeatureExtractor::Cavity(CMatrix<unsigned char>* region) {
    if (region) tavrix::features::CavityAreas(*region, m_byBackground, Block(5));
    return 5;
}

}  // namespace tavrix
