// Feature vectors of dataset samples for research: any list of the 22 feature types and any
// block scale, each sample trimmed to its ink as a page region is cut, written as one
// labelled row per sample in CSV or NumPy's .npy format; and the listing of the types.
//
//   FeatureTypesListing   "number name values" for each of the 22 types
//   DatasetFeatures       samples -> labels and rows
//   WriteFeatureCsv       header "label,Loci81_0,...", then "class,v0,v1,..." per sample
//   WriteFeatureNpy       one float64 array of samples x (1 + values), the label first
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/Matrix.h"
#include "training/SampleFile.h"

namespace tavrix {

// One line per type: its number (right-aligned in two), its name (left-aligned in 14) and
// its value count, e.g. " 1 Loci81          81".
std::string FeatureTypesListing();

// The feature rows of samples (row k for sample k) with the types in order and the block
// scale; labels[k] is sample k's class. Throws CTavrixError for a bad type list.
struct SFeatureRows {
    std::vector<int> labels;
    std::vector<unsigned char> types;
    CMatrix<double> rows;
};
SFeatureRows DatasetFeatures(const std::vector<SSample>& samples,
                             const std::vector<unsigned char>& types, float scale);

// CSV: a header naming the columns (label, then NAME_i for the i-th value of each type),
// then one row per sample, values as %.9g.
void WriteFeatureCsv(std::ostream& out, const SFeatureRows& features);
// .npy version 1.0: a little-endian float64 C-order array of samples x (1 + values), each row
// the label then the values.
void WriteFeatureNpy(std::ostream& out, const SFeatureRows& features);

}  // namespace tavrix
