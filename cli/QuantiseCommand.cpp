// tavrix quantise: loads a set, replaces each convolutional member by its quantised form
// calibrated on the samples of --data, and writes the set safely to -o.
#include "cli/QuantiseCommand.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli/TrainCommand.h"
#include "core/Errors.h"
#include "core/OutputFile.h"
#include "training/Quantise.h"

namespace tavrix::cli {

void RunQuantise(const SQuantiseOptions& c) {
    RefuseOutputOverInput(c.output, "-o", [&] {
        std::vector<std::string> inputs = c.data;
        inputs.push_back(c.input);
        return inputs;
    }());
    CMCS set;
    LoadCommandSet("quantise", c.input, set);
    COutputFile::CheckTarget(c.output);
    const std::vector<SSample> samples = ReadSampleFiles(c.data);
    const std::vector<double> grids = CalibrationGrids(samples, c.samples);
    const int replaced = QuantiseSet(set, grids);
    if (replaced == 0)
        throw CUsageError("quantise: the model set \"" + c.input +
                          "\" has no convolutional member to quantise");
    std::ostringstream bytes(std::ios::binary);
    set.SaveSet(bytes, c.output);  // throws when the set cannot be encoded
    COutputFile output(c.output);
    output.Write(bytes.view());
    output.Commit();
    std::cout << "quantised " << replaced << (replaced == 1 ? " network" : " networks")
              << " on " << grids.size() / 1024 << " calibration samples; written to "
              << c.output << '\n';
}

}  // namespace tavrix::cli
