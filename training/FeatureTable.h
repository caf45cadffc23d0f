// Feature vectors of many sample images at once, computed with the shipped configuration
// (types "Loci81" and "Gradient", block scale 2.0) by the program's one extractor, each image
// trimmed to its ink first so that it reaches Extract exactly as a cropped page region does.
#pragma once

#include <functional>
#include <vector>

#include "core/Matrix.h"
#include "training/Progress.h"

namespace tavrix {

// Selects the shipped feature types and scale on the global extractor for as long as it
// lives, and restores the previous selection afterwards. Holds the extractor's lock: the
// extractor is one process-wide object, so one extraction runs at a time.
class CShippedFeatures {
  public:
    CShippedFeatures();
    ~CShippedFeatures();
    CShippedFeatures(const CShippedFeatures&) = delete;
    CShippedFeatures& operator=(const CShippedFeatures&) = delete;

    // The feature vector of one image (1 = ink), kShippedFeatureCount values, into out.
    void Extract(const CMatrix<unsigned char>& image, double* out);

  private:
    std::vector<unsigned char> m_previousTypes;
    float m_fPreviousScale;
};

// One row of kShippedFeatureCount values per image, in order, with progress under the
// task name what. images must not be null.
CMatrix<double> ExtractFeatureRows(const std::vector<const CMatrix<unsigned char>*>& images,
                                   CProgress* progress, const char* what = "features");

}  // namespace tavrix
