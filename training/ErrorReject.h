// The error-reject table of an evaluation: how the error rate falls when the least confident
// samples are set aside for a person to check, and the confidence level (the value for
// `--reject-below`) that sets that many aside.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tavrix {

// One evaluated sample: its confidence and whether its class was right.
struct SScoredSample {
    double confidence = 0.0;
    bool correct = false;
};

// One row: reject samples whose confidence is below level. rejected is the share actually
// rejected (at least the row's target; more where confidences are equal), error the share
// of wrong classes among the samples kept (0 when none is kept).
struct SRejectRow {
    double target = 0.0;  // the share to reject, 0.01 for 1 %
    double level = 0.0;
    double rejected = 0.0;
    double error = 0.0;
};

// The shares of the table: none, 0.5, 1, 2 and 5 %.
inline const std::vector<double> kRejectShares = {0.0, 0.005, 0.01, 0.02, 0.05};

// One row per share of targets: the lowest level that rejects at least that share (0 for
// the share 0, which rejects nothing). Rejecting samples below the level rejects every
// sample of a confidence equal to the highest one rejected. An empty sample list gives rows
// of zeros.
std::vector<SRejectRow> ErrorRejectTable(std::vector<SScoredSample> samples,
                                         const std::vector<double>& targets = kRejectShares);

// The table as text, one row a line: "reject 1.0 %: below 0.412 (1.03 % rejected), error
// 0.35 %".
std::string FormatErrorRejectTable(const std::vector<SRejectRow>& rows);
// The table as a JSON array of {target, level, rejected, error}.
nlohmann::json ErrorRejectJson(const std::vector<SRejectRow>& rows);

}  // namespace tavrix
