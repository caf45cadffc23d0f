// The interface between the trainer and the network training module: the module holds the
// training library (libtorch), which maps many libraries of its own, so it is opened only
// when a set with convolutional members is trained and the program links none of it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "training/ConvTrainer.h"

namespace tavrix {

inline constexpr const char* kConvTrainModuleFile = "libtavrix_convtrain.so";
inline constexpr const char* kConvTrainEntryName = "tavrix_train_conv_net";

struct SConvTrainCall {
    const SGridTable* train = nullptr;
    const SGridTable* validation = nullptr;
    int classes = 0;
    const SConvTrainOptions* options = nullptr;
    const ConvEpochReport* report = nullptr;  // may be empty
    // Uniform integer in [0, n): the sample orders and shifts, drawn by the caller's
    // generator so that they do not depend on the library.
    std::function<std::uint32_t(std::uint32_t)> below;
    // Out: the trained network's blocks in record order (see CConvNet::Block).
    std::vector<std::vector<float>> blocks;
    // Out: what went wrong when the entry returns false.
    std::string error;
};

// The module's entry, found by kConvTrainEntryName.
using ConvTrainEntry = bool (*)(SConvTrainCall* call);

}  // namespace tavrix
