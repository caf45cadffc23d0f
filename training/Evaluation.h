// Measuring a model set on labelled samples: every sample goes the way of a page region
// (trimmed to its ink, the reader's extraction and weighted rule), and the
// results are counted into overall and per-class accuracy and a confusion matrix.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "classifiers/ModelSet.h"
#include "pipeline/PageReader.h"
#include "training/ErrorReject.h"
#include "training/Progress.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

namespace tavrix {

struct SEvalReport {
    int classes = 0;
    std::vector<std::string> labels;
    // confusion[true][predicted]; the extra last column counts samples given no class
    // (or a class outside the table).
    std::vector<std::vector<std::int64_t>> confusion;
    std::int64_t samples = 0, correct = 0;
    double seconds = 0;  // extraction and classification of all samples
    // Samples that reached the second stage of a set with stages; -1 for a set without.
    std::int64_t secondStage = -1;
    // Every sample's confidence and whether it was right, in sample order: the error-reject
    // table is made from them.
    std::vector<SScoredSample> scored;

    double Accuracy() const { return samples ? double(correct) / double(samples) : 0.0; }
    std::int64_t ClassTotal(int k) const;
    double ClassAccuracy(int k) const;
    double SecondStageShare() const {
        return samples && secondStage > 0 ? double(secondStage) / double(samples) : 0.0;
    }
    double SamplesPerSecond() const { return seconds > 0 ? double(samples) / seconds : 0.0; }
};

// Classifies every sample with the reader's set of kind (the weighted rule), the samples
// split into batches that jobs threads (0: AvailableProcessors()) extract and classify at
// once. The counts do not depend on jobs. Throws CTavrixError when a sample's label is not
// a class of kind or the set has no members.
SEvalReport EvaluateSet(const CPageReader& reader, const std::vector<SSample>& samples,
                        ESetKind kind, CProgress* progress, unsigned jobs = 0);
// The same with set, on one thread.
SEvalReport EvaluateSet(CMCS& set, const std::vector<SSample>& samples, ESetKind kind,
                        CProgress* progress);

// The report as text: overall accuracy (and, for a set with stages, the share of samples
// that reached the second stage), per-class accuracy, the most frequent confusions,
// the confusion matrix, the error-reject table and the speed.
std::string FormatEvalReport(const SEvalReport& report);
// The report as JSON: accuracy, samples, correct, samples_per_second, per_class (label,
// samples, accuracy), confusion (rows = true class, columns = predicted, last = none),
// error_reject (ErrorRejectJson); for a set with stages also second_stage (samples, share).
nlohmann::json EvalReportJson(const SEvalReport& report);

}  // namespace tavrix
