// Whole-dataset feature extraction through the global extractor, one image at a time.
#include "training/FeatureTable.h"

#include <algorithm>
#include <mutex>

#include "core/Error.h"
#include "features/FeatureExtractor.h"
#include "training/Augment.h"
#include "training/SetKind.h"

namespace tavrix {
namespace {
std::mutex g_extractorMutex;
}

CShippedFeatures::CShippedFeatures() {
    g_extractorMutex.lock();
    m_previousTypes.assign(g_vFeatureTypes.begin(), g_vFeatureTypes.end());
    m_fPreviousScale = g_FeatureExtractor.m_fScale;
    try {
        SetFeatureTypes(ShippedFeatureTypes());
    } catch (...) {
        g_extractorMutex.unlock();
        throw;
    }
    g_FeatureExtractor.m_fScale = kShippedFeatureScale;
}

CShippedFeatures::~CShippedFeatures() {
    try {
        SetFeatureTypes(m_previousTypes);
    } catch (const CTavrixError&) {
    }
    g_FeatureExtractor.m_fScale = m_fPreviousScale;
    g_extractorMutex.unlock();
}

void CShippedFeatures::Extract(const CMatrix<unsigned char>& image, double* out) {
    CMatrix<unsigned char> region = TrimToInk(image);
    g_FeatureExtractor.Extract(&region);
    if (g_FeatureExtractor.m_nCount != kShippedFeatureCount)
        throw CTavrixError("the feature extractor gave " +
                           std::to_string(g_FeatureExtractor.m_nCount) + " values, not " +
                           std::to_string(kShippedFeatureCount));
    std::copy_n(g_FeatureExtractor.m_vBuffer.begin(), kShippedFeatureCount, out);
}

CMatrix<double> ExtractFeatureRows(const std::vector<const CMatrix<unsigned char>*>& images,
                                   CProgress* progress, const char* what) {
    CMatrix<double> rows;
    const std::int64_t n = std::int64_t(images.size());
    if (n == 0) return rows;
    if (!rows.init(int(n), kShippedFeatureCount, true))
        throw CTavrixError("no memory for the feature vectors of " + std::to_string(n) +
                           " samples");
    CShippedFeatures features;
    for (std::int64_t i = 0; i < n; ++i) {
        if (progress) progress->Task(what, i, n);
        features.Extract(*images[std::size_t(i)], rows[int(i)]);
    }
    if (progress) progress->Task(what, n, n);
    return rows;
}

}  // namespace tavrix
