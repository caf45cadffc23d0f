// The subcommands that work on page images: regions, features, digits, letters. Each runs
// from a plain struct of its options; cli/CommandLine.cpp fills them from the command line.
#pragma once

#include <string>
#include <vector>

#include "formats/Formats.h"
#include "pipeline/PageReader.h"

namespace tavrix::cli {

struct SRegionsOptions {
    std::string image;
    std::string dumpDir;  // also write each region's crop there; empty: none
    // The preparation of the page, as the digit reads have it (its other fields unused).
    tavrix::SReadOptions read;
};
void RunRegions(const SRegionsOptions& o);

struct SFeaturesOptions {
    std::string image;
    std::string types = "1,12";
    float scale = 2.0f;
    std::vector<std::string> data;  // dataset files instead of an image
    std::string output;             // with data: .npy or CSV; empty: CSV on standard output
    bool listTypes = false;
};
void RunFeatures(const SFeaturesOptions& o);

struct SReadCommandOptions {
    std::vector<std::string> images;
    std::string modelsDir;
    std::string annotate;
    std::string output;     // -o: the records go to this file (written safely), not stdout
    int progress = 0;       // 1 --progress, -1 --quiet, 0: on a terminal only
    bool json = false;
    std::string format;
    std::string filesFrom;
    bool nulList = false;  // -0: the list is NUL-separated
    unsigned jobs = 0;  // 0: AvailableProcessors()
    // The reader's options and which of their results the output shows.
    tavrix::SReadOptions read;
    tavrix::formats::SRecordOptions shown;
};
// Reads the pages of opt with the model set of command.
void RunRead(EReadCommand command, const SReadCommandOptions& opt);

}  // namespace tavrix::cli
