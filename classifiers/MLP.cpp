// CMLP construction, building a fresh network, the forward pass and copying.
// The forward pass runs layer by layer through the kernels of Kernels.cpp, in place in
// the activation vectors (the input layer borrows the caller's buffer).
#include "classifiers/MLP.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "classifiers/Finite.h"
#include "classifiers/Kernels.h"
#include "core/PerThread.h"

namespace tavrix {

// Builds, runs, checks and copies the layered network. Create fills the weight slots that the
// forward passes read, slot k leading from layer k to layer k+1. Forward writes into the object's
// own activation vectors, while the batched passes are const and keep intermediate results in the
// caller's scratch. Those batched passes alternate between two halves of the scratch, so a layer
// never overwrites the values it is reading. StopTraining has to run before layers are released,
// because the training thread works on the same buffers.
const SMLPParams kDefaultMLPParams = {
    100, 0, 0, 0.3, 0.05, 1.0, 5, 0.9, 0.0, 0.01, 0.5f, 0.0f, 0,
};

// The smaller the error rate, the larger the vote: 0.1 gives ln 10 = 2.303, and 1 gives 0. The
// floor caps the result at ln(1e6) = 13.816, where an error rate of 0 would give infinity.
double VoteWeight(double e) {
    if (!(e >= kMinErrorRate)) e = kMinErrorRate;  // also catches NaN
    return std::log(1.0 / e);
}

CMLP::~CMLP() {
    StopTraining();
}

// Does nothing without a thread handle. The state is only a request to stop; Join is what
// guarantees that the thread has left the network before the caller touches its buffers.
void CMLP::StopTraining() {
    if (!m_hThread) return;
    if (!m_hThread.Finished()) m_nState = kStateStop;
    m_hThread.Join();
    m_hThread.Reset();
}

void CMLP::SetParams(const SMLPParams* params) {
    m_Params = params ? *params : kDefaultMLPParams;
}

// The 15-bit linear congruential generator of the C standard's example rand().
std::uint32_t CMLP::NextRandom() {
    m_nRandState = m_nRandState * 1103515245u + 12345u;
    return (m_nRandState / 65536u) % 32768u;
}

// Frees storage only: m_nLayers and m_nSizes keep their values, so callers set or restore the
// structure themselves.
void CMLP::ReleaseLayers() {
    for (int k = 0; k < kMaxTransitions; ++k) {
        m_W[k].release();
        m_dW[k].release();
        m_B[k].release();
        m_dB[k].release();
        m_D[k].release();
    }
    for (auto& a : m_A) a.release();
}

bool CMLP::PrepareBuffers() {
    const int L = m_nLayers;
    bool ok = true;
    // After the first failed init the remaining layers are skipped, since ok short-circuits the
    // call.
    for (int k = 0; k < L; ++k) ok = ok && m_A[k].init(m_nSizes[k]);
    for (int k = L; k < kMaxLayers; ++k) m_A[k].release();
    return ok;
}

bool CMLP::PrepareTrainingBuffers() {
    const int L = m_nLayers;
    bool ok = true;
    for (int k = 0; k < L - 1; ++k) {
        // All three buffers have to match before a slot is kept; a single mismatch sets up the
        // whole slot again, which discards its momentum.
        const bool shaped = m_dW[k].m_nRows == m_nSizes[k + 1] && m_dW[k].m_nCols == m_nSizes[k] &&
                            m_dB[k].size() == m_nSizes[k + 1] && m_D[k].size() == m_nSizes[k + 1];
        if (shaped) continue;
        ok = ok && m_dW[k].init(m_nSizes[k + 1], m_nSizes[k], true);
        ok = ok && m_dB[k].init(m_nSizes[k + 1]) && m_D[k].init(m_nSizes[k + 1]);
    }
    for (int k = L - 1; k < kMaxTransitions; ++k) {
        m_dW[k].release();
        m_dB[k].release();
        m_D[k].release();
    }
    return ok;
}

bool CMLP::Create(int nInputs, int nHidden1, int nHidden2, int nHidden3, int nOutputs) {
    auto inRange = [](int n, int lo) { return n >= lo && n <= 65535; };
    // The upper limit is what the 16-bit layer sizes can hold. A refused call returns before
    // anything is changed, so the present network and a training in progress go on undisturbed.
    if (!inRange(nInputs, 1) || !inRange(nOutputs, 1) || !inRange(nHidden1, 0) ||
        !inRange(nHidden2, 0) || !inRange(nHidden3, 0) || (nHidden2 && !nHidden1) ||
        (nHidden3 && !nHidden2))
        return false;
    // A given seed restarts the sequence at every Create, so equal sizes and an equal seed give
    // equal weights.
    m_nRandState = m_oSeed ? *m_oSeed : static_cast<std::uint32_t>(std::time(nullptr));

    StopTraining();
    m_nState = kStateBuilding;
    m_nLayers = 2;
    for (auto& s : m_nSizes) s = 0;
    m_nSizes[0] = static_cast<std::uint16_t>(nInputs);
    // m_nLayers already counts input and output, so m_nLayers - 1 is the next free slot. For 10,
    // 100, 0, 0, 3 the 100 goes to slot 1, the count becomes 3 and the output size goes to slot 2.
    for (const int hidden : {nHidden1, nHidden2, nHidden3})
        if (hidden) m_nSizes[m_nLayers++ - 1] = static_cast<std::uint16_t>(hidden);
    m_nSizes[m_nLayers - 1] = static_cast<std::uint16_t>(nOutputs);

    ReleaseLayers();
    bool ok = PrepareBuffers() && PrepareTrainingBuffers();
    for (int k = 0; ok && k < m_nLayers - 1; ++k)
        ok = m_W[k].init(m_nSizes[k + 1], m_nSizes[k], true) && m_B[k].init(m_nSizes[k + 1]);
    m_dError = 1.0;
    m_dWeight = 0.0;
    if (!ok) {
        ReleaseLayers();
        m_nState = kStateReady;
        throw COutOfMemoryError();
    }

    // The order of the draws, each neuron's bias and then its weights, is part of what a seed
    // reproduces; changing it changes every seeded network.
    for (int k = 0; k < m_nLayers - 1; ++k) {
        const double scale = std::sqrt(double(m_nSizes[k]));
        for (int i = 0; i < m_nSizes[k + 1]; ++i) {
            // Maps 0..32767 onto -1..1 and divides by the root of the fan-in, which keeps the
            // spread of a neuron's net input about the same for wide and narrow layers. A draw of
            // 16838 with 4 inputs gives 0.0277 / 2 = 0.0139.
            m_B[k][i] = (2.0 * NextRandom() / 32767.0 - 1.0) / scale;
            m_dB[k][i] = 0.0;
            double* w = m_W[k][i];
            double* dw = m_dW[k][i];
            for (int j = 0; j < m_nSizes[k]; ++j) {
                w[j] = (2.0 * NextRandom() / 32767.0 - 1.0) / scale;
                dw[j] = 0.0;
            }
        }
    }
    m_nState = kStateReady;
    return true;
}

const double* CMLP::Forward(const double* x) {
    // The input is borrowed, not copied, so x has to outlive every later use of m_A[0]. The cast
    // only satisfies share; this pass just reads the values.
    m_A[0].share(const_cast<double*>(x), m_nSizes[0]);
    for (int k = 0; k + 1 < m_nLayers; ++k) {
        const CMatrix<double>& W = m_W[k];
        tavrix::kernels::LayerForward(W.m_pData, m_A[k].m_pData, m_B[k].m_pData, m_A[k + 1].m_pData,
                                      0, W.m_nRows, W.m_nCols, m_dClamp);
    }
    return m_A[m_nLayers - 1].m_pData;
}

namespace {

// Rounds up: 8 rows take one panel, 9 rows take two.
int PanelCount(int n) {
    return (n + tavrix::kernels::kPanelRows - 1) / tavrix::kernels::kPanelRows;
}

}  // namespace

std::size_t CMLP::BatchScratchSize(int n) const {
    int widest = 0;
    for (int k = 0; k < m_nLayers; ++k) widest = std::max<int>(widest, m_nSizes[k]);
    // Whole panels are counted even when the last is partly filled. With 20 rows and a widest
    // layer of 100 that is 3 panels, 24 rows and 2 * 24 * 100 = 4800 doubles.
    const std::size_t rows = n <= 1 ? 1 : std::size_t(PanelCount(n)) * tavrix::kernels::kPanelRows;
    return 2 * rows * std::size_t(widest);
}

void CMLP::ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                        std::ptrdiff_t yStride, double* scratch) const {
    using tavrix::kernels::kPanelRows;
    const int L = m_nLayers, nOut = GetOutputCount();
    if (n < 1 || L < 2 || nOut < 1) return;
    const std::size_t half = BatchScratchSize(n) / 2;
    double* buf[2] = {scratch, scratch + half};
    if (n == 1) {
        const double* a = X;
        for (int k = 0; k + 1 < L; ++k) {
            const CMatrix<double>& W = m_W[k];
            // Even layers write the first half and odd layers the second, so out never overlaps a,
            // which is X or the other half.
            double* out = buf[k & 1];
            tavrix::kernels::LayerForward(W.m_pData, a, m_B[k].m_pData, out, 0, W.m_nRows,
                                          W.m_nCols, m_dClamp);
            a = out;
        }
        std::copy(a, a + nOut, Y);
        return;
    }
    // The rows go into panels, the rows past n of the last panel as zeros.
    struct SInputTag;
    auto& input = PerThread<tavrix::kernels::SPanelInput, SInputTag>();
    tavrix::kernels::PreparePanels(X, n, xStride, m_nSizes[0], input);
    ForwardFromPanels(input, n, Y, yStride, scratch);
}

void CMLP::ForwardPanels(const double* X, int n, std::ptrdiff_t xStride,
                         const tavrix::kernels::SPanelInput& in, double* Y, std::ptrdiff_t yStride,
                         double* scratch) const {
    // Panels made for another row count or input width cannot be used, and a single row takes the
    // plain path; both cases start again from X, so X must hold the rows even when panels are
    // passed.
    if (n < 2 || in.n != n || in.cols != m_nSizes[0]) return ForwardBatch(X, n, xStride, Y, yStride, scratch);
    if (m_nLayers < 2 || GetOutputCount() < 1) return;
    ForwardFromPanels(in, n, Y, yStride, scratch);
}

void CMLP::ForwardFromPanels(const tavrix::kernels::SPanelInput& in, int n, double* Y,
                             std::ptrdiff_t yStride, double* scratch) const {
    using tavrix::kernels::kPanelRows;
    const int L = m_nLayers, nOut = GetOutputCount();
    const std::size_t half = BatchScratchSize(n) / 2;
    double* buf[2] = {scratch, scratch + half};
    // The first layer has its own kernel overload and writes buf[0]. A network without hidden
    // layers skips the loop below, and p then already points at the outputs.
    const double* p = buf[0];
    tavrix::kernels::PanelForward(m_W[0].m_pData, m_B[0].m_pData, in, buf[0], m_W[0].m_nRows,
                                  m_dClamp);
    for (int k = 1; k + 1 < L; ++k) {
        const CMatrix<double>& W = m_W[k];
        double* out = buf[k & 1];
        tavrix::kernels::PanelForward(W.m_pData, m_B[k].m_pData, p, out, n, W.m_nRows,
                                      W.m_nCols, m_dClamp);
        p = out;
    }
    for (int r = 0; r < n; ++r) {
        // Finds row r's lane in its panel; its outputs lie kPanelRows apart. For r = 10 and 3
        // outputs, panel 1 starts at 24 and the lane is 2, so the values are at 26, 34 and 42.
        // Padding rows are never copied out.
        const double* src = p + std::ptrdiff_t(r / kPanelRows) * nOut * kPanelRows + r % kPanelRows;
        double* y = Y + std::ptrdiff_t(r) * yStride;
        for (int c = 0; c < nOut; ++c) y[c] = src[std::ptrdiff_t(c) * kPanelRows];
    }
}

std::string CMLP::CheckValues() const {
    if (!std::isfinite(m_dError)) return "stores an error rate that is not a finite number";
    for (int k = 0; k + 1 < m_nLayers; ++k) {
        const CMatrix<double>& W = m_W[k];
        bool finite = AllFinite(m_B[k].m_pData, std::size_t(W.m_nRows));
        for (int j = 0; finite && j < W.m_nRows; ++j)
            finite = AllFinite(W[j], std::size_t(W.m_nCols));
        // The quick test covers a whole layer, and the slower search for a position runs only in a
        // layer that failed it. The search takes each neuron's bias before its weights, which
        // decides what is named first.
        if (finite) continue;  // else the first value that is not finite is named
        for (int j = 0; j < W.m_nRows; ++j) {
            if (!std::isfinite(m_B[k][j]))
                return "holds a bias that is not finite (layer " + std::to_string(k + 1) +
                       ", neuron " + std::to_string(j + 1) + ")";
            const double* w = W[j];
            for (int i = 0; i < W.m_nCols; ++i)
                if (!std::isfinite(w[i]))
                    return "holds a weight that is not finite (layer " + std::to_string(k + 1) +
                           ", neuron " + std::to_string(j + 1) + ", input " +
                           std::to_string(i + 1) + ")";
        }
    }
    return "";
}

// A null source or the network itself is ignored; without the second test ReleaseLayers would free
// the very buffers about to be copied.
void CMLP::CopyFrom(const CMLP* src) {
    if (!src || src == this) return;
    CopyMemberPart(*src);
    CopyTrainingPart(*src);
    const CMLP* mlp = src;
    m_strName = "Copy of " + mlp->Name();
    m_nLayers = mlp->m_nLayers;
    std::copy(std::begin(mlp->m_nSizes), std::end(mlp->m_nSizes), std::begin(m_nSizes));
    ReleaseLayers();
    for (int k = 0; k < m_nLayers - 1; ++k) {
        // The source's input layer may borrow a caller's buffer that is gone by now: a
        // borrowed activation vector is not read, the copy gets zeros of its size.
        if (k == 0 && mlp->m_A[0].m_bShared)
            RequireAllocated(m_A[0].init(m_nSizes[0]));
        else
            m_A[k] = mlp->m_A[k];
        m_W[k] = mlp->m_W[k];
        m_dW[k] = mlp->m_dW[k];
        m_B[k] = mlp->m_B[k];
        m_dB[k] = mlp->m_dB[k];
        m_D[k] = mlp->m_D[k];
    }
    // The loop runs once per weight matrix, one time fewer than there are layers, so the output
    // activations are copied here.
    m_A[m_nLayers - 1] = mlp->m_A[m_nLayers - 1];
}

std::unique_ptr<CMember> CMLP::Clone() const {
    auto copy = std::make_unique<CMLP>();
    copy->CopyFrom(this);
    // Replaces the "Copy of" name that CopyFrom has just set.
    copy->m_strName = m_strName;
    copy->m_Params = m_Params;
    copy->m_dClamp = m_dClamp;
    copy->m_nEpochs = m_nEpochs;
    // CopyFrom brings the progress receiver and the order along, and both are dropped here. The
    // seed is not carried over either, so a later Create on the clone draws from the clock unless
    // SetSeed is called.
    copy->m_fnProgress = nullptr;
    copy->m_vOrder.release();
    return copy;
}

}  // namespace tavrix
