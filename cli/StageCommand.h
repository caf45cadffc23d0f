// tavrix stage: a trained model set with a cheap first stage and a level chosen on
// validation samples (or given), written to a new file.
#pragma once

#include <string>
#include <vector>

namespace tavrix::cli {

struct SStageOptions {
    std::string input;   // the set file
    std::string output;  // -o
    std::vector<std::string> validationData;
    double level = -1.0;      // --level; below 0: chosen on the validation samples
    int first = 0;            // --first; 0: the leading perceptrons
    double tolerance = 0.01;  // --tolerance, in percent of the validation samples
};
void RunStage(const SStageOptions& c);

}  // namespace tavrix::cli
