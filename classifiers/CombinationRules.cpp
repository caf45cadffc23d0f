// The five combination rules of a model set and the confidence of a combined vector.
//
// ClassifyRows is the one implementation: rows go in blocks of kBatchRows through every
// member's re-entrant batched forward pass, member after member (the perceptrons' first
// layer input is put into panels once per block for all of them), and each member's outputs
// are folded into the block's per-row sums in member order, so every row gets the sums, in
// the order, of the rule applied to it alone. The first class whose combined output passes
// 0.9 ends the search for the winner. The older one-vector forms call it with g_dCombined as
// the output buffer and a scratch of the calling thread.
#include <algorithm>
#include <cassert>

#include "classifiers/ModelSet.h"
#include "core/PerThread.h"

namespace tavrix {

double g_dCombined[kMaxSetClasses];

namespace {
constexpr double kEarlyDecision = 0.9;
const char kNoLabel[] = "";

// The one scratch of the older, non-re-entrant forms on each thread.
CSetScratch& ThreadScratch() {
    return PerThread<CSetScratch>();
}

}  // namespace

void CMCS::InitResult(SClassifierResult* r) const {
    r->classIndex = -1;
    r->output = -1.0;
    r->label = kNoLabel;
    r->confidence = 0.0;
    r->outputs = nullptr;
}

void CMCS::LookUpLabel(SClassifierResult* r) const {
    if (r->classIndex >= 0 && r->classIndex < m_vLabels.size()) r->label = m_vLabels[r->classIndex].c_str();
}

CMCS::ERule CMCS::RuleOfSlot(int slot) {
    assert(slot >= 0 && slot < 5);
    static constexpr ERule kSlots[5] = {ERule::kAverage, ERule::kWeighted, ERule::kWeighted,
                                        ERule::kVote, ERule::kBest};
    return kSlots[slot];
}

void CMCS::Combine(int slot, const double* x, SClassifierResult* r) {
    assert(slot >= 0 && slot < 5);
    const Rule rule = m_Rules[slot];
    (this->*rule)(x, r);
}

void CMCS::ClassifyBatch(int slot, const double* X, int n, std::ptrdiff_t xStride,
                         SClassifierResult* results, double* outputs, CSetScratch* scratch) const {
    ClassifyRows(RuleOfSlot(slot), X, n, xStride, results, outputs, scratch);
}

void CMCS::Combine(int slot, const double* x, SClassifierResult* r, double* outputs,
                   CSetScratch* scratch) const {
    ClassifyRows(RuleOfSlot(slot), x, 1, 0, r, outputs, scratch);
}

void CMCS::CombineAverage(const double* x, SClassifierResult* r) {
    ClassifyRows(ERule::kAverage, x, 1, 0, r, g_dCombined, &ThreadScratch());
}

void CMCS::CombineWeighted(const double* x, SClassifierResult* r) {
    ClassifyRows(ERule::kWeighted, x, 1, 0, r, g_dCombined, &ThreadScratch());
}

void CMCS::CombineVote(const double* x, SClassifierResult* r) {
    ClassifyRows(ERule::kVote, x, 1, 0, r, nullptr, &ThreadScratch());
}

void CMCS::CombineBest(const double* x, SClassifierResult* r) {
    ClassifyRows(ERule::kBest, x, 1, 0, r, nullptr, &ThreadScratch());
}

double CMCS::ComputeConfidence(const double* v, int n) {
    double m1 = 0.0, m2 = 0.0, m3 = 0.0;
    for (int c = 0; c < n; ++c) {
        if (v[c] > m1) {
            m3 = m2;
            m2 = m1;
            m1 = v[c];
        } else if (v[c] > m2) {
            m3 = m2;
            m2 = v[c];
        } else if (v[c] > m3) {
            m3 = v[c];
        }
    }
    return m1 * (m1 - m2) * (1.0 - m3);
}

void CMCS::ClassifyRows(ERule rule, const double* X, int n, std::ptrdiff_t xStride,
                        SClassifierResult* results, double* outputs, CSetScratch* scratch) const {
    for (int r = 0; r < n; ++r) InitResult(&results[r]);
    const int M = m_nMembers, K = m_nClasses;
    if (n < 1 || M < 1 || K < 1) return;
    if (rule == ERule::kWeighted && m_dWeightSum == 0.0) return;

    // Scratch: the members' own, one block of member outputs, one of combined vectors (or
    // vote sums), one of vote counts, and the best rule's winner and its output per row.
    const int block = std::min(n, kBatchRows);
    std::size_t memberScratch = 0;
    for (int i = 0; i < M; ++i)
        memberScratch = std::max(memberScratch, m_pMembers[i]->BatchScratchSize(block));
    const std::size_t cells = std::size_t(block) * std::size_t(K);
    CSetScratch local;
    CSetScratch& work = scratch ? *scratch : local;
    double* const base = work.Doubles(memberScratch + 3 * cells + 2 * block);
    double* const ms = base;
    double* const Y = ms + memberScratch;
    double* const sums = Y + cells;
    double* const votes = sums + cells;
    double* const bestMax = votes + cells;
    double* const bestClass = bestMax + block;

    // The members that read their first values through panels and take as many as the
    // first such member share one preparation of them per block (the perceptrons all
    // read the same feature values).
    int panelInputs = 0;
    for (int i = 0; i < M && panelInputs == 0; ++i) panelInputs = m_pMembers[i]->PanelInputCount();
    kernels::SPanelInput& panels = work.Panels();

    for (int r0 = 0; r0 < n; r0 += block) {
        const int nb = std::min(block, n - r0);
        const double* Xb = X + std::ptrdiff_t(r0) * xStride;
        SClassifierResult* res = results + r0;
        const bool averaging = rule == ERule::kAverage || rule == ERule::kWeighted;
        double* const v = averaging && outputs ? outputs + std::ptrdiff_t(r0) * K : sums;
        std::fill(v, v + std::ptrdiff_t(nb) * K, 0.0);
        std::fill(votes, votes + std::ptrdiff_t(nb) * K, 0.0);
        std::fill(bestClass, bestClass + nb, -1.0);
        std::fill(bestMax, bestMax + nb, 0.0);

        const bool shared = nb >= 2 && panelInputs > 0;
        if (shared) kernels::PreparePanels(Xb, nb, xStride, panelInputs, panels);
        for (int i = 0; i < M; ++i) {
            const BaseClassifier& m = *m_pMembers[i];
            if (shared && m.PanelInputCount() == panelInputs)
                m.ForwardPanels(Xb, nb, xStride, panels, Y, K, ms);
            else
                m.ForwardBatch(Xb, nb, xStride, Y, K, ms);
            const double w = m.m_dWeight;
            for (int r = 0; r < nb; ++r) {
                const double* y = Y + std::ptrdiff_t(r) * K;
                double* vr = v + std::ptrdiff_t(r) * K;
                switch (rule) {
                    case ERule::kAverage:
                        for (int c = 0; c < K; ++c) vr[c] += y[c];
                        break;
                    case ERule::kWeighted:
                        for (int c = 0; c < K; ++c) vr[c] += y[c] * w;
                        break;
                    case ERule::kVote:
                        for (int c = 0; c < K; ++c) vr[c] += y[c];
                        votes[std::ptrdiff_t(r) * K + ArgMax(y, K)] += 1.0;
                        break;
                    case ERule::kBest: {
                        const int k = ArgMax(y, K);
                        if (bestClass[r] < 0 || y[k] > bestMax[r]) {
                            bestClass[r] = k;
                            bestMax[r] = y[k];
                        }
                        break;
                    }
                }
            }
        }

        for (int r = 0; r < nb; ++r) {
            SClassifierResult& out = res[r];
            double* vr = v + std::ptrdiff_t(r) * K;
            if (averaging) {
                const double divisor = rule == ERule::kAverage ? double(M) : m_dWeightSum;
                bool searching = true;
                for (int c = 0; c < K; ++c) {
                    vr[c] = vr[c] / divisor;
                    if (searching && vr[c] > out.output) {
                        out.output = vr[c];
                        out.classIndex = c;
                        searching = vr[c] <= kEarlyDecision;
                    }
                }
                out.outputs = outputs ? vr : nullptr;
                LookUpLabel(&out);
                out.confidence = ComputeConfidence(vr, K);
            } else if (rule == ERule::kVote) {
                // Majority of the members' arg-max classes, ties to the lowest class.
                const double* vote = votes + std::ptrdiff_t(r) * K;
                out.classIndex = 0;
                for (int c = 1; c < K; ++c)
                    if (vote[c] > vote[out.classIndex]) out.classIndex = c;
                LookUpLabel(&out);
                out.output = out.confidence = vr[out.classIndex] / M;
            } else {
                out.classIndex = int(bestClass[r]);
                out.output = out.confidence = bestMax[r];
                LookUpLabel(&out);
            }
        }
    }
}

}  // namespace tavrix
