// Whole-dataset feature extraction through the reader's extraction, one image at a time.
#include "training/FeatureTable.h"

#include "core/Errors.h"
#include "training/Augment.h"
#include "training/SetKind.h"

namespace tavrix {

// Computes feature vectors through a CPageReader that is given only feature types and a block
// scale, under the Digits command. CShippedFeatures keeps such a reader for single images; its
// constructor throws when the shipped types do not give kShippedFeatureCount values, the length
// Extract's callers provide room for. ExtractFeatureRows makes a reader per call and fills one row
// per image. Both ways trim the image to its ink first.
CShippedFeatures::CShippedFeatures() {
    m_reader.SetFeatures(EReadCommand::Digits, ShippedFeatureTypes(), kShippedFeatureScale);
    if (m_reader.RowLength(EReadCommand::Digits) != kShippedFeatureCount)
        throw CTavrixError("the shipped feature types give " +
                           std::to_string(m_reader.RowLength(EReadCommand::Digits)) +
                           " values, not " + std::to_string(kShippedFeatureCount));
}

void CShippedFeatures::Extract(const CMatrix<unsigned char>& image, double* out) const {
    CMatrix<unsigned char> region = TrimToInk(image);
    m_reader.Extract(EReadCommand::Digits, region, out);
}

CMatrix<double> ExtractFeatureRows(const std::vector<const CMatrix<unsigned char>*>& images,
                                   CProgress* progress, const char* what) {
    return ExtractFeatureRows(images, ShippedFeatureTypes(), kShippedFeatureScale, progress, what);
}

CMatrix<double> ExtractFeatureRows(const std::vector<const CMatrix<unsigned char>*>& images,
                                   const std::vector<unsigned char>& types, float scale,
                                   CProgress* progress, const char* what) {
    CMatrix<double> rows;
    const std::int64_t n = std::int64_t(images.size());
    // Without images the result is an empty matrix, and no progress task is begun.
    if (n == 0) return rows;
    CPageReader reader;
    reader.SetFeatures(EReadCommand::Digits, types, scale);
    // The width comes from the reader because it changes with the types given.
    const int values = reader.RowLength(EReadCommand::Digits);
    if (!rows.init(int(n), values, true))
        throw COutOfMemoryError("no memory for the feature vectors of " + std::to_string(n) +
                                " samples");
    for (std::int64_t i = 0; i < n; ++i) {
        // i images are finished at this point; the call after the loop reports n of n, which ends
        // the task.
        if (progress) progress->Task(what, i, n);
        CMatrix<unsigned char> region = TrimToInk(*images[std::size_t(i)]);
        reader.Extract(EReadCommand::Digits, region, rows[int(i)]);
    }
    if (progress) progress->Task(what, n, n);
    return rows;
}

}  // namespace tavrix
