// Staging a model set on validation samples.
#include "training/Staging.h"

#include <algorithm>

#include "core/Errors.h"
#include "pipeline/PageReader.h"
#include "training/Augment.h"
#include "training/Trainer.h"

namespace tavrix {

// Gives a trained set its two stages: the reader turns the samples into rows batch by batch, both
// stages answer each row, and the gathered answers decide the level. The set is both the reader's
// source of features and the object changed, and its stages are set last.
int LeadingFeatureMembers(const CMCS& set, int nFeatureValues) {
    int n = 0;
    while (n < set.m_nMembers && set.m_pMembers[n]->GetInputCount() == nFeatureValues) ++n;
    return n;
}

SStageChoice StageSet(CMCS& set, ESetKind kind, const std::vector<SSample>& samples,
                      const SStagingOptions& o) {
    CheckLabels(samples, kind, "validation samples");
    CMCS other;
    const bool digits = kind == ESetKind::Digits;
    const EReadCommand command = digits ? EReadCommand::Digits : EReadCommand::Characters;
    CPageReader reader(digits ? set : other, digits ? other : set);
    reader.AdoptSetFeatures(command);
    // A count of 0 or less means automatic: five perceptrons followed by two networks give 5.
    const int first =
        o.first > 0 ? o.first : LeadingFeatureMembers(set, reader.Setup(command).featureCount);
    if (samples.empty() && o.level < 0)
        throw CUsageError("stages: without validation samples the level must be given");
    // A level still to be chosen is negative here and is checked as 0.
    if (const std::string wrong = StageProblem(set, first, std::max(o.level, 0.0)); !wrong.empty())
        throw CUsageError("stages: " + wrong);

    // Rows in batches, as eval reads them; both stages' answers for every sample.
    constexpr int kBatch = 256;
    const std::ptrdiff_t stride = reader.RowLength(command);
    std::vector<double> X(std::size_t(kBatch) * std::size_t(stride));
    CTrimmedBatch regions(kBatch);
    std::vector<int> labels(kBatch);
    std::vector<SStageSample> scored;
    for (std::size_t at = 0; at < samples.size(); at += kBatch) {
        // The last batch may be short: 600 samples make 256, 256 and 88.
        const int count = int(std::min<std::size_t>(kBatch, samples.size() - at));
        for (int r = 0; r < count; ++r)
            labels[std::size_t(r)] = samples[at + std::size_t(r)].nLabel;
        reader.ExtractRows(command, regions.Take(samples, at, count), count, X.data(), stride);
        const std::vector<SStageSample> part =
            ScoreStages(set, first, X.data(), count, stride, labels.data());
        scored.insert(scored.end(), part.begin(), part.end());
    }
    const SStageChoice choice =
        o.level >= 0 ? MeasureStageLevel(scored, o.level) : ChooseStageLevel(scored, o.tolerance);
    // Reached only when nothing has thrown, so a refused request leaves the set's stages
    // untouched.
    set.SetStages(first, choice.level);
    return choice;
}

}  // namespace tavrix
