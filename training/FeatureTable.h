// Feature vectors of many sample images at once, computed with the shipped configuration
// (types "Loci81" and "Gradient", block scale 2.0) by the page reader's extraction, each
// image trimmed to its ink first so that it reaches the extractor exactly as a cropped page
// region does.
#pragma once

#include <vector>

#include "core/Matrix.h"
#include "pipeline/PageReader.h"
#include "training/Progress.h"

namespace tavrix {

// The shipped feature configuration of a reader without sets. Any number of these extract
// at once, on any threads.
class CShippedFeatures {
  public:
    CShippedFeatures();

    // The feature vector of one image (1 = ink), kShippedFeatureCount values, into out.
    void Extract(const CMatrix<unsigned char>& image, double* out) const;

  private:
    CPageReader m_reader;
};

// One row of kShippedFeatureCount values per image, in order, with progress under the
// task name what. images must not be null.
CMatrix<double> ExtractFeatureRows(const std::vector<const CMatrix<unsigned char>*>& images,
                                   CProgress* progress, const char* what = "features");
// The same with other feature types and block scale: one row of their values per image.
// Throws CTavrixError for a type list that does not fit the feature buffer.
CMatrix<double> ExtractFeatureRows(const std::vector<const CMatrix<unsigned char>*>& images,
                                   const std::vector<unsigned char>& types, float scale,
                                   CProgress* progress, const char* what = "features");

}  // namespace tavrix
