// CTrainable: the training side of a member that trains itself on a thread of its own (the
// perceptron, MLP.h): its parameters, the thread, its state and progress. The networks are
// trained by the trainer (training/ConvTrainer.h) or made from trained ones, and have none.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "classifiers/TrainThread.h"
#include "core/Matrix.h"
#include "core/Vector.h"

namespace tavrix {

struct SMLPParams;

// Training progress: called on the training thread with (kProgressEpoch, epoch) after every
// finished epoch (1-based) and (kProgressEnd, 0) when training ends normally. The training
// thread waits until the call returns. Must not throw for long: an exception it raises is
// kept as a failure of the training (CMLP::m_vTrainFailures) and training restarts (see
// CMLP::TrainTrd).
using TrainProgress = std::function<void(int code, int value)>;
inline constexpr int kProgressEpoch = 1;
inline constexpr int kProgressEnd = 3;

// Training life-cycle states held in m_nState.
enum EClassifierState : std::int32_t {
    kStateBuilding = 0,  // Create in progress
    kStateReady = 1,     // after construction, Create, CopyFrom
    kStateTraining = 2,  // training thread running
    kStateStop = 3,      // stop requested by the owner; the thread ends at the next epoch
    kStateTrained = 4,   // training thread finished normally
};

class CTrainable {
  public:
    // Read and written by the owner and the training thread at once.
    std::atomic<std::int32_t> m_nState{kStateReady};
    // Progress receiver of training; empty means none. Copied by CopyTrainingPart.
    TrainProgress m_fnProgress;
    double m_dRmsError = 0.0;  // RMS error of the last training epoch
    CVector<int> m_vOrder;     // visiting order of training samples; empty = natural

    CTrainable(const CTrainable&) = delete;
    CTrainable& operator=(const CTrainable&) = delete;
    virtual ~CTrainable();

    // Copies *params, or the default block when params is null.
    virtual void SetParams(const SMLPParams* params) = 0;
    // Starts training on rows nFirst .. nEnd-1 of X (targets T) on a new thread and
    // returns its handle; nEnd <= nFirst means up to the last row.
    virtual CTrainHandle Train(const CMatrix<double>& X, const CMatrix<double>& T, int nMaxEpochs,
                               int nFirst, int nEnd) = 0;

  protected:
    CTrainable() = default;
    // Copies the progress receiver, RMS error and order from src and sets the state to ready.
    void CopyTrainingPart(const CTrainable& src);

    // The training thread started by Train (the handle it returns); empty when none.
    CTrainHandle m_hThread;
};

}  // namespace tavrix
