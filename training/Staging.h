// Staging a trained model set: its leading perceptrons become the first stage and the level
// below which a region goes on to the whole set is chosen on validation samples (or given).
#pragma once

#include <vector>

#include "classifiers/ModelSet.h"
#include "classifiers/Stages.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

namespace tavrix {

struct SStagingOptions {
    int first = 0;        // first-stage members; 0: the leading members that read features only
    double level = -1.0;  // below 0: chosen by ChooseStageLevel on the samples
    double tolerance = 0.0001;  // ChooseStageLevel's tolerance, a share of the samples
};

// The number of leading members of set that read the feature values alone (the
// perceptrons before the first member that reads the grid), given the reader's feature count.
int LeadingFeatureMembers(const CMCS& set, int nFeatureValues);

// Gives set (of kind, already checked against its reader) stages as options say and returns
// the figures of the samples at the level: every sample goes the way of a page region
// (trimmed to its ink, the reader's rows). With no samples the level must be given (the
// figures are then 0). Throws CUsageError when the stages do not fit the set (naming the
// count or level), CTavrixError when a sample's label is no class of kind.
SStageChoice StageSet(CMCS& set, ESetKind kind, const std::vector<SSample>& samples,
                      const SStagingOptions& options);

}  // namespace tavrix
