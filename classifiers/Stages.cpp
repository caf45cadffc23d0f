// The stage record of a model set, the staged weighted rule and the choice of its level.
#include "classifiers/Stages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>

#include "classifiers/BinaryIO.h"
#include "classifiers/ModelSet.h"
#include "core/Errors.h"

namespace tavrix {

namespace {

// There is no terminating zero, so sizeof gives exactly the seven bytes that are written and
// compared.
constexpr char kStageMagic[7] = {'S', 'T', 'G', ' ', '1', '.', '0'};

// Seventeen significant digits tell any two doubles apart, so a level just above 1 is not reported
// as "1".
std::string LevelText(double level) {
    return fmt::format("{:.17g}", level);
}

}  // namespace

// Returns an empty string when the stages are usable. SetStages and ReadStageRecord both rely on
// it, so a stored record obeys the same limits as a call. At least one member must remain for the
// second stage: a set of 5 accepts 1 to 4.
std::string StageProblem(const CMCS& set, int nFirst, double level) {
    if (nFirst < 1 || nFirst > set.m_nMembers - 1)
        return set.m_nMembers < 2 ? fmt::format(
                                        "first-stage member count {}: a set of {} member{} has no "
                                        "second stage",
                                        nFirst, set.m_nMembers, set.m_nMembers == 1 ? "" : "s")
                                  : fmt::format("first-stage member count {} is outside 1 to {}",
                                                nFirst, set.m_nMembers - 1);
    if (!(std::isfinite(level) && level >= 0.0 && level <= 1.0))
        return "level " + LevelText(level) + " is outside 0 to 1";
    // Asked last, because WeightSumOf needs a count already known to be in range. ClassifyStaged
    // passes this sum to CombineRows.
    if (set.WeightSumOf(nFirst) == 0.0) return "the first stage's member weights sum to 0";
    return "";
}

// A count of 0 switches staging off whatever the level. A refused setting throws before the
// assignment, so the previous stages stay in force.
void CMCS::SetStages(int nFirst, double level) {
    if (nFirst == 0) {
        m_Stages = {};
        return;
    }
    const std::string wrong = StageProblem(*this, nFirst, level);
    if (!wrong.empty()) throw CUsageError("stages: " + wrong);
    m_Stages = {nFirst, level};
}

// The record is optional: input that ends here leaves the set unstaged. When Left() is negative it
// gives no count, so the stream is peeked instead. The members and their weights must already be
// in the set, since StageProblem checks against them. Stages are cleared first and assigned last,
// so a throw leaves none.
void ReadStageRecord(io::CRecordReader& r, std::istream& in, CMCS& set) {
    set.m_Stages = {};
    if (r.Left() == 0 || (r.Left() < 0 && in.peek() == std::char_traits<char>::eof())) return;
    char magic[sizeof kStageMagic];
    r.Bytes(magic, sizeof magic, "stage record: magic");
    if (!std::equal(magic, magic + sizeof magic, kStageMagic))
        throw CTavrixError("the bytes after the title are not a stage record (\"STG 1.0\")");
    const int first = r.Value<std::uint16_t>("stage record: first-stage member count");
    const double level = r.Value<double>("stage record: level");
    const std::string wrong = StageProblem(set, first, level);
    if (!wrong.empty()) throw CTavrixError("stage record: " + wrong);
    if (r.Left() > 0 || (r.Left() < 0 && in.peek() != std::char_traits<char>::eof()))
        throw CTavrixError("stage record: bytes follow it");
    set.m_Stages = {first, level};
}

void WriteStageRecord(io::CRecordWriter& w, const CMCS& set) {
    // An unstaged set writes nothing, which ReadStageRecord takes as no stages.
    if (set.m_Stages.nFirst == 0) return;
    w.Bytes(kStageMagic, sizeof kStageMagic);
    w.Value(static_cast<std::uint16_t>(set.m_Stages.nFirst));
    w.Value(set.m_Stages.dLevel);
}

// Runs the first stage on all rows, then sends the unsure ones through all members from the start,
// replacing their results.
void CMCS::ClassifyStaged(const double* X, int n, std::ptrdiff_t xStride,
                          SClassifierResult* results, double* outputs, CSetScratch* scratch,
                          int* secondStage, const SecondStageRows* complete) const {
    if (secondStage) *secondStage = 0;
    const int first = m_Stages.nFirst;
    CombineRows(ECombinationRule::Weighted, first, WeightSumOf(first), X, n, xStride, results,
                outputs, scratch);
    std::vector<int> below;
    // Strictly below: a row exactly at the level keeps its first-stage answer. MeasureStageLevel
    // and ChooseStageLevel compare the same way and must stay in step.
    for (int r = 0; r < n; ++r)
        if (results[r].confidence < m_Stages.dLevel) below.push_back(r);
    if (below.empty()) return;
    if (secondStage) *secondStage = int(below.size());

    // The rows that go on, gathered into one batch through all members (completed by the
    // caller where the first stage's values are all the rows hold).
    int width = 0;
    for (int i = 0; i < m_nMembers; ++i) width = std::max(width, m_pMembers[i]->GetInputCount());
    const int m = int(below.size()), K = m_nClasses;
    // With a callback, X need only hold the first stage's inputs, so no more is read; the
    // remaining columns stay zero until the callback fills them.
    const int copied = complete ? FirstStageInputs() : width;
    std::vector<double> rows(std::size_t(m) * std::size_t(width));
    for (int j = 0; j < m; ++j)
        std::copy_n(X + std::ptrdiff_t(below[std::size_t(j)]) * xStride, copied,
                    rows.data() + std::size_t(j) * std::size_t(width));
    if (complete) (*complete)(below.data(), m, rows.data(), width);
    std::vector<SClassifierResult> again(static_cast<std::size_t>(m));
    std::vector<double> combined(outputs ? std::size_t(m) * std::size_t(K) : 0);
    CombineRows(ECombinationRule::Weighted, m_nMembers, m_dWeightSum, rows.data(), m, width,
                again.data(), outputs ? combined.data() : nullptr, scratch);
    for (int j = 0; j < m; ++j) {
        const int r = below[std::size_t(j)];
        SClassifierResult& out = results[r];
        out = again[std::size_t(j)];
        if (outputs) {
            double* v = outputs + std::ptrdiff_t(r) * K;
            std::copy_n(combined.data() + std::size_t(j) * std::size_t(K), K, v);
            // The copied result must not keep a pointer into combined, which is gone on return, so
            // it is redirected to the caller's array.
            out.outputs = out.outputs ? v : nullptr;
        }
    }
}

int CMCS::FirstStageInputs() const {
    int inputs = 0;
    for (int i = 0; i < m_Stages.nFirst; ++i)
        inputs = std::max(inputs, m_pMembers[i]->GetInputCount());
    return inputs;
}

SStageChoice MeasureStageLevel(const std::vector<SStageSample>& samples, double level) {
    SStageChoice c;
    c.level = level;
    c.samples = std::int64_t(samples.size());
    for (const SStageSample& s : samples) {
        const bool on = s.firstConfidence < level;
        c.secondStage += on;
        c.right += on ? s.fullRight : s.firstRight;
        c.fullRight += s.fullRight;
    }
    return c;
}

// Returns the lowest candidate level whose correct count is within tolerance, a fraction of the
// samples, of the full set's. Counts change only as the level passes a confidence, so those
// values, 0 and 1 suffice. With confidences 0.6 (only the full set right) and 0.9 (both right) and
// tolerance 0, levels 0 and 0.6 give 1 of 2; 0.9 sends the first sample on, gives 2 and is chosen.
SStageChoice ChooseStageLevel(const std::vector<SStageSample>& samples, double tolerance) {
    std::vector<double> levels = {0.0, 1.0};
    for (const SStageSample& s : samples)
        if (s.firstConfidence > 0.0 && s.firstConfidence < 1.0) levels.push_back(s.firstConfidence);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    // Samples in order of confidence: raising the level past one sends it on.
    std::vector<const SStageSample*> order;
    for (const SStageSample& s : samples) order.push_back(&s);
    std::sort(order.begin(), order.end(), [](const SStageSample* a, const SStageSample* b) {
        return a->firstConfidence < b->firstConfidence;
    });
    const double allowed = tolerance * double(samples.size());
    SStageChoice c = MeasureStageLevel(samples, 0.0);
    std::size_t sent = 0;
    for (const double level : levels) {
        // sent carries over between the ascending levels, so each sample is moved at most once.
        for (; sent < order.size() && order[sent]->firstConfidence < level; ++sent) {
            // The change is +1, 0 or -1, so the correct count can also fall as the level rises.
            c.right += std::int64_t(order[sent]->fullRight) - std::int64_t(order[sent]->firstRight);
            ++c.secondStage;
        }
        c.level = level;
        if (double(c.right) >= double(c.fullRight) - allowed) return c;
    }
    // Samples with confidence 1 are not sent on even here, so the tolerance may still be missed.
    return c;  // level 1
}

// Scores every row with both member counts, whatever stages the set has, so a split can be
// measured before SetStages. labels needs one class index per row.
std::vector<SStageSample> ScoreStages(const CMCS& set, int nFirst, const double* X, int n,
                                      std::ptrdiff_t xStride, const int* labels) {
    std::vector<SStageSample> out(std::size_t(std::max(n, 0)));
    std::vector<SClassifierResult> firstStage(out.size()), full(out.size());
    CSetScratch scratch;
    set.ClassifyWithMembers(nFirst, X, n, xStride, firstStage.data(), &scratch);
    set.ClassifyWithMembers(set.m_nMembers, X, n, xStride, full.data(), &scratch);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].firstConfidence = firstStage[i].confidence;
        out[i].firstRight = firstStage[i].classIndex == labels[i];
        out[i].fullRight = full[i].classIndex == labels[i];
    }
    return out;
}

}  // namespace tavrix
