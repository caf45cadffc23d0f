// The five combination rules of a model set and the confidence of a combined vector.
//
// ClassifyBatch is the one implementation: rows go in blocks of kBatchRows through every
// member's re-entrant batched forward pass, member after member (the perceptrons' first
// layer input is put into panels once per block for all of them), and each member's outputs
// are folded into the block's per-row sums in member order, so every row gets the sums, in
// the order, of the rule applied to it alone. The first class whose combined output passes
// 0.9 ends the search for the winner.
#include <algorithm>
#include <cassert>

#include "classifiers/ModelSet.h"

namespace tavrix {

namespace {
constexpr double kEarlyDecision = 0.9;
const char kNoLabel[] = "";
}  // namespace

void CMCS::InitResult(SClassifierResult* r) const {
    r->classIndex = -1;
    r->output = -1.0;
    r->label = kNoLabel;
    r->confidence = 0.0;
    r->outputs = nullptr;
}

void CMCS::LookUpLabel(SClassifierResult* r) const {
    if (r->classIndex >= 0 && r->classIndex < m_vLabels.size())
        r->label = m_vLabels[r->classIndex].c_str();
}

ECombinationRule CombinationRuleOfSlot(int slot) {
    assert(slot >= 0 && slot < 5);
    return slot == 2 ? ECombinationRule::Weighted : ECombinationRule(slot);
}

void CMCS::ClassifyBatch(ECombinationRule rule, const double* X, int n, std::ptrdiff_t xStride,
                         SClassifierResult* results, double* outputs, CSetScratch* scratch,
                         int* secondStage, const SecondStageRows* complete) const {
    if (rule == ECombinationRule::Weighted && m_Stages.nFirst > 0)
        return ClassifyStaged(X, n, xStride, results, outputs, scratch, secondStage, complete);
    if (secondStage) *secondStage = std::max(n, 0);
    CombineRows(rule, m_nMembers, m_dWeightSum, X, n, xStride, results, outputs, scratch);
}

void CMCS::ClassifyWithMembers(int nMembers, const double* X, int n, std::ptrdiff_t xStride,
                               SClassifierResult* results, CSetScratch* scratch) const {
    assert(nMembers >= 1 && nMembers <= m_nMembers);
    const double weights = nMembers == m_nMembers ? m_dWeightSum : WeightSumOf(nMembers);
    CombineRows(ECombinationRule::Weighted, nMembers, weights, X, n, xStride, results, nullptr,
                scratch);
}

double CMCS::WeightSumOf(int nMembers) const {
    double sum = 0.0;  // in the order AddMember adds them, so all members give m_dWeightSum
    for (int i = 0; i < nMembers; ++i) sum += m_pMembers[i]->Weight();
    return sum;
}

void CMCS::Combine(ECombinationRule rule, const double* x, SClassifierResult* r, double* outputs,
                   CSetScratch* scratch) const {
    ClassifyBatch(rule, x, 1, 0, r, outputs, scratch);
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

void CMCS::CombineRows(ECombinationRule rule, int nMembers, double weightSum, const double* X,
                       int n, std::ptrdiff_t xStride, SClassifierResult* results, double* outputs,
                       CSetScratch* scratch) const {
    for (int r = 0; r < n; ++r) InitResult(&results[r]);
    const int M = nMembers, K = m_nClasses;
    if (n < 1 || M < 1 || K < 1) return;
    if (rule == ECombinationRule::Weighted && weightSum == 0.0) return;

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
        const bool averaging =
            rule == ECombinationRule::Average || rule == ECombinationRule::Weighted;
        double* const v = averaging && outputs ? outputs + std::ptrdiff_t(r0) * K : sums;
        std::fill(v, v + std::ptrdiff_t(nb) * K, 0.0);
        std::fill(votes, votes + std::ptrdiff_t(nb) * K, 0.0);
        std::fill(bestClass, bestClass + nb, -1.0);
        std::fill(bestMax, bestMax + nb, 0.0);

        const bool shared = nb >= 2 && panelInputs > 0;
        if (shared) kernels::PreparePanels(Xb, nb, xStride, panelInputs, panels);
        for (int i = 0; i < M; ++i) {
            const CMember& m = *m_pMembers[i];
            if (shared && m.PanelInputCount() == panelInputs)
                m.ForwardPanels(Xb, nb, xStride, panels, Y, K, ms);
            else
                m.ForwardBatch(Xb, nb, xStride, Y, K, ms);
            const double w = m.Weight();
            for (int r = 0; r < nb; ++r) {
                const double* y = Y + std::ptrdiff_t(r) * K;
                double* vr = v + std::ptrdiff_t(r) * K;
                switch (rule) {
                    case ECombinationRule::Average:
                        for (int c = 0; c < K; ++c) vr[c] += y[c];
                        break;
                    case ECombinationRule::Weighted:
                        for (int c = 0; c < K; ++c) vr[c] += y[c] * w;
                        break;
                    case ECombinationRule::Vote:
                        for (int c = 0; c < K; ++c) vr[c] += y[c];
                        votes[std::ptrdiff_t(r) * K + ArgMax(y, K)] += 1.0;
                        break;
                    case ECombinationRule::Best: {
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
                const double divisor = rule == ECombinationRule::Average ? double(M) : weightSum;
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
            } else if (rule == ECombinationRule::Vote) {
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
