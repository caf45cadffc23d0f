// The 16-bit entry points of the labelling, with the widening to 32-bit labels.
#include "core/Labelling.h"

#include "core/Errors.h"

namespace tavrix {

bool LabelRegions(CVector<SRegion>& regions, CMatrix<unsigned short>& labels,
                  const CMatrix<unsigned char>* ink) {
    regions.release();
    if (ink && (ink->m_nRows != labels.m_nRows || ink->m_nCols != labels.m_nCols)) ink = nullptr;
    std::vector<tavrix::detail::SExtent> extent;
    const std::int64_t highest = tavrix::LabelFirstPass(labels, 65535, &extent, ink);
    if (highest >= 0) return tavrix::detail::RegionsFromExtents(regions, extent);
    // Out of 16-bit labels. The pass only ever writes labels onto ink pixels, so the matrix
    // still tells ink from background: start again with 32 bits.
    CMatrix<std::uint32_t> wide;
    RequireAllocated(wide.init(labels.m_nRows, labels.m_nCols));
    const std::int64_t n = labels.elementCount();
    for (std::int64_t k = 0; k < n; ++k) {
        const bool ink = labels.m_pData[k] != 0;
        wide.m_pData[k] = ink;
        labels.m_pData[k] = ink;
    }
    return tavrix::LabelRegionsT(regions, wide, std::numeric_limits<std::int32_t>::max(), ink);
}

namespace detail {

bool RegionsFromExtents(CVector<SRegion>& regions, const std::vector<SExtent>& extent) {
    int regionCount = 0;
    for (const SExtent& x : extent) regionCount += x.pixels != 0;
    RequireAllocated(regions.init(regionCount));
    int k = 0;
    for (std::size_t v = 0; v < extent.size(); ++v) {
        const SExtent& x = extent[v];
        if (x.pixels == 0) continue;
        regions[k++] = {x.left,   x.top, x.right - x.left + 1, x.bottom - x.top + 1,
                        x.pixels, static_cast<std::int32_t>(v), 0};
    }
    return true;
}

}  // namespace detail

void CopyForLabelling(const CMatrix<unsigned char>& binary, CMatrix<unsigned short>& labels) {
    RequireAllocated(labels.init(binary.m_nRows, binary.m_nCols));
    labels.m_nImageType = 0;
    for (int y = 0; y < binary.m_nRows; ++y) std::copy_n(binary[y], binary.m_nCols, labels[y]);
}

}  // namespace tavrix
