// The 16-bit entry points of the labelling, with the widening to 32-bit labels.
#include "core/Labelling.h"

bool LabelRegions(CVector<SRegion>& regions, CMatrix<unsigned short>& labels) {
    if (tavrix::LabelRegionsT(regions, labels)) return true;
    // Out of 16-bit labels (or out of memory). The pass only ever writes labels onto ink
    // pixels, so the matrix still tells ink from background: start again with 32 bits.
    CMatrix<std::uint32_t> wide;
    if (!wide.init(labels.m_nRows, labels.m_nCols)) return false;
    const std::int64_t n = labels.elementCount();
    for (std::int64_t k = 0; k < n; ++k) {
        const bool ink = labels.m_pData[k] != 0;
        wide.m_pData[k] = ink;
        labels.m_pData[k] = ink;
    }
    return tavrix::LabelRegionsT(regions, wide, std::numeric_limits<std::int32_t>::max());
}

int MergeLabels(CMatrix<unsigned short>& labels, int row, int col, int e) {
    return tavrix::MergeLabelsT(labels, row, col, e);
}
