// tavrix train digits|letters: trains a model set from sample files and writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classifiers/ModelSet.h"
#include "training/SampleFile.h"
#include "training/SetKind.h"

namespace tavrix::cli {

struct STrainCommandOptions {
    std::string kind;  // "digits" or "letters"
    std::vector<std::string> data, validationData;
    std::string output;
    double validation = 0.1;
    std::string members = "5";
    int hidden = 150, epochs = 30, jobs = 0, copies = -1, minClass = -1;
    std::vector<int> cnnChannels{16, 32, 64};
    int cnnHidden = 128, cnnEpochs = -1, cnnCopies = -1;
    double cnnShare = 0.0;
    std::uint32_t seed = 1;
    double learningRate = 0.3;
    std::string types = "1,12";
    float scale = 2.0f;
    bool stages = false;
    double stageTolerance = 0.01;  // percent
};
// Trains the set of c and writes it; a bad --members or --types is a COptionError.
void RunTrain(const STrainCommandOptions& c);

// The samples of the sample files, labels checked against kind (train and eval). Throws
// CDatasetError naming the file when one is missing, not a regular file or damaged.
std::vector<tavrix::SSample> ReadDatasetFiles(const std::vector<std::string>& files,
                                              tavrix::ESetKind kind);

// The samples of the sample files one after the other, their labels as they are (quantise's
// calibration, features --data). Throws CDatasetError naming the file when one is missing,
// not a regular file or damaged.
std::vector<tavrix::SSample> ReadSampleFiles(const std::vector<std::string>& files);

// Loads the model set file path into set for the subcommand named command (quantise,
// stage): throws CModelSetError, the message beginning "COMMAND: ", when path is no regular
// file that can be read or the set is damaged.
void LoadCommandSet(const std::string& command, const std::string& path, CMCS& set);

}  // namespace tavrix::cli
