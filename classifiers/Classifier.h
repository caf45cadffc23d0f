// The classifier interface of the recognition system and its result record.
// BaseClassifier holds what every classifier shares (state, error rate, vote weight, name,
// sample order, feature list) and declares the operations in their fixed slot order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "classifiers/TrainThread.h"
#include "core/Matrix.h"
#include "core/Vector.h"

namespace tavrix {

struct SMLPParams;
namespace kernels {
struct SPanelInput;
}

// One recognition result. label is UTF-8 and points into the model set's label table
// (or at an empty string); outputs points at the combined output vector (the caller's
// buffer for the re-entrant rules of CMCS, the process-wide g_dCombined for the older
// forms, valid until their next call), or is null for rules that produce no vector.
struct SClassifierResult {
    std::int32_t classIndex;
    double output;
    const char* label;
    double confidence;
    const double* outputs;
};

// The index of the largest of y[0..n-1], ties to the lowest (n >= 1; a NaN at y[0] wins).
inline int ArgMax(const double* y, int n) {
    int c = 0;
    for (int i = 1; i < n; ++i)
        if (y[i] > y[c]) c = i;
    return c;
}

// Training progress: called on the training thread with (kProgressEpoch, epoch) after every
// finished epoch (1-based) and (kProgressEnd, 0) when training ends normally. The training
// thread waits until the call returns. Must not throw for long: an exception it raises is
// kept as a failure of the training (CMLP::m_vTrainFailures) and training restarts (see
// CMLP::TrainTrd).
using TrainProgress = std::function<void(int code, int value)>;
inline constexpr int kProgressEpoch = 1;
inline constexpr int kProgressEnd = 3;

// Classifier life-cycle states held in m_nState.
enum EClassifierState : std::int32_t {
    kStateBuilding = 0,  // Create in progress
    kStateReady = 1,     // after construction, Create, CopyFrom
    kStateTraining = 2,  // training thread running
    kStateStop = 3,      // stop requested by the owner; the thread ends at the next epoch
    kStateTrained = 4,   // training thread finished normally
};

class BaseClassifier {
  public:
    // Read and written by the owner and the training thread at once.
    std::atomic<std::int32_t> m_nState{kStateReady};
    // Progress receiver of training; empty means none. Copied by CopyFrom.
    TrainProgress m_fnProgress;
    // The training thread started by Train; empty when none.
    CTrainHandle m_hThread;
    double m_dError = 1.0;               // error rate e, stored in the model record
    double m_dWeight = 1.0;              // vote weight of the weighted rule, ln(1/e) after Load
    double m_dRmsError = 0.0;            // RMS error of the last training epoch
    std::string m_strName;               // UTF-8
    CVector<int> m_vOrder;               // visiting order of training samples; empty = natural
    CVector<unsigned char> m_vFeatures;  // feature types the classifier was trained on

    BaseClassifier() = default;
    BaseClassifier(const BaseClassifier&) = delete;
    BaseClassifier& operator=(const BaseClassifier&) = delete;

    virtual ~BaseClassifier();
    // Copies *params, or the default block when params is null.
    virtual void SetParams(const SMLPParams* params) = 0;
    // Layer sizes (0 for a classifier never built or loaded).
    virtual int GetInputCount() const = 0;
    virtual int GetHiddenCount() const = 0;
    virtual int GetOutputCount() const = 0;
    // Copies error, weight, progress receiver, name, RMS error, order and feature
    // list from src and sets the state to ready.
    virtual void CopyFrom(const BaseClassifier* src);
    // Starts training on rows nFirst .. nEnd-1 of X (targets T) on a new thread and
    // returns its handle; nEnd <= nFirst means up to the last row.
    virtual CTrainHandle Train(const CMatrix<double>& X, const CMatrix<double>& T, int nMaxEpochs,
                               int nFirst, int nEnd) = 0;
    // Writes the model record at the stream's position (see CMLP::Save).
    virtual int Save(std::ostream* file, const CVector<unsigned char>* features) = 0;
    // Reads the model record at the stream's position (see CMLP::Load).
    virtual int Load(std::istream* file) = 0;
    // The output vector for GetInputCount() inputs at x; valid until the next call.
    virtual const double* Forward(const double* x) = 0;
    // The index of the largest output (ties to the lowest index); *pMax receives
    // that output and *pCopy a copy of the output vector when given.
    virtual int Classify(const double* x, double* pMax, CVector<double>* pCopy) = 0;

    // The re-entrant forward pass, used by the model set's batched rules: the number of
    // doubles of scratch that ForwardBatch needs for n rows (n >= 1).
    virtual std::size_t BatchScratchSize(int n) const = 0;
    // The outputs of n >= 1 input rows (row r: GetInputCount() values at
    // X + r * xStride) written to Y + r * yStride (GetOutputCount() values each), bit for bit
    // those of Forward on the same row (where a NaN comes out, its sign and payload may
    // differ: which of two NaNs an operation passes on is not kept). Reads only the classifier's
    // weights and works in scratch (BatchScratchSize(n) doubles, not overlapping X or Y): a loaded
    // classifier may be used by many threads at once, each with its own scratch, while nothing
    // modifies it.
    virtual void ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                              std::ptrdiff_t yStride, double* scratch) const = 0;
    // A classifier whose batched pass reads the first values of each row through panels
    // (kernels::SPanelInput) can be handed them made already, so that members reading the
    // same rows make them once: the number of those values, 0 (the default) for none.
    virtual int PanelInputCount() const { return 0; }
    // ForwardBatch of n >= 2 rows with in made by kernels::PreparePanels from the same X, n,
    // xStride and PanelInputCount() columns; the same bits, the same rules for threads. The
    // default passes in by.
    virtual void ForwardPanels(const double* X, int n, std::ptrdiff_t xStride,
                               const kernels::SPanelInput& in, double* Y, std::ptrdiff_t yStride,
                               double* scratch) const {
        (void)in;
        ForwardBatch(X, n, xStride, Y, yStride, scratch);
    }
    // "" when every stored number the outputs depend on (weights, biases) and the
    // error rate are finite, else what is wrong, e.g. "holds a weight that is not finite
    // (layer 1, neuron 3, input 7)".
    virtual std::string CheckValues() const = 0;
};

}  // namespace tavrix
