// On-line back-propagation with momentum for CMLP on a worker thread: the decay schedule
// of the learning rate, the target RMS error, stop on request, progress calls. Train gives
// the thread its arguments in the thread's function, so several networks can train in
// parallel. Kernels run over contiguous rows in the plain order.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "classifiers/Kernels.h"
#include "classifiers/MLP.h"
#include "core/Errors.h"

namespace tavrix {

using tavrix::CTavrixError;

namespace {

void Notify(CMLP& net, int code, int value) {
    if (net.m_fnProgress) net.m_fnProgress(code, value);
}

void CheckTrainingData(const CMLP& net, const CMatrix<double>& X, const CMatrix<double>& T,
                       int nFirst, int nEnd) {
    const int end = nEnd <= nFirst ? X.m_nRows : nEnd;
    if (X.empty() || T.empty()) throw CTavrixError("no training data");
    if (X.m_nCols > 65535 || T.m_nCols > 65535) throw CTavrixError("too many columns");
    if (nFirst < 0 || end <= nFirst || end > X.m_nRows || end > T.m_nRows)
        throw CTavrixError("sample range outside the data");
    if (!net.m_vOrder.empty()) {
        if (net.m_vOrder.size() < end) throw CTavrixError("sample order shorter than the range");
        const int rows = std::min(X.m_nRows, T.m_nRows);
        for (int i = nFirst; i < end; ++i)
            if (net.m_vOrder[i] < 0 || net.m_vOrder[i] >= rows)
                throw CTavrixError("sample order names a missing row");
    }
}

// The momentum update of rows rowBegin .. rowEnd-1 of transition k: weights, then bias.
void UpdateRows(CMLP& net, int k, int rowBegin, int rowEnd) {
    const double eta = net.m_Params.dLearningRate;
    const double alpha = net.m_Params.fMomentum;
    const int cols = net.m_nSizes[k];
    const double* a = net.m_A[k].m_pData;
    const double* d = net.m_D[k].m_pData;
    double* b = net.m_B[k].m_pData;
    double* db = net.m_dB[k].m_pData;
    for (int i = rowBegin; i < rowEnd; ++i) {
        tavrix::kernels::UpdateRow(net.m_W[k][i], net.m_dW[k][i], a, eta * d[i], alpha, cols);
        const double delta = eta * d[i] + alpha * db[i];
        db[i] = delta;
        b[i] += delta;
    }
}

// UpdateWeights for the current sample followed by Forward(xNext) (none when null), with
// the first weight matrix swept once: each block of rows is updated and at once used for
// the next sample's first layer while it is in cache. The deeper layers are updated first,
// as the next pass overwrites the activations they read.
void UpdateAndForwardNext(CMLP& net, const double* xNext) {
    const int L = net.m_nLayers;
    for (int k = 1; k + 1 < L; ++k) UpdateRows(net, k, 0, net.m_nSizes[k + 1]);
    constexpr int kBlock = 8;
    const int rows = net.m_nSizes[1], cols = net.m_nSizes[0];
    for (int j0 = 0; j0 < rows; j0 += kBlock) {
        const int j1 = std::min(j0 + kBlock, rows);
        UpdateRows(net, 0, j0, j1);
        if (xNext)
            tavrix::kernels::LayerForward(net.m_W[0].m_pData, xNext, net.m_B[0].m_pData,
                                          net.m_A[1].m_pData, j0, j1, cols, net.m_dClamp);
    }
    if (!xNext) return;
    net.m_A[0].share(const_cast<double*>(xNext), cols);
    for (int k = 1; k + 1 < L; ++k)
        tavrix::kernels::LayerForward(net.m_W[k].m_pData, net.m_A[k].m_pData, net.m_B[k].m_pData,
                                      net.m_A[k + 1].m_pData, 0, net.m_nSizes[k + 1],
                                      net.m_nSizes[k], net.m_dClamp);
}

// One epoch: TrainSample on the rows m_vOrder[i] (or i) for i = nFirst .. nEnd-1 in turn,
// with each update fused to the next sample's forward pass. Same arithmetic, same order.
void TrainEpoch(CMLP& net, const CMatrix<double>& X, const CMatrix<double>& T, int nFirst, int nEnd,
                int& idx) {
    const bool ordered = !net.m_vOrder.empty();
    auto sample = [&](int i) { return ordered ? (idx = net.m_vOrder[i]) : i; };
    int s = sample(nFirst);
    net.Forward(X[s]);
    for (int i = nFirst; i < nEnd; ++i) {
        const int next = i + 1 < nEnd ? sample(i + 1) : -1;
        net.ComputeDeltas(T[s]);
        net.SampleError(T[s]);  // reads the outputs, which the update leaves alone
        UpdateAndForwardNext(net, next >= 0 ? X[next] : nullptr);
        s = next;
    }
}

// The fixed text of a failure with the text of the exception being handled after it in
// brackets. Call only inside a handler.
std::string WithReason(const std::string& text) {
    return text + " (" + tavrix::CurrentExceptionText() + ")";
}

}  // namespace

CTrainHandle CMLP::Train(const CMatrix<double>& X, const CMatrix<double>& T, int nMaxEpochs,
                         int nFirst, int nEnd) {
    if (m_hThread) {
        if (!m_hThread.Finished()) throw CTavrixError("a training of this network is running");
        m_hThread.Join();
        m_hThread.Reset();
    }
    m_vTrainFailures.clear();
    CheckTrainingData(*this, X, T, nFirst, nEnd);
    m_X.copy(&X, true);
    m_T.copy(&T, true);
    m_nMaxEpochs = nMaxEpochs;
    if (!(T.m_nCols == GetOutputCount() && GetHiddenCount() == m_Params.nHidden1 &&
          X.m_nCols == GetInputCount())) {
        if (!Create(X.m_nCols, m_Params.nHidden1, m_Params.nHidden2, m_Params.nHidden3, T.m_nCols))
            throw CTavrixError("the network cannot be built");
    }
    if (!PrepareTrainingBuffers())
        throw COutOfMemoryError("the training buffers cannot be allocated");

    const STrainArgs args{this, &m_X, &m_T, nMaxEpochs, nFirst, nEnd};
    m_nState = kStateTraining;
    try {
        m_hThread = CTrainHandle::Start([args] { return TrainTrd(&args); });
    } catch (...) {
        m_nState = kStateReady;
        throw;
    }
    return m_hThread;
}

int CMLP::TrainTrd(const STrainArgs* args) {
    CMLP& net = *args->pNet;
    const CMatrix<double>& X = *args->pX;
    const CMatrix<double>& T = *args->pT;
    const int nMaxEpochs = args->nMaxEpochs;
    const int nFirst = args->nFirst;
    const int nEnd = args->nEnd <= nFirst ? X.m_nRows : args->nEnd;
    const int N = nEnd - nFirst;
    SMLPParams& P = net.m_Params;

    // Train marked the state 2 before the thread started; a stop asked for since stays.
    std::int32_t state = net.m_nState.load();
    while (state != kStateStop && !net.m_nState.compare_exchange_weak(state, kStateTraining)) {
    }
    int failures = 0;
    int idx = 0;
    int epoch = 1;
    for (;;) {
        try {
            for (epoch = 1; epoch <= nMaxEpochs; ++epoch) {
                if (net.m_nState == kStateStop) break;
                try {
                    net.m_dRmsError = 0.0;
                    TrainEpoch(net, X, T, nFirst, nEnd, idx);
                    net.m_dRmsError =
                        std::sqrt(net.m_dRmsError / (double(net.GetOutputCount()) * N));
                    net.m_nEpochs += 1;
                } catch (...) {
                    net.m_vTrainFailures.push_back(WithReason(
                        "C++ EXCEPTION: TrainTrd (in For Loop, Adjustment of weights)."));
                }
                Notify(net, kProgressEpoch, epoch);
                if (net.m_dRmsError <= P.dTargetError) break;
                // Decay every nDecayPeriod-th epoch while eta is above its floor; a period
                // of 0 or less means no decay.
                if (P.dMinLearningRate < P.dLearningRate && P.nDecayPeriod > 0 &&
                    net.m_nEpochs % P.nDecayPeriod == 0) {
                    if (P.dDecayStep != 0.0)
                        P.dLearningRate -= P.dDecayStep;
                    else if (P.dDecayFactor != 0.0)
                        P.dLearningRate *= P.dDecayFactor;
                }
            }
            break;
        } catch (...) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "p = %lld, mlp->m_nMaxEpochs = %d, iepoch = %d, idx = %d, "
                          "TotalRecors = %d,",
                          static_cast<long long>(reinterpret_cast<std::intptr_t>(args)),
                          net.m_nMaxEpochs, epoch, idx, N);
            net.m_vTrainFailures.push_back(WithReason(text));
            if (++failures >= 5) return 1;
        }
    }
    net.m_nState = kStateTrained;
    try {
        Notify(net, kProgressEnd, 0);
    } catch (...) {
        net.m_vTrainFailures.push_back(
            WithReason("progress receiver failed at the end of training"));
    }
    return 0;
}

void CMLP::TrainSample(const double* x, const double* t) {
    Forward(x);
    ComputeDeltas(t);
    UpdateWeights();
    SampleError(t);
}

void CMLP::ComputeDeltas(const double* t) {
    const int L = m_nLayers;
    const double f = m_Params.fFlatSpot;
    const double* y = m_A[L - 1].m_pData;
    double* d = m_D[L - 2].m_pData;
    for (int c = 0, n = m_nSizes[L - 1]; c < n; ++c) d[c] = (t[c] - y[c]) * (y[c] * (1 - y[c]) + f);
    for (int k = L - 2; k >= 1; --k) {
        // delta_j = (sum over m of delta_m W[k][m][j]) (a_j (1 - a_j) + f), summed in the
        // order m = 0, 1, ... for every j at once along the contiguous weight rows.
        const int rows = m_nSizes[k + 1], cols = m_nSizes[k];
        const double* __restrict dm = m_D[k].m_pData;
        double* __restrict dj = m_D[k - 1].m_pData;
        const double* __restrict a = m_A[k].m_pData;
        std::fill(dj, dj + cols, 0.0);
        for (int m = 0; m < rows; ++m) tavrix::kernels::AddScaledRow(dj, m_W[k][m], dm[m], cols);
        for (int j = 0; j < cols; ++j) dj[j] *= a[j] * (1 - a[j]) + f;
    }
}

void CMLP::UpdateWeights() {
    for (int k = 0; k + 1 < m_nLayers; ++k) UpdateRows(*this, k, 0, m_nSizes[k + 1]);
}

void CMLP::SampleError(const double* t) {
    const double* y = m_A[m_nLayers - 1].m_pData;
    double sum = 0.0;
    for (int c = 0, n = m_nSizes[m_nLayers - 1]; c < n; ++c) sum += (t[c] - y[c]) * (t[c] - y[c]);
    m_dRmsError += sum;
}

}  // namespace tavrix
