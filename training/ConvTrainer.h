// Training of convolutional members. The networks are trained with a general-purpose
// training library (libtorch) when the build has it; reading never needs it, since the
// trained weights become a CConvNet with batch normalisation folded into its
// convolutions. Without the library, training a convolutional member fails with a message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "classifiers/ConvNet.h"
#include "core/Matrix.h"

namespace tavrix {

struct SConvTrainOptions {
    std::vector<int> channels{16, 32, 64};  // of the convolutions (one to four)
    int hidden = 128;
    int epochs = 12;
    int batch = 128;
    double maxLearningRate = 3e-3;  // peak of the one-cycle schedule
    double weightDecay = 1e-4;      // decoupled (AdamW)
    double labelSmoothing = 0.05;
    double dropout = 0.3;  // before the hidden layer
    int shift = 2;         // each batch is shifted by up to this many pixels either way
    int threads = 4;       // of the library; results repeat for the same count
    std::uint64_t seed = 1;
};

// Grids stored compactly: 1024 bytes per sample, each value in sixteenths (0 .. 16), as
// MakeConvGrid gives them times 16.
struct SGridTable {
    std::vector<std::uint8_t> values;
    std::vector<int> labels;
    std::int64_t Count() const { return std::int64_t(labels.size()); }
    void Add(const CMatrix<unsigned char>& image, int label);
    // The grid of sample i as MakeConvGrid's values.
    void Grid(std::int64_t i, double* out) const;
};

// Called after every epoch with the epoch (1-based), the mean training loss and the
// error rate on the validation grids.
using ConvEpochReport = std::function<void(int epoch, double loss, double validationError)>;

// Whether this build can train convolutional members.
bool ConvTrainingAvailable();

// Trains one network on train (classes outputs) and returns it with error rate 1 and
// weight 0 (the caller measures and weighs it). The same data, options and seed on the
// same machine give the same weights. Throws CTavrixError when the build cannot train
// networks or the options are out of range.
std::unique_ptr<CConvNet> TrainConvNet(const SGridTable& train, const SGridTable& validation,
                                       int classes, const SConvTrainOptions& options,
                                       const ConvEpochReport& report);

}  // namespace tavrix
