// tavrix-split-samples: splits sample files into a training file and a held-out file, a
// share of every class held out, chosen by a seed (the split of train --validation with
// the same share and seed). Both files are written in the layout of the first input.
#include <CLI/CLI.hpp>
#include <iostream>
#include <iterator>

#include "core/Error.h"
#include "training/SampleFile.h"
#include "training/Trainer.h"

using namespace tavrix;

namespace {
std::vector<std::uint8_t> Encode(const std::vector<SSample>& samples, ESampleLayout layout) {
    std::vector<const SSample*> p;
    for (const SSample& s : samples) p.push_back(&s);
    return layout == ESampleLayout::Letters ? EncodeLetterSamples(p) : EncodeDigitSamples(p);
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Split sample files into a training part and a held-out part"};
    std::vector<std::string> inputs;
    std::string trainPath, heldPath;
    double fraction = 0.1;
    std::uint32_t seed = 1;
    app.add_option("INPUT", inputs, "Sample files of one layout")->required();
    app.add_option("--train", trainPath, "Training part to write")->required();
    app.add_option("--held-out", heldPath, "Held-out part to write")->required();
    app.add_option("--fraction", fraction, "Share of every class held out")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    app.add_option("--seed", seed, "Seed of the choice")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    try {
        std::vector<SSample> all;
        ESampleLayout first = ESampleLayout::Digits;
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            ESampleLayout layout;
            std::vector<SSample> s = ReadSampleFile(inputs[k], &layout);
            if (k == 0) first = layout;
            std::move(s.begin(), s.end(), std::back_inserter(all));
        }
        std::vector<SSample> train, held;
        SplitValidation(std::move(all), fraction, seed, train, held);
        WriteFileBytes(trainPath, Encode(train, first));
        WriteFileBytes(heldPath, Encode(held, first));
        std::cout << train.size() << " training samples to " << trainPath << ", " << held.size()
                  << " held out to " << heldPath << '\n';
        return 0;
    } catch (const CTavrixError& e) {
        std::cerr << "tavrix-split-samples: " << e.what() << '\n';
        return 5;
    }
}
