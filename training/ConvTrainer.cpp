// The input grids of network training and the call into the network training module,
// which holds the training library.
#include "training/ConvTrainer.h"

#include <cmath>

#include "classifiers/ConvGrid.h"
#include "core/Error.h"
#include "core/Module.h"
#include "training/Augment.h"
#include "training/ConvTrainModule.h"

namespace tavrix {

// Stores training grids as bytes and trains a network from them through a module opened at run
// time. Add packs a grid and its label, Grid unpacks one. TrainConvNet checks its arguments, finds
// the module's entry, lends it the tables and options, then copies the returned blocks into the
// CConvNet created at the start.
void SGridTable::Add(const CMatrix<unsigned char>& image, int label) {
    double g[kConvGridValues];
    MakeConvGrid(image, g);
    const std::size_t at = values.size();
    values.resize(at + kConvGridValues);
    // A grid value of 0.3125 is stored as 5, and Grid divides by 16 to give 0.3125 back.
    for (int i = 0; i < kConvGridValues; ++i)
        values[at + std::size_t(i)] = std::uint8_t(std::lround(g[i] * 16));
    labels.push_back(label);
}

void SGridTable::Grid(std::int64_t i, double* out) const {
    const std::uint8_t* v = values.data() + i * kConvGridValues;
    for (int k = 0; k < kConvGridValues; ++k) out[k] = v[k] / 16.0;
}

namespace {

// The module's entry, or null with *why set; loaded once, never unloaded.
ConvTrainEntry Entry(std::string* why) {
    // The static is initialised on the first call only, so a failed load is remembered too and
    // later calls report the same reason.
    static const tavrix::SModuleEntry kModule = tavrix::LoadModuleEntry(
        kConvTrainModuleFile, kConvTrainEntryName, "network training module",
        "this build cannot train convolutional members: the network training module (built "
        "when libtorch-dev is installed) is not in ");
    if (why) *why = kModule.why;
    return reinterpret_cast<ConvTrainEntry>(kModule.entry);
}

}  // namespace

bool ConvTrainingAvailable() {
    return Entry(nullptr) != nullptr;
}

std::unique_ptr<CConvNet> TrainConvNet(const SGridTable& train, const SGridTable& validation,
                                       int classes, const SConvTrainOptions& o,
                                       const ConvEpochReport& report) {
    auto result = std::make_unique<CConvNet>();
    if (!result->Create(SConvShape{o.channels, o.hidden, classes, 0}))
        throw CTavrixError("the network shape is out of range");
    // The negated dropout test also refuses NaN, for which both comparisons are false.
    if (o.epochs < 1 || o.batch < 1 || o.threads < 1 || o.shift < 0 || o.shift > 8 ||
        !(o.dropout >= 0 && o.dropout < 1))
        throw CTavrixError("the network training options are out of range");
    // The module's shuffle starts at order.size() - 1, which would wrap around for an empty table.
    // Empty validation grids are accepted and give an error rate of 1.
    if (train.Count() == 0) throw CTavrixError("there are no training grids");
    std::string why;
    const ConvTrainEntry entry = Entry(&why);
    if (!entry) throw CTavrixError(why);

    CRandom rng(MixSeed(o.seed, 0xC0417));
    // The call only borrows rng and the arguments, which suffices because the entry finishes
    // training before it returns.
    SConvTrainCall call;
    call.train = &train;
    call.validation = &validation;
    call.classes = classes;
    call.options = &o;
    call.report = &report;
    call.below = [&rng](std::uint32_t n) { return rng.Below(n); };
    if (!entry(&call)) throw CTavrixError("network training failed: " + call.error);
    // Each convolution, the hidden layer and the output layer give weights, then bias: three
    // convolutions make 2 * 3 + 4 = 10 blocks.
    if (int(call.blocks.size()) != result->BlockCount())
        throw CTavrixError("the network training module gave the wrong number of blocks");
    for (int i = 0; i < result->BlockCount(); ++i) {
        if (call.blocks[std::size_t(i)].size() != result->Block(i).size())
            throw CTavrixError("the network training module gave a block of the wrong size");
        result->Block(i).assign(call.blocks[std::size_t(i)].begin(),
                                call.blocks[std::size_t(i)].end());
    }
    result->Prepare();
    return result;
}

}  // namespace tavrix
