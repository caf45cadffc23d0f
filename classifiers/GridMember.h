// A member of a model set that reads the region's 32 x 32 grid (ConvGrid.h) from the set's
// input vector instead of feature values: the convolutional network (ConvNet.h) and its
// quantised form (QuantConvNet.h).
#pragma once

#include "classifiers/Classifier.h"

namespace tavrix {

class CGridMember : public BaseClassifier {
  public:
    // Where the grid's values start in the set input: after the feature values that the
    // set's perceptrons read (0 .. 65535).
    virtual int InputOffset() const = 0;
};

}  // namespace tavrix
