// The quantised form of a model set: every convolutional member replaced by its integer
// form (classifiers/QuantConvNet.h), calibrated on sample grids.
#pragma once

#include <vector>

#include "classifiers/ModelSet.h"
#include "training/SampleFile.h"

namespace tavrix {

// The calibration grids of up to nMax samples, taken evenly through samples (all when there
// are fewer), kConvGridValues values each, as the reader makes them.
std::vector<double> CalibrationGrids(const std::vector<SSample>& samples, int nMax);

// Replaces every CConvNet member of set by QuantiseConvNet of it on the grids (in place,
// same slot, same vote weight and name); the other members stay. Returns how many were
// replaced. Throws CTavrixError as QuantiseConvNet does, or when grids is empty and a
// network is to be replaced; set is then unchanged.
int QuantiseSet(CMCS& set, const std::vector<double>& grids);

}  // namespace tavrix
