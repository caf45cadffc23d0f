// CMLP: a fully connected feed-forward network of logistic neurons (input, up to three
// hidden layers, output), with its parameter block, the forward pass and arg-max, the
// "MLP 1.0" model record (MLPFile.cpp) and on-line back-propagation training on a worker
// thread (MLPTraining.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>

#include "classifiers/Member.h"
#include "classifiers/Trainable.h"

namespace tavrix {

// Structure and training parameters. The layout (88 bytes with padding after nHidden3,
// nDecayPeriod and nReserved) is that of the parameter block of the model record.
struct SMLPParams {
    std::int32_t nHidden1;      // neurons of the first hidden layer (0 = no hidden layer)
    std::int32_t nHidden2;      // second hidden layer (0 = none)
    std::int32_t nHidden3;      // third hidden layer (0 = none)
    double dLearningRate;       // eta, decayed in place during training
    double dMinLearningRate;    // decay applies only while eta is above this
    double dReserved;           // carried in the record, read by no computation
    std::int32_t nDecayPeriod;  // decay is considered after every nDecayPeriod-th epoch
    double dDecayFactor;        // multiplicative decay of eta
    double dDecayStep;          // subtractive decay of eta (wins over the factor when != 0)
    double dTargetError;        // training stops when the epoch RMS error is at or below
    float fMomentum;            // momentum alpha
    float fFlatSpot;            // constant added to the logistic derivative y(1-y)
    std::int32_t nReserved;     // carried in the record, read by no computation
};
static_assert(sizeof(SMLPParams) == 88 && offsetof(SMLPParams, dLearningRate) == 16 &&
              offsetof(SMLPParams, dDecayFactor) == 48 && offsetof(SMLPParams, fMomentum) == 72 &&
              offsetof(SMLPParams, nReserved) == 80);

// The default block: 100, 0, 0, 0.3, 0.05, 1.0, 5, 0.9, 0.0, 0.01, 0.5, 0.0, 0.
extern const SMLPParams kDefaultMLPParams;

// Layer limits of the network object and of its record.
inline constexpr int kMaxLayers = 5;        // input, three hidden, output
inline constexpr int kMaxTransitions = 4;   // weight matrices
inline constexpr int kMaxStoredLayers = 4;  // the record needs a spare slot L-1 < 4

// The member kind byte of a perceptron's record in a set file.
inline constexpr unsigned char kPerceptronKind = 'M';

class CMLP : public CMember, public CTrainable {
  public:
    SMLPParams m_Params = kDefaultMLPParams;
    std::uint16_t m_nLayers = 3;              // layers including input and output, 2..5
    std::uint16_t m_nSizes[kMaxLayers] = {};  // neurons per layer; 0 past the last layer
    CMatrix<double> m_W[kMaxTransitions];     // m_W[k]: sizes[k+1] rows x sizes[k] cols
    CVector<double> m_B[kMaxTransitions];     // biases of layer k+1
    CVector<double> m_A[kMaxLayers];          // activations; m_A[0] borrows the input
    CVector<double> m_D[kMaxTransitions];     // error terms of layer k+1
    CMatrix<double> m_dW[kMaxTransitions];    // last weight changes (momentum)
    CVector<double> m_dB[kMaxTransitions];    // last bias changes
    std::int32_t m_nEpochs = 0;               // completed epochs, never reset
    std::int32_t m_nMaxEpochs = 0;            // epoch limit of the training last started
    double m_dClamp = 0.0;                    // output clamp margin m (0 = off)
    CMatrix<double> m_X;                      // training inputs (borrowed by Train)
    CMatrix<double> m_T;                      // training targets (borrowed by Train)

    CMLP() = default;
    // Asks a running training thread to stop and waits for it before releasing the network.
    ~CMLP() override;

    void SetParams(const SMLPParams* params) override;
    unsigned char Kind() const override { return kPerceptronKind; }
    EMemberInput Input() const override { return EMemberInput::Features; }
    int GetInputCount() const override { return m_nSizes[0]; }
    int GetHiddenCount() const override { return m_nLayers > 2 ? m_nSizes[1] : 0; }
    int GetOutputCount() const override { return m_nSizes[m_nLayers - 1]; }

    // Gives the seed of the weight generator of the next Create calls; std::nullopt (the
    // default) seeds it with the current time in seconds. The generator belongs to the
    // network, so several networks built on several threads draw independent, reproducible
    // sequences.
    void SetSeed(std::optional<std::uint32_t> seed) { m_oSeed = seed; }

    // Builds a fresh network nInputs -> [nHidden1 [-> nHidden2 [-> nHidden3]]] -> nOutputs
    // (hidden sizes 0 = absent, positional) with weights and biases u / sqrt(fan-in), u
    // uniform in [-1, 1] on a 15-bit generator. A running training thread of this network
    // is asked to stop and waited for first. Sets the error rate to 1 and the weight to 0.
    // Returns false when the sizes are out of range (1..65535, hidden positional); throws
    // COutOfMemoryError when the storage cannot be obtained (the network is then empty).
    bool Create(int nInputs, int nHidden1, int nHidden2, int nHidden3, int nOutputs);

    // Copies the member and training parts (error rate, weight, feature list, progress
    // receiver, RMS error, order; the state becomes ready) and src's structure, weights,
    // biases and working buffers (not its parameters, epochs or clamp); the name becomes
    // "Copy of " + src's name.
    void CopyFrom(const CMLP* src);
    // The same network with its parameters and clamp, its own name and no training state.
    std::unique_ptr<CMember> Clone() const override;

    // Forward pass; nets below -100 give 0, above 50 give 1, the logistic in between; with a
    // clamp m every output is brought into [m, 1-m]. Allocates nothing. Returns the output
    // vector (null for a network never built or loaded).
    const double* Forward(const double* x) override;
    // The batched forward pass (see CMember): one row goes through LayerForward as in
    // Forward; more rows are packed into panels of eight and go through PanelForward, so
    // each weight is read once per call. Scratch: two panel buffers of the widest layer.
    // The first layer's panels (all the inputs) may come prepared through ForwardPanels.
    std::size_t BatchScratchSize(int n) const override;
    void ForwardBatch(const double* X, int n, std::ptrdiff_t xStride, double* Y,
                      std::ptrdiff_t yStride, double* scratch) const override;
    int PanelInputCount() const override { return m_nSizes[0]; }
    void ForwardPanels(const double* X, int n, std::ptrdiff_t xStride,
                       const kernels::SPanelInput& in, double* Y, std::ptrdiff_t yStride,
                       double* scratch) const override;
    // Checks the error rate, then the weights and biases layer by layer (layers 1-based
    // from the first hidden one, neurons and inputs 1-based).
    std::string CheckValues() const override;

    // Writes the "MLP 1.0" record. With features, writes that list and makes it the
    // network's own; without, writes length 0. Returns the number of layer records written
    // (L). Throws tavrix::CTavrixError("MLP not initialized") for a network without inputs
    // or outputs and for a five-layer network (its record has no spare slot); nothing is
    // written then. Throws tavrix::COutputError when the stream fails.
    int Save(std::ostream& file, const CVector<unsigned char>* features);
    // Reads an "MLP 1.0" record (any seven magic bytes) and replaces the network with it;
    // the state, name, order, progress receiver, epochs and clamp are kept. Sets m_dWeight =
    // ln(1/e), e floored at kMinErrorRate. Returns L. Throws
    // tavrix::CTavrixError naming the field when the record is short or inconsistent (layer
    // count outside 2..4, a zero layer size, a layer record whose rows, columns or bias
    // count disagree with the sizes); the network is then unchanged.
    int Load(std::istream& file);

    // Starts training (see Train in MLPTraining.cpp): the network borrows X and T, is
    // rebuilt with Create unless its input, first hidden and output sizes already match
    // X's columns, nHidden1 and T's columns, and TrainTrd runs on a new thread with the
    // arguments held by the thread's function. Throws, starting nothing, when it cannot
    // start: CTavrixError naming what is wrong (bad ranges, a training of this network still
    // running), COutOfMemoryError, or the thread library's error.
    CTrainHandle Train(const CMatrix<double>& X, const CMatrix<double>& T, int nMaxEpochs,
                       int nFirst, int nEnd) override;

    // The arguments the training thread runs with.
    struct STrainArgs {
        CMLP* pNet;
        const CMatrix<double>* pX;
        const CMatrix<double>* pT;
        std::int32_t nMaxEpochs;
        std::int32_t nFirst;
        std::int32_t nEnd;
    };
    // The thread procedure: epochs of TrainSample over the sample range, with the decay
    // schedule, the target error, stop on state 3 and progress calls. A failure in the
    // loop (an exception of the epoch or of the progress receiver) is kept in
    // m_vTrainFailures and the loop starts again. Returns 0 after a normal end, 1 after the
    // fifth failure.
    static int TrainTrd(const STrainArgs* args);

    // The failures of the last training, in order, each a text with its reason, e.g.
    //     p = ..., mlp->m_nMaxEpochs = 3, iepoch = 1, idx = 0, TotalRecors = 4, (receiver)
    // Written by the training thread only; read after its handle is joined.
    std::vector<std::string> m_vTrainFailures;

    // One on-line step: Forward, ComputeDeltas, UpdateWeights, SampleError.
    void TrainSample(const double* x, const double* t);
    // Error terms of every layer from the targets t and the activations of the last
    // Forward, with the current weights.
    void ComputeDeltas(const double* t);
    // Momentum update of every weight and bias from the error terms and activations.
    void UpdateWeights();
    // Adds the squared output error against t to m_dRmsError.
    void SampleError(const double* t);

  private:
    // ForwardBatch of n >= 2 rows from the first layer's panels in.
    void ForwardFromPanels(const kernels::SPanelInput& in, int n, double* Y, std::ptrdiff_t yStride,
                           double* scratch) const;
    void ReleaseLayers();
    // Activations of every layer: all that classifying needs.
    bool PrepareBuffers();
    // The momentum and error-term buffers of training, zeroed; kept when they already have
    // the network's shape, so a further training goes on from the last weight changes.
    bool PrepareTrainingBuffers();
    void StopTraining();
    std::uint32_t NextRandom();

    std::optional<std::uint32_t> m_oSeed;
    std::uint32_t m_nRandState = 1;
};

// Error rates below this floor count as the floor when the vote weight ln(1/e) is formed.
inline constexpr double kMinErrorRate = 1e-6;
// The vote weight ln(1/e) of an error rate, with e floored at kMinErrorRate.
double VoteWeight(double e);

}  // namespace tavrix
