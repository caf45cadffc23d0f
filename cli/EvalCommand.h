// tavrix eval digits|letters: measures a model set on sample files.
#pragma once

#include <string>
#include <vector>

namespace tavrix::cli {

struct SEvalCommandOptions {
    std::string kind;  // "digits" or "letters"
    std::vector<std::string> data;
    std::string models;  // the set file or its directory; empty: the search path
    bool json = false;
    unsigned jobs = 0;  // 0: AvailableProcessors()
};
void RunEval(const SEvalCommandOptions& c);

}  // namespace tavrix::cli
