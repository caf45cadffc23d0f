// The five combination rules of a model set and the confidence of a combined vector.
// The averaging rules work in the process-wide buffer g_dCombined and allocate nothing;
// the first class whose combined output passes 0.9 ends the search for the winner.
#include <cassert>
#include <vector>

#include "classifiers/ModelSet.h"

double g_dCombined[kMaxSetClasses];

namespace {
constexpr double kEarlyDecision = 0.9;
const char kNoLabel[] = "";
}  // namespace

void CMCS::InitResult(SClassifierResult* r) const {
    r->nClass = -1;
    r->dOutput = -1.0;
    r->pszLabel = kNoLabel;
    r->dConfidence = 0.0;
    r->pOutputs = nullptr;
}

void CMCS::LookUpLabel(SClassifierResult* r) const {
    if (r->nClass >= 0 && r->nClass < m_vLabels.size()) r->pszLabel = m_vLabels[r->nClass].c_str();
}

void CMCS::Combine(int slot, const double* x, SClassifierResult* r) {
    assert(slot >= 0 && slot < 5);
    const Rule rule = m_Rules[slot];
    (this->*rule)(x, r);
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

void CMCS::CombineAverage(const double* x, SClassifierResult* r) {
    InitResult(r);
    const int M = m_nMembers, K = m_nClasses;
    if (M < 1 || K < 1) return;
    const double* out[kMaxSetMembers];
    for (int i = 0; i < M; ++i) out[i] = m_pMembers[i]->Forward(x);
    double* v = g_dCombined;
    bool searching = true;
    for (int c = 0; c < K; ++c) {
        double sum = 0.0;
        for (int i = 0; i < M; ++i) sum += out[i][c];
        v[c] = sum / M;
        if (searching && v[c] > r->dOutput) {
            r->dOutput = v[c];
            r->nClass = c;
            searching = v[c] <= kEarlyDecision;
        }
    }
    r->pOutputs = v;
    LookUpLabel(r);
    r->dConfidence = ComputeConfidence(v, K);
}

void CMCS::CombineWeighted(const double* x, SClassifierResult* r) {
    InitResult(r);
    const int M = m_nMembers, K = m_nClasses;
    if (M < 1 || K < 1 || m_dWeightSum == 0.0) return;
    double* v = g_dCombined;
    std::fill(v, v + K, 0.0);
    for (int i = 0; i < M; ++i) {
        const double* out = m_pMembers[i]->Forward(x);
        const double w = m_pMembers[i]->m_dWeight;
        for (int c = 0; c < K; ++c) v[c] += out[c] * w;
    }
    bool searching = true;
    for (int c = 0; c < K; ++c) {
        v[c] = v[c] / m_dWeightSum;
        if (searching && v[c] > r->dOutput) {
            r->nClass = c;
            r->dOutput = v[c];
            searching = v[c] <= kEarlyDecision;
        }
    }
    LookUpLabel(r);
    r->pOutputs = v;
    r->dConfidence = ComputeConfidence(v, K);
}

void CMCS::CombineVote(const double* x, SClassifierResult* r) {
    InitResult(r);
    const int M = m_nMembers, K = m_nClasses;
    if (M < 1 || K < 1) return;
    std::vector<int> votes(K, 0);
    std::vector<double> sums(K, 0.0);
    CVector<double> copy;
    for (int i = 0; i < M; ++i) {
        const int k = m_pMembers[i]->Classify(x, nullptr, &copy);
        if (k < 0 || k >= K || copy.size() < K) continue;
        for (int c = 0; c < K; ++c) sums[c] += copy[c];
        votes[k] += 1;
    }
    r->nClass = 0;
    int best = votes[0];
    for (int c = 1; c < K; ++c)
        if (votes[c] > best) {
            best = votes[c];
            r->nClass = c;
        }
    r->pOutputs = nullptr;
    LookUpLabel(r);
    r->dOutput = r->dConfidence = sums[r->nClass] / M;
}

void CMCS::CombineBest(const double* x, SClassifierResult* r) {
    InitResult(r);
    const int M = m_nMembers;
    if (M < 1 || m_nClasses < 1) return;
    int bestClass = -1;
    double bestMax = 0.0;
    for (int i = 0; i < M; ++i) {
        double mx = 0.0;
        const int k = m_pMembers[i]->Classify(x, &mx, nullptr);
        if (k < 0) continue;
        if (bestClass < 0 || mx > bestMax) {
            bestClass = k;
            bestMax = mx;
        }
    }
    if (bestClass < 0) return;
    r->dOutput = bestMax;
    r->nClass = bestClass;
    LookUpLabel(r);
    r->dConfidence = bestMax;
    r->pOutputs = nullptr;
}
