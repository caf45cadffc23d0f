// tavrix quantise: a model set with its networks in integer form.
#pragma once

#include <string>
#include <vector>

namespace tavrix::cli {

struct SQuantiseOptions {
    std::string input;   // the set file
    std::string output;  // -o
    std::vector<std::string> data;  // calibration samples (the training files serve)
    int samples = 4000;             // at most this many of them
};
void RunQuantise(const SQuantiseOptions& c);

}  // namespace tavrix::cli
