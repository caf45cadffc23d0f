// The two recognition commands on a page picture: binarise, label, join letter parts
// (letters only), then for each region in order either a noise line or crop, extract,
// classify with the command's model set and write the result line.
#pragma once

#include <string>

#include "classifiers/Classifier.h"
#include "core/Labelling.h"
#include "core/PageImage.h"
#include "pipeline/OutputLines.h"

enum class EReadCommand { Digits, Characters };

// The line of a noise region: five spaces, then NOISE.
inline constexpr const char* kNoiseLine = "     NOISE";

// The result line of a classified region: "%6d) Confidence = %5.3f" with the class index for
// digits, the letter right-aligned in six characters for letters ("?" for a class outside
// the letter table).
std::string FormatResultLine(EReadCommand command, const SClassifierResult& result);

// Runs the command on image (thresholded in place), replacing regions and results (one
// result per region, same index; results of noise regions are not computed) and appending
// one line per region to out. Sets g_pLabels and g_nNoiseThreshold. Returns false when the
// working matrices cannot be allocated (the error has been reported and nothing is written).
bool RunReadCommand(EReadCommand command, CPageImage& image, CVector<SRegion>& regions,
                    CVector<SClassifierResult>& results, IOutputLines& out);
